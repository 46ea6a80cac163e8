#pragma once
// One HTTP(S) GET into memory over libcurl: redirections followed up to a
// limit, time limits for connecting and for a reply that goes quiet, TLS
// verified against the system store plus an optional extra CA file, a cap on
// the body, and cancellation from another thread. Only http and https are
// spoken, so a redirection can never lead to file:// or another scheme, and
// a redirection from the Internet can't lead into the user's own network.
// A stricter rule can keep every connection away from chosen addresses.

#include "core/Failure.h"
#include "net/NetworkAddress.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class THttpErrorKind {
    None,
    // The address is not an http or https address curl can use.
    BadAddress,
    // Name lookup or connection refused / unreachable.
    Connect,
    // Connecting, a silent reply or the whole transfer took too long.
    Timeout,
    // Handshake failed or the peer's certificate was not trusted.
    Tls,
    TooManyRedirects,
    // A transfer that began at an address outside the user's network was
    // redirected to one inside it (loopback, private, link-local).
    RefusedRedirect,
    // A connection was to be opened to an address isForbiddenAddress refuses.
    RefusedAddress,
    // The final reply's status was not 2xx.
    Status,
    // The body grew past the cap.
    TooLarge,
    Cancelled,
    // A broken reply or any other transfer failure.
    Transfer,
};

struct THttpOptions {
    std::chrono::milliseconds connectTimeout{30000};
    // A reply that sends nothing for this long fails (curl's low-speed limit,
    // counted in whole seconds, at least one).
    std::chrono::milliseconds replyTimeout{60000};
    // The longest the whole transfer may take; zero for no limit.
    std::chrono::milliseconds totalTimeout{0};
    // PEM file of CA certificates trusted besides the system store; empty for none.
    std::string caFile;
    std::string userAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
    long maxRedirects = 15;
    std::size_t maxBodyBytes = 20 * 1024 * 1024;
    // Which connected addresses lie inside the user's network. The address
    // actually connected to is judged, not the name in a Location header, so
    // a name that resolves inside is caught too. A transfer whose first
    // connection went outside fails with RefusedRedirect as soon as a
    // redirection connects inside, before a request is sent there; one that
    // starts inside (an intranet feed) may be redirected anywhere. Tests put
    // in their own notion of outside, to have one on loopback.
    std::function<bool(const std::string& ip)> isPrivateAddress = IsPrivateNetworkAddress;
    // Addresses no connection may be opened to at all, the first one or one
    // after a redirection: judged on the address about to be connected to,
    // after the name was resolved, so a name that leads there is caught and
    // not even a connection request reaches it. Empty for no such rule.
    // With a rule, no proxy of the environment is used: a proxy would
    // connect on our behalf where the rule can't see.
    std::function<bool(const std::string& ip)> isForbiddenAddress;
    // Asks for the body compressed in every coding this libcurl decodes
    // (gzip, deflate, br, zstd as built); the cap above holds on the decoded
    // body, so a small compressed answer can't grow past it.
    bool acceptCompressed = false;
};

// A conditional request: the validators of the last full answer, sent as
// If-None-Match and If-Modified-Since. A 304 answer to it is no failure.
// A value that is not printable ASCII is not sent.
struct THttpConditions {
    std::string etag;
    std::string lastModified;

    bool Any() const { return !etag.empty() || !lastModified.empty(); }
};

struct THttpResult {
    THttpErrorKind error = THttpErrorKind::None;
    // Words for a log, never shown as the program's own text.
    std::string errorMessage;
    // The reason the user is told; its Detail is errorMessage.
    TFailure failure;
    // The final reply's status; 0 when no reply came.
    long status = 0;
    std::string body;
    // The address after the redirections.
    std::string finalUrl;
    std::string contentType;
    // The final reply's ETag, Last-Modified and Retry-After, as sent; empty
    // when it sent none.
    std::string etag;
    std::string lastModified;
    std::string retryAfter;

    bool Ok() const { return error == THttpErrorKind::None; }
    // A conditional request answered "304 Not Modified": Ok, with no body.
    bool NotModified() const { return Ok() && status == 304; }
};

class THttpClient {
public:
    explicit THttpClient(THttpOptions options = {});
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Any thread, one request at a time per client. Blocks until the
    // transfer ends, fails or is cancelled. A connection of an earlier
    // request to the same server is used again when it still stands.
    THttpResult Get(const std::string& url);
    // The same, conditional on the validators given. `whileWaiting`, when
    // given, runs once on the calling thread: as soon as the request has
    // gone out, while the server works on it, or before Get returns when the
    // transfer ended sooner (a failure). What it throws, Get throws once the
    // transfer has ended.
    THttpResult Get(const std::string& url, const THttpConditions& conditions,
                    const std::function<void()>& whileWaiting = {});
    // Any thread. Makes the running Get (or the next one) end with Cancelled:
    // at once when a connection stands (it is shut down under the transfer),
    // within about a second while connecting or resolving.
    void Cancel();
    // Allows Get again after Cancel.
    void ResetCancel();

    const THttpOptions& Options() const { return options_; }

private:
    friend struct THttpSocketHooks;

    THttpOptions options_;
    std::atomic<bool> cancelled_{false};
    // The sockets of the client's connections, for Cancel to shut down. A socket
    // leaves the list before it is closed, so Cancel never reaches a number
    // the system has handed out again.
    std::mutex socketsMutex_;
    std::vector<int> sockets_;
    struct HandleDeleter {
        void operator()(void* handle) const;
    };
    // Curl's handle, kept between requests for its connections.
    std::unique_ptr<void, HandleDeleter> handle_;
};
