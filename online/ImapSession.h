#pragma once
// One IMAP connection of a task: TLS from the first byte when the account
// asks for SSL, otherwise STARTTLS when the server offers it; the login
// (none after PREAUTH); mailbox names in UTF-16; the polite end. Shared by
// the check, the fetch and the deletion.

#include "net/ImapClient.h"
#include "online/MailSession.h"
#include "online/WorkerContext.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Worker thread. True when a password is there or the user typed one into
// the prompt (letter 'I'; it is then in the account copy); false when the
// prompt was cancelled.
bool EnsureImapPassword(TWorkerContext& context, int32_t position);

class TImapSession final : public TMailSession {
public:
    explicit TImapSession(const TWorkerContext& context, TImapLimits limits = {});
    // Worker thread. Ends the session politely when still connected.
    ~TImapSession();

    bool Connected() const { return client_ != nullptr; }
    TImapClient& Client() { return *client_; }
    // Worker thread. The selectable mailboxes in the server's order, names
    // decoded from modified UTF-7, those with control characters left out;
    // an error gives an empty list and is kept for CutShortBy.
    std::vector<std::u16string> Mailboxes();
    // Worker thread. Selects the mailbox by its UTF-16 name (the server's own
    // spelling when Mailboxes() listed it); returns its message count.
    // Throws ENetError.
    std::uint32_t Select(const std::u16string& name);
    // The name as the server spells it (modified UTF-7, or the listed bytes
    // when they were not valid modified UTF-7).
    std::string WireName(const std::u16string& name) const;

private:
    void LogIn(const TAcnt& account, ILineStream& stream) override;
    const TFailure* ClientBrokenBy() const override;
    void DropClient(bool polite) noexcept override;

    TImapLimits limits_;
    std::unique_ptr<TImapClient> client_;
    // Listed names that are not valid modified UTF-7, by the name shown.
    std::map<std::u16string, std::string> wireNames_;
};

// A mailbox name as the server sent it, in UTF-16: modified UTF-7 decoded,
// or, for a server that sends something else, the bytes read as UTF-8.
std::u16string MailboxNameText(const std::string& wireName);
