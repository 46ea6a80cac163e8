#include "net/HttpClient.h"

#include "net/CurlLibrary.h"
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <arpa/inet.h>
#include <exception>
#include <memory>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Transfer {
    std::string body;
    std::size_t maxBody = 0;
    bool tooLarge = false;
    const std::atomic<bool>* cancelled = nullptr;
    bool wasCancelled = false;
    const std::string* caFile = nullptr;
    const std::function<bool(const std::string&)>* isPrivate = nullptr;
    bool connected = false;
    bool startedOutside = false;
    bool refused = false;
    std::string refusedAddress;
    const std::function<bool(const std::string&)>* isForbidden = nullptr;
    bool forbidden = false;
    std::vector<std::string> forbiddenAddresses;
    THttpClient* client = nullptr;
    CURL* handle = nullptr;
    // Run once, as soon as the request has gone out.
    const std::function<void()>* whileWaiting = nullptr;
    bool waited = false;
    std::exception_ptr waitFailure;
};

// The work given to run while the reply is awaited; what it throws is kept
// for Get to throw once curl is out of the way.
void RunWhileWaiting(Transfer& t) {
    t.waited = true;
    try {
        (*t.whileWaiting)();
    } catch (...) {
        t.waitFailure = std::current_exception();
    }
}

std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof(text));
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof(text));
    return text;
}

// Called once a connection stands, before each request goes out on it: the
// first one tells where the transfer began, every later one (a redirection)
// is refused when it leads from outside into the user's network.
int OnConnected(void* user, char* primaryIp, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string ip = primaryIp ? primaryIp : "";
    const bool inside = !*t.isPrivate || (*t.isPrivate)(ip);
    if (!t.connected) {
        t.connected = true;
        t.startedOutside = !inside;
        return CURL_PREREQFUNC_OK;
    }
    if (t.startedOutside && inside) {
        t.refused = true;
        t.refusedAddress = ip;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > t.maxBody - std::min(t.maxBody, t.body.size())) {
        t.tooLarge = true;
        return 0; // curl ends the transfer with a write error
    }
    t.body.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.cancelled->load(std::memory_order_relaxed)) {
        t.wasCancelled = true;
        return 1;
    }
    // Once the transfer proper has begun the request is out: the server
    // works on it meanwhile.
    if (!t.waited && t.whileWaiting) {
        curl_off_t pretransfer = 0;
        if (LazyCurl::easy_getinfo(t.handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) ==
                CURLE_OK &&
            pretransfer > 0)
            RunWhileWaiting(t);
    }
    return 0;
}

// Adds the extra CA file to the store the system's CAs are already in;
// CURLOPT_CAINFO would replace them instead.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (!store || X509_STORE_load_locations(store, t.caFile->c_str(), nullptr) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

} // namespace

// Curl's socket callbacks: every socket of a transfer is made here, after
// the address to connect to is known, and registered for Cancel.
struct THttpSocketHooks {
    static curl_socket_t Open(void* user, curlsocktype purpose, curl_sockaddr* address) {
        auto& t = *static_cast<Transfer*>(user);
        if (purpose == CURLSOCKTYPE_IPCXN && t.isForbidden && *t.isForbidden) {
            const std::string ip = AddressText(&address->addr);
            if ((*t.isForbidden)(ip)) {
                t.forbidden = true;
                // A name may lead to several refused addresses; each is told.
                auto& seen = t.forbiddenAddresses;
                if (std::find(seen.begin(), seen.end(), ip) == seen.end())
                    seen.push_back(ip);
                return CURL_SOCKET_BAD; // curl tries the name's next address, if any
            }
        }
        const int fd =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd >= 0) {
            std::lock_guard lock(t.client->socketsMutex_);
            t.client->sockets_.push_back(fd);
        }
        return fd;
    }

    static int Close(void* user, curl_socket_t fd) {
        auto* client = static_cast<THttpClient*>(user);
        {
            std::lock_guard lock(client->socketsMutex_);
            auto& list = client->sockets_;
            list.erase(std::remove(list.begin(), list.end(), fd), list.end());
        }
        return ::close(fd);
    }
};

