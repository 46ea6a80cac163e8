#pragma once
// An IMAP client session over a line stream: greeting, capabilities, the
// switch to TLS, login, the mailbox list, selection, identifiers, headers and
// sizes, whole messages, deletion and the end. Every command carries the tag
// "C" + a counter that is 1 for the first command after the greeting. Runs on
// the thread that owns the stream.
//
// Every failure is an ENetError. A failure of the transport or a response
// that breaks the protocol leaves the session unusable: later commands fail
// at once. A refusal (tagged NO or BAD, kind Refused) ends only its command.

#include "net/ImapResponse.h"
#include "net/LineStream.h"
#include "net/NetError.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TImapLimits {
    TImapReadLimits read;
    // Untagged responses one command may bring before its tagged end.
    std::size_t maxResponses = 8 * 1000 * 1000;
    // Identifiers named in one batched UID FETCH: a thousand keep the command
    // line short (runs are joined, "1:1000") and the replies of one batch a
    // few megabytes. Two batches are in flight at a time, so the server works
    // on the next while the client takes in the last.
    std::size_t uidBatch = 1000;
    // The longest header one message may have, as POP3's limit: a header
    // reply announcing a longer literal ends the session before its bytes
    // are read, and the message stays new.
    std::size_t maxHeader = 16 * 1024 * 1024;
    // Header bytes held at once while batches are read. Each header is
    // handed on as soon as it and those before it are whole, so with replies
    // in order one is held at a time; past this, a header that arrives ahead
    // of its turn is not kept but asked for again on its own after its
    // batch (the batch is split).
    std::size_t maxHeldBytes = 64 * 1024 * 1024;
};

struct TImapOptions {
    // With the stream still in clear and STARTTLS offered, switch to TLS
    // before the login. Off only for tests of the clear exchange.
    bool upgradeToTls = true;
    // The account has been switched to TLS by STARTTLS before: a connection
    // that is still clear after the capabilities gets no login (ENetError
    // TlsFailed), so a server, or a man in the middle, that stops offering
    // STARTTLS learns no password. PREAUTH sends none and is let through.
    bool requireTls = false;
};

struct TImapMailbox {
    std::string name; // as the server sends it (modified UTF-7)
    std::optional<char> delimiter;
    bool selectable = true;
};

struct TImapHeaderResult {
    std::uint32_t uid = 0;
    bool headerOk = false;
    std::string header;
    bool sizeOk = false;
    std::int64_t size = 0;
};

// How a wait in IDLE ended.
enum class TImapIdleWait {
    Quiet, // the limit passed and the server said nothing
    Data,  // a response came and went to the handler
    Ended, // the server ended the IDLE command itself (its tagged reply)
};

class TImapClient {
public:
    using THandler = std::function<void(const TImapResponse&)>;

    explicit TImapClient(ILineStream& stream, TImapLimits limits = {}, TImapOptions options = {});

    // Throws ENetError(InvalidArgument) when the user name or the password
    // holds CR, LF or NUL: neither a quoted string nor a literal in a login
    // can carry them safely.
    static void CheckCredentials(const std::string& user, const std::string& password);
    // A login argument: a quoted string, or a literal ("{n}" and the bytes)
    // when the text holds quotes, backslashes, control or 8-bit bytes.
    static bool NeedsLiteral(std::string_view text);

    // Greeting (OK, or PREAUTH: no login then), "CAPABILITY", "STARTTLS" with
    // a second "CAPABILITY" when offered on a clear stream, "LOGIN" and a
    // "CAPABILITY" after it. Refuses (nothing of the password sent) when the
    // server announces LOGINDISABLED.
    void Open(const std::string& user, const std::string& password);

    bool Usable() const { return !broken_; }
    // What ended the session, once it is no longer usable (none after LOGOUT).
    const TFailure& BrokenBy() const { return brokenBy_; }
    bool Preauthenticated() const { return preauth_; }
    bool UpgradedWithStartTls() const { return upgraded_; }
    // True when the capabilities last announced name cap (any case).
    bool HasCapability(std::string_view cap) const;

