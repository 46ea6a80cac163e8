#pragma once
// A POP3 client session over a line stream: greeting, capabilities, the
// switch to TLS, login, the identifier listing, headers, sizes, whole
// messages, deletion and the end. Runs on the thread that owns the stream.
//
// Every failure is an ENetError. A failure of the transport, a reply that
// breaks the protocol or a reply over its bound leaves the session unusable:
// later commands fail at once instead of reading someone else's reply. An
// error status ("-ERR", kind Refused) ends only the command it answers.

#include "net/LineStream.h"
#include "net/MultiLineReply.h"
#include "net/NetError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TPop3Limits {
    TMultiLineLimits capabilities{64 * 1024, 1000};
    TMultiLineLimits listing{64 * 1024 * 1024, 2 * 1000 * 1000};
    TMultiLineLimits header{16 * 1024 * 1024, 1000 * 1000};
    TMultiLineLimits message{512 * 1024 * 1024, 50 * 1000 * 1000};
    // Commands sent in one write when the server takes pipelined commands;
    // small enough that the commands fit the socket buffers at once.
    std::size_t batchSize = 100;
    // Identifiers longer than this are not identifiers (the protocol allows 70).
    std::size_t maxUidLength = 1000;
};

struct TPop3Options {
    // With the stream still in clear and STLS offered, switch to TLS before
    // the login. Off only for tests of the clear exchange.
    bool upgradeToTls = true;
    // The account has been switched to TLS by STLS before: a connection that
    // is still clear after the capabilities gets no user name or password
    // (ENetError TlsFailed), so a server, or a man in the middle, that stops
    // offering STLS learns nothing.
    bool requireTls = false;
};

struct TPop3Uid {
    std::int32_t number = 0; // message number on the server, from 1
    std::string uid;
    bool operator==(const TPop3Uid&) const = default;
};

struct TPop3HeaderResult {
    std::int32_t number = 0;
    bool headerOk = false;
    std::string header; // the header lines, each followed by CR LF
    bool sizeOk = false;
    std::int64_t size = 0;
};

class TPop3Client {
public:
    explicit TPop3Client(ILineStream& stream, TPop3Limits limits = {}, TPop3Options options = {});

    // Throws ENetError(InvalidArgument) when the user name or the password
    // can't be sent as one command line (CR, LF or NUL inside).
    static void CheckCredentials(const std::string& user, const std::string& password);

    // Greeting, "CAPA", "STLS" with a second "CAPA" when offered on a clear
    // stream, "USER", "PASS". Nothing is sent when the credentials fail the check.
    void Open(const std::string& user, const std::string& password);

    bool Usable() const { return !broken_; }
    // What ended the session, once it is no longer usable (none after QUIT).
    const TFailure& BrokenBy() const { return brokenBy_; }
    bool UpgradedWithStls() const { return upgraded_; }
    // The capability lines of the last "CAPA" (empty when the server refused it).
    const std::vector<std::string>& Capabilities() const { return capabilities_; }
    // True when the capability list names cap (its first word, any case).
    bool HasCapability(std::string_view cap) const;

    // "UIDL": the identifiers in listing order, with the numbers the server
    // gives them. A line without a space counts as the identifier of the
    // message at its position; lines with a bad number, an empty or overlong
    // identifier, or a number seen before are skipped.
    std::vector<TPop3Uid> UniqueIds();
    // "TOP n 0": the header lines, each followed by CR LF.
    std::string Header(std::int32_t number);
    // "LIST n": the size in bytes. A size that is not a number, is negative or
    // passes 1 TiB is a BadReply (the session stays usable).
    std::int64_t Size(std::int32_t number);
    // The header and, with withSizes, the size of each message, reported in
    // the given order, one call per message. Pipelined in batches when the
    // server offers PIPELINING, one command at a time otherwise. A refused
    // command fails only its message; after a broken session the remaining
    // messages are reported as failed without anything being sent.
    void HeadersAndSizes(const std::vector<std::int32_t>& numbers, bool withSizes,
                         const std::function<void(const TPop3HeaderResult&)>& onResult);
    // "RETR n": the message lines, unstuffed, handed over one at a time.
    void Retrieve(std::int32_t number, const std::function<void(std::string_view line)>& onLine);
    // "RETR n": the message, each line followed by CR LF.
    std::string Retrieve(std::int32_t number);
    // "DELE n"; the server deletes marked messages at "QUIT".
    void Delete(std::int32_t number);
    // "QUIT" and its reply; true when the server said "+OK". Never throws.
    bool Quit() noexcept;

private:
    // The one way out of a failure: every error but a refusal or input that
    // can't be sent leaves the session unusable, then the error is thrown.
    [[noreturn]] void Fail(const ENetError& error);
    [[noreturn]] void Fail(TNetErrorKind kind, const std::string& message,
                           TFailureKind reason = TFailureKind::None);
    void EnsureUsable();
    void Send(const std::vector<std::string>& lines);
    // Reads a status line: "+OK ..." returns the text after "+OK"; "-ERR ..."
    // throws Refused with `refusal` as its reason; anything else throws
    // BadReply and breaks the session.
    std::string ReadStatus(const std::string& command,
                           TFailureKind refusal = TFailureKind::ServerRefused);
    std::string Command(const std::string& line, const std::string& shownAs = {},
                        TFailureKind refusal = TFailureKind::ServerRefused);
    std::vector<std::string> ReadList(const TMultiLineLimits& limits);
    std::string ReadText(const TMultiLineLimits& limits);
    void ReadCapabilities();
    std::int64_t ParseSize(const std::string& statusText) const;
    void ReadHeaderReplies(std::int32_t number, bool withSizes, bool sendEach,
                           TPop3HeaderResult& result);

    ILineStream& stream_;
    TPop3Limits limits_;
    TPop3Options options_;
    std::vector<std::string> capabilities_;
    bool broken_ = false;
    TFailure brokenBy_;
    bool upgraded_ = false;
};

// Reduces "UIDL" listing lines to identifiers (see UniqueIds).
std::vector<TPop3Uid> ParseUidListing(const std::vector<std::string>& lines,
                                      std::size_t maxUidLength);