namespace {

// A TLS connection that could not be set up, for a reason other than the
// peer's certificate.
bool IsTlsSetupFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return true;
    default:
        return false;
    }
}

THttpErrorKind KindOf(CURLcode code) {
    if (IsTlsSetupFailure(code))
        return THttpErrorKind::Tls;
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return THttpErrorKind::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return THttpErrorKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return THttpErrorKind::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
        return THttpErrorKind::Tls;
    case CURLE_TOO_MANY_REDIRECTS:
        return THttpErrorKind::TooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
        return THttpErrorKind::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
        return THttpErrorKind::Cancelled;
    default:
        return THttpErrorKind::Transfer;
    }
}

// The one way a transfer fails: the kind for the caller, the words for a
// log, the reason for the user.
void Fail(THttpResult& result, THttpErrorKind kind, std::string message, TFailure reason) {
    result.error = kind;
    result.errorMessage = std::move(message);
    reason.Detail = result.errorMessage;
    result.failure = std::move(reason);
}

// The host part of an http(s) address, for the reasons that name it.
std::string HostOf(const std::string& url) {
    std::string_view rest(url);
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    if (!rest.empty() && rest.front() == '[')
        return std::string(rest.substr(1, rest.find(']') - 1));
    return std::string(rest.substr(0, rest.find(':')));
}

// The limit a transfer that timed out ran into: the connect's when no
// connection stood (a connection used again stands from the start), the
// whole transfer's when it took that long, otherwise the one for a reply
// that goes quiet.
int64_t TimedOutAfter(CURL* c, const THttpOptions& options, bool connected) {
    auto seconds = [](std::chrono::milliseconds ms) {
        return static_cast<int64_t>((ms.count() + 500) / 1000);
    };
    curl_off_t total = 0;
    LazyCurl::easy_getinfo(c, CURLINFO_TOTAL_TIME_T, &total);
    if (!connected)
        return seconds(options.connectTimeout);
    const auto elapsed = std::chrono::milliseconds(total / 1000);
    if (options.totalTimeout.count() > 0 &&
        elapsed + std::chrono::milliseconds(500) >= options.totalTimeout)
        return seconds(options.totalTimeout);
    return seconds(options.replyTimeout);
}

TFailure ReasonOf(CURLcode code, long verify, std::string_view words, const std::string& host,
                  int64_t timedOutAfter) {
    if (IsTlsSetupFailure(code))
        return {TFailureKind::TlsFailed, host};
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return {TFailureKind::BadAddress, host};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {TFailureKind::HostNotFound, host};
    case CURLE_COULDNT_CONNECT:
        return {TFailureKind::ConnectionRefused, host};
    case CURLE_OPERATION_TIMEDOUT:
        return {TFailureKind::TimedOut, host, timedOutAfter};
    case CURLE_PEER_FAILED_VERIFICATION:
        // Curl checks the name itself once the chain has verified, and says
        // so only in its words ("... subject name ... does not match ...",
        // "no alternative certificate subject name matches ...").
        if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH ||
            words.find("subject name") != std::string_view::npos)
            return {TFailureKind::CertificateNameMismatch, host};
        if (verify == X509_V_ERR_CERT_HAS_EXPIRED)
            return {TFailureKind::CertificateExpired, host};
        return {TFailureKind::CertificateUntrusted, host};
    case CURLE_TOO_MANY_REDIRECTS:
        return {TFailureKind::TooManyRedirects, host};
    case CURLE_FILESIZE_EXCEEDED:
        return {TFailureKind::TooLarge, host};
    case CURLE_ABORTED_BY_CALLBACK:
        return {TFailureKind::Cancelled, host};
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return {TFailureKind::ClosedByServer, host};
    default:
        return {TFailureKind::ProtocolError, host};
    }
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { LazyCurl::slist_free_all(list); }
};

