#pragma once
// What the POP3 and IMAP sessions of a task share: the connection with its
// time limits and trace, the frame of opening it (the port, the connect, the
// protocol's login, every failure turned into its reason) and what ended the
// session before its polite end. Each protocol adds its client and steps.

#include "core/Accounts.h"
#include "core/Failure.h"
#include "net/LineConnection.h"
#include "online/WorkerContext.h"

#include <memory>
#include <optional>
#include <string>

class TMailSession {
public:
    TMailSession(const TMailSession&) = delete;
    TMailSession& operator=(const TMailSession&) = delete;

    // Worker thread. Connects and logs in; nothing when that worked,
    // otherwise what failed (no server, TLS, a refused STLS/STARTTLS or
    // login, a password that can't be sent), the connection then closed.
    std::optional<TFailure> Open(const TAcnt& account);
    // The connection ran into its deadline ("Main"/"CheckDeadline"): the
    // account's work was cut short and counts as failed.
    bool TimedOut() const { return connection_.DeadlinePassed(); }
    // What ended the session before its polite end, if anything did; once a
    // time-out has cut the session short, that time-out.
    TFailure BrokenBy() const;
    // What cut the work after the login short: what broke the session, else
    // a listing the server refused (UIDL, LIST), which left nothing to look
    // at. A refusal of one message or one mailbox ends only that one.
    TFailure CutShortBy() const;
    // Worker thread. The polite end ("QUIT", "LOGOUT") and disconnect;
    // errors are ignored.
    void End();
    // Any thread: every wait of the connection under way, and every later
    // one, fails at once (the session can only be ended then).
    void Cancel() { connection_.Cancel(); }

protected:
    // `protocol` names the connection in the trace ("POP3", "IMAP").
    TMailSession(const TWorkerContext& context, std::string protocol);
    // Sessions end politely in their own destructors, where their client
    // still lives; they are never deleted through this class.
    ~TMailSession() = default;

    TaskHost* Host() const { return host_; }
    // Worker thread. The server refused the listing the work starts from.
    void ListingFailed(const TFailure& failure) { listingFailure_ = failure; }

    // Worker thread. Makes the protocol's client over `stream` and logs in
    // with the account's credentials. Throws ENetError.
    virtual void LogIn(const TAcnt& account, ILineStream& stream) = 0;
    // What broke the client, while there is one and it is no longer usable.
    virtual const TFailure* ClientBrokenBy() const = 0;
    // Worker thread. Lets the client go, after its polite end when `polite`.
    // Never throws.
    virtual void DropClient(bool polite) noexcept = 0;

private:
    TaskHost* host_;
    TConnectionSettings settings_;
    std::string protocol_;
    TFailure brokenBy_;
    TFailure listingFailure_;
    std::shared_ptr<TTraceFile> trace_;
    TLineConnection connection_;
    std::unique_ptr<TTracedStream> tap_;
};

// Worker thread. Opens `session` for the work on the account at `position`
// (a check, fetch or deletion), unless the password prompt was cancelled
// (`goOn` false: no connection and no note); a failure to open is reported
// with its note. True when the session is open (the account's position is
// then in context.Reached).
bool OpenMailSession(TWorkerContext& context, int32_t position, TMailSession& session, bool goOn);
// Worker thread. Ends the session politely. One that was open (`opened`) and
// ran past its deadline left the rest of the account's work undone: the
// account fails like one that can't be reached. One cut short otherwise
// (CutShortBy) fails the account's work without a note, as a failure after
// the login always has; the log and the tray's tooltip tell it.
void EndMailSession(TWorkerContext& context, int32_t position, TMailSession& session, bool opened);
