/*
 * Resolves a host name to TCP addresses under a deadline and an optional cancel descriptor. A
 * literal address goes through getaddrinfo directly with AI_NUMERICHOST. A name goes to a detached
 * thread, which stores its status and addresses in a shared TLookup under the lookup's mutex. The
 * thread then signals an eventfd, which the caller polls together with cancelFd until the
 * deadline. The shared_ptr lets the thread finish after the caller has already thrown or returned.
 */
#include "net/HostResolver.h"

#include "net/NetError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The destructor closes doneFd once both the caller and the thread have dropped their shares, so
// the thread's final write always finds the descriptor open.
struct TLookup {
    std::mutex mutex;
    int doneFd = -1;
    int status = 0;
    std::vector<TResolvedAddress> addresses;
    ~TLookup() {
        if (doneFd >= 0)
            close(doneFd);
    }
};

int Lookup(const std::string& host, std::uint16_t port, int flags,
           std::vector<TResolvedAddress>& out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_NUMERICSERV tells getaddrinfo the service is the decimal port, so no service-name lookup
    // happens.
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0)
        return rc;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        // Entries longer than sockaddr_storage are skipped so the memcpy below cannot overrun
        // a.address.
        if (ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        TResolvedAddress a;
        std::memcpy(&a.address, ai->ai_addr, ai->ai_addrlen);
        a.length = ai->ai_addrlen;
        a.family = ai->ai_family;
        out.push_back(a);
    }
    // The copies in out do not point into list, so freeing it here leaves them valid.
    freeaddrinfo(list);
    return 0;
}

} // namespace

bool IsIpLiteral(const std::string& host) {
    // The buffer is sized for in6_addr, which also holds an IPv4 result.
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

std::vector<TResolvedAddress> ResolveHost(const std::string& host, std::uint16_t port,
                                          Clock::time_point deadline, int cancelFd) {
    // An embedded NUL would cut the name getaddrinfo sees through c_str(), so such names are
    // rejected with the empty one.
    if (host.empty() || host.find('\0') != std::string::npos)
        throw ENetError(TNetErrorKind::ConnectFailed, TFailure{TFailureKind::HostNotFound, host},
                        "no host name");
    std::vector<TResolvedAddress> out;
    if (IsIpLiteral(host)) {
        if (Lookup(host, port, AI_NUMERICHOST, out) != 0 || out.empty())
            throw ENetError(TNetErrorKind::ConnectFailed,
                            TFailure{TFailureKind::HostNotFound, host}, "bad address " + host);
        return out;
    }

    // The lookup runs on its own thread, which owns a share of the state and
    // ends by itself when the resolver gives up, even after we stopped waiting.
    auto lookup = std::make_shared<TLookup>();
    lookup->doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (lookup->doneFd < 0)
        throw ENetError(TNetErrorKind::ConnectFailed, std::string("eventfd: ") + strerror(errno));
    // The thread captures host by value and the shared_ptr, so it uses nothing on the caller's
    // stack.
    std::thread([lookup, host, port] {
        std::vector<TResolvedAddress> found;
        const int rc = Lookup(host, port, 0, found);
        {
            std::lock_guard lock(lookup->mutex);
            lookup->status = rc;
            lookup->addresses = std::move(found);
        }
        const std::uint64_t one = 1;
        // Writing 1 makes the eventfd readable, which wakes the poll below.
        [[maybe_unused]] ssize_t w = write(lookup->doneFd, &one, sizeof one);
    }).detach();

    for (int round = 0; round < 1000000; ++round) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The remaining time is recomputed every round, so a poll cut short by EINTR waits only
        // for what is left; a remainder under 1 ms truncates to 0 and times out.
        if (left.count() <= 0)
            throw ENetError(TNetErrorKind::TimedOut, "resolving " + host);
        pollfd fds[2] = {{lookup->doneFd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int n = poll(fds, cancelFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (n < 0 && errno != EINTR)
            throw ENetError(TNetErrorKind::ConnectFailed, std::string("poll: ") + strerror(errno));
        // Cancel is checked before completion, so when both are ready in the same round, Cancelled
        // wins.
        if (n > 0 && cancelFd >= 0 && (fds[1].revents & POLLIN))
            throw ENetError(TNetErrorKind::Cancelled, "resolving " + host);
        if (n > 0 && (fds[0].revents & POLLIN)) {
            // The mutex pairs with the thread's locked store, so status and addresses are read as
            // one result.
            std::lock_guard lock(lookup->mutex);
            // A name the resolver answered for but that has no address is as
            // unknown to the user as one it never heard of; a failure of the
            // resolver itself (no network, no name server) is not.
            const bool unknown =
                lookup->status == EAI_NONAME || lookup->status == EAI_NODATA || lookup->status == 0;
            const TFailure reason{
                unknown ? TFailureKind::HostNotFound : TFailureKind::Unreachable, host, 0, {}};
            if (lookup->status != 0)
                throw ENetError(TNetErrorKind::ConnectFailed, reason,
                                host + ": " + gai_strerror(lookup->status));
            if (lookup->addresses.empty())
                throw ENetError(TNetErrorKind::ConnectFailed, reason, host + ": no address");
            return lookup->addresses;
        }
    }
    throw ENetError(TNetErrorKind::TimedOut, "resolving " + host);
}