// A value fit to go into a request header: printable ASCII only, so nothing
// stored can add a line of its own.
bool IsHeaderValue(const std::string& value) {
    return value.size() <= 1024 && std::all_of(value.begin(), value.end(),
                                               [](char ch) { return ch >= 0x20 && ch <= 0x7E; });
}

// A header of the final reply (after the redirections); empty when absent.
std::string LastHeader(CURL* c, const char* name) {
    curl_header* header = nullptr;
    if (LazyCurl::easy_header(c, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header ||
        !header->value)
        return {};
    return header->value;
}

long WholeSecondsAtLeastOne(std::chrono::milliseconds ms) {
    return std::max<long>(1, static_cast<long>((ms.count() + 999) / 1000));
}

} // namespace

void THttpClient::HandleDeleter::operator()(void* handle) const {
    LazyCurl::easy_cleanup(handle);
}

THttpClient::THttpClient(THttpOptions options) : options_(std::move(options)) {
    // Opens libcurl now, on the thread that will use the client, rather
    // than in the middle of the first request.
    LazyCurl::Available();
}

THttpClient::~THttpClient() {
    // Its connections close through the socket hooks, into the list below.
    handle_.reset();
}

void THttpClient::Cancel() {
    cancelled_.store(true);
    // A shut-down socket wakes curl's wait at once; the flag then names the
    // failure Cancelled.
    std::lock_guard lock(socketsMutex_);
    for (int fd : sockets_)
        ::shutdown(fd, SHUT_RDWR);
}

void THttpClient::ResetCancel() {
    cancelled_.store(false);
}

THttpResult THttpClient::Get(const std::string& url) {
    return Get(url, THttpConditions());
}