    // LIST "" "*": every mailbox, in the server's order.
    std::vector<TImapMailbox> List();
    // SELECT with the name in quotes (the wire form, modified UTF-7); the
    // number of messages the server reported.
    std::uint32_t Select(const std::string& name);
    // "FETCH 1:n (UID)": the identifiers in message-number order (none for n = 0).
    std::vector<std::uint32_t> Uids(std::uint32_t count);
    // Header (RFC822.HEADER) and size (RFC822.SIZE) of each identifier,
    // reported in the given order, one call each, fetched with "UID FETCH" of
    // a batch of identifiers, the next batch sent before the replies to the
    // last are read. Replies may come in any order; a result is reported as
    // soon as it and those before it are whole, the rest when their batch's
    // reply is in. When the server refuses a batch, the identifiers it did
    // not answer are asked for one by one, so one bad message does not cost
    // its neighbours; so are headers not kept past maxHeldBytes. A header
    // over maxHeader breaks the session. After a broken session the rest are
    // reported as failed without anything being sent.
    void HeadersAndSizes(const std::vector<std::uint32_t>& uids,
                         const std::function<void(const TImapHeaderResult&)>& onResult);
    // "UID FETCH u (BODY.PEEK[])": the whole message as the server holds it.
    std::string Body(std::uint32_t uid);
    // "UID STORE u +FLAGS.SILENT (\Deleted)".
    void MarkDeleted(std::uint32_t uid);
    // "UID EXPUNGE set" with UIDPLUS (only those messages go), else "EXPUNGE".
    void Expunge(const std::vector<std::uint32_t>& uids);
    // IDLE (RFC 2177). IdleStart sends "IDLE" and reads up to the server's
    // go-ahead, untagged responses going to onData; a refusal throws Refused.
    // IdleWait waits up to `limit` (beyond the reply time limit) for the
    // server and hands each untagged response to onData; an untagged BYE
    // ends the session (ClosedByPeer, after onData has seen it). IdleDone
    // sends "DONE" and reads up to the tagged end of the IDLE; after the
    // server ended it (Ended) there is nothing to do. No other command may
    // be sent while idling.
    void IdleStart(const THandler& onData);
    TImapIdleWait IdleWait(std::chrono::milliseconds limit, const THandler& onData);
    void IdleDone(const THandler& onData);
    bool Idling() const { return !idleTag_.empty(); }
    // "LOGOUT"; true when the server answered OK. Never throws.
    bool Logout() noexcept;

private:
    // The one way out of a failure: every error but a refusal or input that
    // can't be sent leaves the session unusable, then the error is thrown.
    [[noreturn]] void Fail(const ENetError& error);
    [[noreturn]] void Fail(TNetErrorKind kind, const std::string& message,
                           TFailureKind reason = TFailureKind::None);
    // Fails with `error`, a refusal of it named `reason` for the user.
    [[noreturn]] void RefusedAs(const ENetError& error, TFailureKind reason);
    void EnsureUsable() const;
    std::string NextTag();
    void Send(const std::vector<std::string>& lines);
    TImapResponse ReadResponse();
    // Sends the command (its parts joined by literals when it has more than
    // one) and reads up to its tagged reply, untagged ones going to onData.
    // Returns the tagged reply when OK; throws Refused for NO/BAD.
    TImapResponse Command(const std::vector<std::string>& parts, const std::string& shownAs,
                          const THandler& onData = {});
    // Sends a one-line command; its tag stays pending until AwaitTagged.
    std::string SendTagged(const std::string& command);
    // Reads up to the tagged reply of a pending command, untagged ones going
    // to onData; a tagged reply of another pending command that comes first
    // is kept for its own turn. Returns the reply when OK; throws Refused.
    TImapResponse AwaitTagged(const std::string& tag, const std::string& shownAs,
                              const THandler& onData);
    TImapResponse Completed(const TImapResponse& r, const std::string& shownAs);
    void Untagged(const TImapResponse& r, const THandler& onData);
    void ReadCapabilities();
    void TakeCapabilityCode(const TImapResponse& r);

    ILineStream& stream_;
    TImapLimits limits_;
    TImapOptions options_;
    std::uint64_t counter_ = 0;
    std::vector<std::string> capabilities_;
    std::vector<std::string> pending_;           // tags sent, tagged reply not yet read
    std::map<std::string, TImapResponse> early_; // tagged replies read before their turn
    bool broken_ = false;
    TFailure brokenBy_;
    bool preauth_ = false;
    bool upgraded_ = false;
    std::string idleTag_; // the IDLE command under way, if any
};

// "1:3,7,9" for identifiers in any order (sorted, runs joined).
std::string ImapUidSet(std::vector<std::uint32_t> uids);
