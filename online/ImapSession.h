#pragma once
// One IMAP connection of a task: TLS from the first byte when the account
// asks for SSL, otherwise STARTTLS when the server offers it; the login
// (none after PREAUTH); mailbox names in UTF-16; the polite end. Shared by
// the check, the fetch and the deletion.

#include "net/ImapClient.h"
#include "net/LineConnection.h"
#include "online/WorkerContext.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Worker thread. True when a password is there or the user typed one into
// the prompt (letter 'I'; it is then in the account copy); false when the
// prompt was cancelled.
bool EnsureImapPassword(TWorkerContext& context, int32_t position);

class TImapSession {
public:
    explicit TImapSession(const TWorkerContext& context, TImapLimits limits = {});
    // Worker thread. Ends the session politely when still connected.
    ~TImapSession();
    TImapSession(const TImapSession&) = delete;
    TImapSession& operator=(const TImapSession&) = delete;

    // Worker thread. Connects and logs in; nothing when that worked,
    // otherwise what failed. Every failure (no server, TLS, a
    // refused STARTTLS or login, a password that can't be sent) gives false.
    std::optional<TFailure> Open(const TAcnt& account);
    bool Connected() const { return client_ != nullptr; }
    // The connection ran into its deadline ("Main"/"CheckDeadline"): the
    // account's work was cut short and counts as failed.
    bool TimedOut() const { return connection_.DeadlinePassed(); }
    // What ended the session before its polite end, if anything did; once a
    // time-out has cut the session short, that time-out.
    TFailure BrokenBy() const;
    TImapClient& Client() { return *client_; }
    // Worker thread. The selectable mailboxes in the server's order, names
    // decoded from modified UTF-7, those with control characters left out;
    // an error gives an empty list.
    std::vector<std::u16string> Mailboxes();
    // Worker thread. Selects the mailbox by its UTF-16 name (the server's own
    // spelling when Mailboxes() listed it); returns its message count.
    // Throws ENetError.
    std::uint32_t Select(const std::u16string& name);
    // The name as the server spells it (modified UTF-7, or the listed bytes
    // when they were not valid modified UTF-7).
    std::string WireName(const std::u16string& name) const;
    // Worker thread. "LOGOUT" and disconnect; errors are ignored.
    void End();
    // Any thread: every wait of the connection under way, and every later
    // one, fails at once (the session can only be ended then).
    void Cancel() { connection_.Cancel(); }

private:
    TaskHost* host_;
    TConnectionSettings settings_;
    TFailure brokenBy_;
    TImapLimits limits_;
    std::shared_ptr<TTraceFile> trace_;
    TLineConnection connection_;
    std::unique_ptr<TTracedStream> tap_;
    std::unique_ptr<TImapClient> client_;
    // Listed names that are not valid modified UTF-7, by the name shown.
    std::map<std::u16string, std::string> wireNames_;
};

// A mailbox name as the server sent it, in UTF-16: modified UTF-7 decoded,
// or, for a server that sends something else, the bytes read as UTF-8.
std::u16string MailboxNameText(const std::string& wireName);