THttpResult THttpClient::Get(const std::string& url, const THttpConditions& conditions,
                             const std::function<void()>& whileWaiting) {
    THttpResult result;
    // Declared before the handle, so they outlive it.
    Transfer t;
    t.maxBody = options_.maxBodyBytes;
    t.cancelled = &cancelled_;
    t.caFile = &options_.caFile;
    t.isPrivate = &options_.isPrivateAddress;
    t.isForbidden = &options_.isForbiddenAddress;
    t.client = this;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // One handle for the client's life keeps its connections, so a second
    // address on the same server does not pay for a new connection and TLS
    // handshake. Every option is set again below; the reset drops the ones
    // pointing into the last transfer.
    if (handle_)
        LazyCurl::easy_reset(handle_.get());
    else
        handle_.reset(LazyCurl::easy_init());
    if (!handle_) {
        Fail(result, THttpErrorKind::Transfer,
             LazyCurl::Available() ? "curl_easy_init failed" : LazyCurl::LoadError(),
             {TFailureKind::ProtocolError});
        if (whileWaiting)
            whileWaiting();
        return result;
    }
    CURL* c = handle_.get();
    t.handle = c;
    if (whileWaiting)
        t.whileWaiting = &whileWaiting;

    LazyCurl::easy_setopt(c, CURLOPT_URL, url.c_str());
    LazyCurl::easy_setopt(c, CURLOPT_HTTPGET, 1L);
    LazyCurl::easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    LazyCurl::easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    LazyCurl::easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    LazyCurl::easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    LazyCurl::easy_setopt(c, CURLOPT_MAXREDIRS, options_.maxRedirects);
    LazyCurl::easy_setopt(c, CURLOPT_USERAGENT, options_.userAgent.c_str());
    LazyCurl::easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    LazyCurl::easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    LazyCurl::easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(options_.connectTimeout.count()));
    LazyCurl::easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    LazyCurl::easy_setopt(c, CURLOPT_LOW_SPEED_TIME, WholeSecondsAtLeastOne(options_.replyTimeout));
    if (options_.totalTimeout.count() > 0)
        LazyCurl::easy_setopt(c, CURLOPT_TIMEOUT_MS,
                              static_cast<long>(options_.totalTimeout.count()));
    LazyCurl::easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    LazyCurl::easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caFile.empty()) {
        LazyCurl::easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        LazyCurl::easy_setopt(c, CURLOPT_SSL_CTX_DATA, &t);
    }
    LazyCurl::easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(options_.maxBodyBytes));
    LazyCurl::easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    LazyCurl::easy_setopt(c, CURLOPT_WRITEDATA, &t);
    LazyCurl::easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    LazyCurl::easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    LazyCurl::easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    LazyCurl::easy_setopt(c, CURLOPT_PREREQFUNCTION, OnConnected);
    LazyCurl::easy_setopt(c, CURLOPT_PREREQDATA, &t);
    LazyCurl::easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, THttpSocketHooks::Open);
    LazyCurl::easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
    LazyCurl::easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, THttpSocketHooks::Close);
    LazyCurl::easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
    if (options_.isForbiddenAddress)
        LazyCurl::easy_setopt(c, CURLOPT_PROXY, "");
    if (options_.acceptCompressed)
        LazyCurl::easy_setopt(c, CURLOPT_ACCEPT_ENCODING, ""); // every coding built in
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    const auto addHeader = [&](const char* name, const std::string& value) {
        if (value.empty() || !IsHeaderValue(value))
            return;
        const std::string line = std::string(name) + ": " + value;
        curl_slist* grown = LazyCurl::slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    addHeader("If-None-Match", conditions.etag);
    addHeader("If-Modified-Since", conditions.lastModified);
    if (headers)
        LazyCurl::easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = LazyCurl::easy_perform(c);
    if (t.whileWaiting && !t.waited)
        RunWhileWaiting(t);
    if (t.waitFailure)
        std::rethrow_exception(t.waitFailure);

    LazyCurl::easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    char* effective = nullptr;
    if (LazyCurl::easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.finalUrl = effective;
    char* type = nullptr;
    if (LazyCurl::easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        result.contentType = type;

    result.etag = LastHeader(c, "ETag");
    result.lastModified = LastHeader(c, "Last-Modified");
    result.retryAfter = LastHeader(c, "Retry-After");
    // Only a request that did carry a validator can be answered "not modified".
    const bool notModified = code == CURLE_OK && result.status == 304 && headers != nullptr;

    const std::string host = HostOf(result.finalUrl.empty() ? url : result.finalUrl);
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        Fail(result, THttpErrorKind::TooLarge,
             "reply body larger than " + std::to_string(options_.maxBodyBytes) + " bytes",
             {TFailureKind::TooLarge, host});
    } else if (t.refused) {
        Fail(result, THttpErrorKind::RefusedRedirect,
             "redirection from an address on the Internet to " + t.refusedAddress +
                 " in the local network refused (" + result.finalUrl + ")",
             {TFailureKind::AddressRefused, t.refusedAddress});
    } else if (t.forbidden && code != CURLE_OK) {
        std::string addresses;
        for (const std::string& ip : t.forbiddenAddresses)
            addresses += (addresses.empty() ? "" : ", ") + ip;
        Fail(result, THttpErrorKind::RefusedAddress,
             "connection to " + addresses + " refused (" +
                 (result.finalUrl.empty() ? url : result.finalUrl) + ")",
             {TFailureKind::AddressRefused, addresses});
    } else if (t.wasCancelled || (code != CURLE_OK && cancelled_.load())) {
        Fail(result, THttpErrorKind::Cancelled, "cancelled", {TFailureKind::Cancelled});
    } else if (code != CURLE_OK) {
        long verify = 0;
        LazyCurl::easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verify);
        const std::string words = errorBuffer[0] ? errorBuffer : LazyCurl::easy_strerror(code);
        Fail(result, KindOf(code), words,
             ReasonOf(code, verify, words, host, TimedOutAfter(c, options_, t.connected)));
    } else if ((result.status < 200 || result.status > 299) && !notModified) {
        Fail(result, THttpErrorKind::Status, "HTTP status " + std::to_string(result.status),
             {TFailureKind::HttpStatus, host, result.status});
    }
    if (result.error == THttpErrorKind::None)
        result.body = std::move(t.body);
    return result;
}
