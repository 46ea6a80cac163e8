#pragma once
// One POP3 connection of a task: TLS from the first byte when the account
// asks for SSL, otherwise STLS when the server offers it; the plain login;
// the polite end. Shared by the check, the fetch and the deletion.

#include "net/LineConnection.h"
#include "net/Pop3Client.h"
#include "online/WorkerContext.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Worker thread. True when a password is there or the user typed one into
// the prompt (it is then in the account copy); false when the prompt was
// cancelled.
bool EnsurePop3Password(TWorkerContext& context, int32_t position);

class TPop3Session {
public:
    explicit TPop3Session(const TWorkerContext& context);
    // Worker thread. Ends the session politely when still connected.
    ~TPop3Session();
    TPop3Session(const TPop3Session&) = delete;
    TPop3Session& operator=(const TPop3Session&) = delete;

    // Worker thread. Connects and logs in; nothing when that worked,
    // otherwise what failed. Every failure (no server, TLS,
    // a refused login, a password that can't be sent) gives false.
    std::optional<TFailure> Open(const TAcnt& account);
    bool Connected() const { return client_ != nullptr; }
    // The connection ran into its deadline ("Main"/"CheckDeadline"): the
    // account's work was cut short and counts as failed.
    bool TimedOut() const { return connection_.DeadlinePassed(); }
    // What ended the session before its polite end, if anything did; once a
    // time-out has cut the session short, that time-out.
    TFailure BrokenBy() const;
    TPop3Client& Client() { return *client_; }
    // Worker thread. "UIDL" reduced to identifiers, in the code page; an
    // error gives an empty list.
    std::vector<TPop3Uid> Identifiers();
    // Worker thread. "QUIT" and disconnect; errors are ignored.
    void End();

private:
    TaskHost* host_;
    TConnectionSettings settings_;
    TFailure brokenBy_;
    std::shared_ptr<TTraceFile> trace_;
    TLineConnection connection_;
    std::unique_ptr<TTracedStream> tap_;
    std::unique_ptr<TPop3Client> client_;
};
