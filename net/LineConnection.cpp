#include "net/LineConnection.h"

#include "net/HostResolver.h"
#include "net/QuietSocketBio.h"
#include "net/TlsClientContext.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads take what the kernel holds, up to this much at a time.
constexpr std::size_t kReadChunk = 64 * 1024;
// Upper bound on the poll rounds of one wait (EINTR, spurious wake-ups).
constexpr int kMaxWaitRounds = 100000;

std::string SslErrorText() {
    std::string text;
    for (int i = 0; i < 8; ++i) {
        const unsigned long e = ERR_get_error();
        if (e == 0)
            break;
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    ERR_clear_error();
    return text.empty() ? std::string("TLS error") : text;
}

// What a refused certificate means to the user: another host's name, an
// expired one, or one that does not lead to a trusted authority.
TFailureKind CertificateFailure(long verify) {
    switch (verify) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return TFailureKind::CertificateNameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return TFailureKind::CertificateExpired;
    default:
        return TFailureKind::CertificateUntrusted;
    }
}

} // namespace

TLineConnection::TLineConnection(TConnectionSettings settings)
    : settings_(std::move(settings)), buffer_(settings_.maxLineLength) {
    cancelFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TLineConnection::~TLineConnection() {
    Close();
    if (cancelFd_ >= 0)
        close(cancelFd_);
}

void TLineConnection::Cancel() {
    cancelled_ = true;
    if (cancelFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t w = write(cancelFd_, &one, sizeof one);
    }
}

void TLineConnection::Fail(TNetErrorKind kind, const std::string& message) {
    Fail(kind, TFailure{DefaultFailureKind(kind), host_, 0, {}}, message);
}

void TLineConnection::Fail(TNetErrorKind kind, TFailure reason, const std::string& message) {
    failed_ = true;
    if (reason.Subject.empty())
        reason.Subject = host_;
    const std::string text = host_.empty() ? message : host_ + ": " + message;
    reason.Detail = text;
    throw ENetError(kind, std::move(reason), text);
}

void TLineConnection::FailTimedOut(Clock::time_point deadline, const std::string& message) {
    const Clock::duration limit =
        deadline >= endBy_ ? Clock::duration(settings_.checkDeadline) : stepLimit_;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(limit + std::chrono::milliseconds(500));
    Fail(TNetErrorKind::TimedOut, TFailure{TFailureKind::TimedOut, host_, seconds.count(), {}},
         message);
}

void TLineConnection::Close() {
    if (ssl_ && !failed_) {
        // One try at a close-notify; the socket is non-blocking so this can't hang.
        SSL_shutdown(ssl_);
        ERR_clear_error();
    }
    FreeTls();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    failed_ = false;
    buffer_.Clear();
}

void TLineConnection::FreeTls() {
    if (ssl_)
        SSL_free(ssl_);
    ssl_ = nullptr;
    if (ctx_)
        SSL_CTX_free(ctx_);
    ctx_ = nullptr;
}

void TLineConnection::Connect(const std::string& host, std::uint16_t port, bool implicitTls) {
    Close();
    host_ = host;
    if (cancelFd_ < 0)
        Fail(TNetErrorKind::ConnectFailed, "no eventfd");
    deadlinePassed_ = false;
    endBy_ = Clock::time_point::max();
    endBy_ = StepEnd(settings_.checkDeadline);
    const auto deadline = StepEnd(settings_.connectTimeout);
    ConnectTo(host, port, deadline);
    if (implicitTls)
        Handshake(deadline);
}

void TLineConnection::ConnectTo(const std::string& host, std::uint16_t port,
                                Clock::time_point deadline) {
    if (cancelled_)
        Fail(TNetErrorKind::Cancelled, "connect cancelled");
    std::vector<TResolvedAddress> addresses;
    try {
        addresses = ResolveHost(host, port, deadline, cancelFd_);
    } catch (const ENetError& e) {
        if (e.Kind() == TNetErrorKind::TimedOut)
            FailTimedOut(deadline, "resolving the name took too long");
        // The resolver's words name the host already.
        std::string words = e.Reason().Detail;
        if (words.starts_with(host + ": "))
            words.erase(0, host.size() + 2);
        Fail(e.Kind(), e.Reason(), words);
    }
    std::string lastError = "no address";
    int lastErrno = 0;
    for (const TResolvedAddress& a : addresses) {
        const int fd = socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            lastError = strerror(errno);
            continue;
        }
        fd_ = fd;
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0)
            return;
        if (errno == EINPROGRESS) {
            // A time-out or a cancel ends the whole connect, not just this address.
            Wait(POLLOUT, deadline);
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                return;
            lastErrno = err ? err : errno;
            lastError = strerror(lastErrno);
        } else {
            lastErrno = errno;
            lastError = strerror(lastErrno);
        }
        close(fd_);
        fd_ = -1;
    }
    const TFailureKind reason =
        lastErrno == ECONNREFUSED ? TFailureKind::ConnectionRefused : TFailureKind::Unreachable;
    Fail(TNetErrorKind::ConnectFailed, TFailure{reason, host, port, {}},
         "port " + std::to_string(port) + ": " + lastError);
}

TLineConnection::Clock::time_point TLineConnection::StepEnd(Clock::duration limit) {
    stepLimit_ = limit;
    const auto now = Clock::now();
    if (limit >= endBy_ - now)
        return endBy_;
    return now + limit;
}

void TLineConnection::Wait(short events, Clock::time_point deadline) {
    for (int round = 0; round < kMaxWaitRounds; ++round) {
        if (cancelled_)
            Fail(TNetErrorKind::Cancelled, "connection cancelled");
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 && deadline >= endBy_) {
            deadlinePassed_ = true;
            FailTimedOut(deadline, "the connection's deadline has passed");
        }
        if (left <= 0)
            FailTimedOut(deadline, "no answer in time");
        pollfd fds[2] = {{fd_, events, 0}, {cancelFd_, POLLIN, 0}};
        const int n = poll(fds, 2, static_cast<int>(std::min<long long>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(TNetErrorKind::ConnectFailed, std::string("poll: ") + strerror(errno));
        }
        if (n == 0)
            continue;
        if (fds[1].revents & POLLIN)
            Fail(TNetErrorKind::Cancelled, "connection cancelled");
        // An error or hang-up is left to the read or write that follows to name.
        if (fds[0].revents & (events | POLLERR | POLLHUP | POLLNVAL))
            return;
    }
    FailTimedOut(Clock::time_point{}, "no answer in time");
}

void TLineConnection::Handshake(Clock::time_point deadline) {
    ERR_clear_error();
    std::string error;
    ctx_ = AcquireTlsClientContext(settings_.caFile, error);
    if (!ctx_)
        Fail(TNetErrorKind::TlsFailed, error);
    ssl_ = SSL_new(ctx_);
    if (!ssl_)
        Fail(TNetErrorKind::TlsFailed, SslErrorText());
    // OpenSSL's own socket BIO writes with write(), and a peer that has gone
    // would raise SIGPIPE and end the program.
    BIO* bio = NewQuietSocketBio(fd_);
    if (!bio)
        Fail(TNetErrorKind::TlsFailed, SslErrorText());
    SSL_set_bio(ssl_, bio, bio);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (IsIpLiteral(host_)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str()) != 1)
            Fail(TNetErrorKind::TlsFailed, "bad address for verification");
    } else {
        if (X509_VERIFY_PARAM_set1_host(param, host_.c_str(), host_.size()) != 1)
            Fail(TNetErrorKind::TlsFailed, "bad host name for verification");
        SSL_set_tlsext_host_name(ssl_, host_.c_str());
    }

    for (int round = 0; round < kMaxWaitRounds; ++round) {
        ERR_clear_error();
        const int rc = SSL_connect(ssl_);
        if (rc == 1)
            return;
        const int err = SSL_get_error(ssl_, rc);
        if (err == SSL_ERROR_WANT_READ) {
            Wait(POLLIN, deadline);
            continue;
        }
        if (err == SSL_ERROR_WANT_WRITE) {
            Wait(POLLOUT, deadline);
            continue;
        }
        const long verify = SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK) {
            ERR_clear_error();
            Fail(TNetErrorKind::CertificateRefused,
                 TFailure{CertificateFailure(verify), host_, 0, {}},
                 X509_verify_cert_error_string(verify));
        }
        if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
            Fail(TNetErrorKind::ClosedByPeer, "connection closed during the TLS handshake");
        Fail(TNetErrorKind::TlsFailed, SslErrorText());
    }
    Fail(TNetErrorKind::TlsFailed, "TLS handshake did not end");
}

void TLineConnection::StartTls() {
    if (!Connected())
        Fail(TNetErrorKind::ClosedByPeer, "not connected");
    if (ssl_)
        Fail(TNetErrorKind::TlsFailed, "TLS is already on");
    // Bytes that came in clear after the server's go-ahead would otherwise be
    // read as if they had come through TLS.
    if (buffer_.Pending() != 0)
        Fail(TNetErrorKind::TlsFailed, "clear text after the TLS go-ahead");
    Handshake(StepEnd(settings_.replyTimeout));
}

TLineConnection::TReadOutcome TLineConnection::ReadOnce() {
    char chunk[kReadChunk];
    if (cancelled_)
        Fail(TNetErrorKind::Cancelled, "connection cancelled");
    if (ssl_) {
        ERR_clear_error();
        const int rc = SSL_read(ssl_, chunk, sizeof chunk);
        if (rc > 0) {
            buffer_.Append(std::string_view(chunk, static_cast<std::size_t>(rc)));
            return TReadOutcome::Read;
        }
        const int err = SSL_get_error(ssl_, rc);
        if (err == SSL_ERROR_WANT_READ)
            return TReadOutcome::WantRead;
        if (err == SSL_ERROR_WANT_WRITE)
            return TReadOutcome::WantWrite;
        if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
            Fail(TNetErrorKind::ClosedByPeer, "connection closed");
        Fail(TNetErrorKind::TlsFailed, SslErrorText());
    }
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
        buffer_.Append(std::string_view(chunk, static_cast<std::size_t>(n)));
        return TReadOutcome::Read;
    }
    if (n == 0)
        Fail(TNetErrorKind::ClosedByPeer, "connection closed");
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return TReadOutcome::WantRead;
    if (errno == EINTR)
        return TReadOutcome::Interrupted;
    Fail(errno == ECONNRESET ? TNetErrorKind::ClosedByPeer : TNetErrorKind::ConnectFailed,
         strerror(errno));
}

void TLineConnection::FillBuffer(Clock::time_point deadline) {
    for (int round = 0; round < kMaxWaitRounds; ++round) {
        switch (ReadOnce()) {
        case TReadOutcome::Read:
            return;
        case TReadOutcome::WantRead:
            Wait(POLLIN, deadline);
            break;
        case TReadOutcome::WantWrite:
            Wait(POLLOUT, deadline);
            break;
        case TReadOutcome::Interrupted:
            break;
        }
    }
    FailTimedOut(Clock::time_point{}, "no answer in time");
}

std::string TLineConnection::ReadLine() {
    if (!Connected())
        Fail(cancelled_ ? TNetErrorKind::Cancelled : TNetErrorKind::ClosedByPeer, "not connected");
    const auto deadline = StepEnd(settings_.replyTimeout);
    for (int round = 0; round < kMaxWaitRounds; ++round) {
        std::optional<std::string> line;
        try {
            line = buffer_.TakeLine();
        } catch (const ENetError&) {
            failed_ = true;
            throw;
        }
        if (line)
            return std::move(*line);
        FillBuffer(deadline);
    }
    FailTimedOut(Clock::time_point{}, "no line end in time");
}

std::string TLineConnection::ReadBytes(std::size_t count) {
    if (!Connected())
        Fail(cancelled_ ? TNetErrorKind::Cancelled : TNetErrorKind::ClosedByPeer, "not connected");
    std::string bytes;
    bytes.reserve(std::min<std::size_t>(count, 1 << 20));
    // One read at least per round, so the rounds bound a server that trickles.
    const std::size_t maxRounds = count / 16 + static_cast<std::size_t>(kMaxWaitRounds);
    for (std::size_t round = 0; round < maxRounds; ++round) {
        bytes += buffer_.TakeBytes(count - bytes.size());
        if (bytes.size() == count)
            return bytes;
        FillBuffer(StepEnd(settings_.replyTimeout));
    }
    FailTimedOut(Clock::time_point{}, "literal did not end in time");
}

void TLineConnection::SendAll(const std::string& bytes, Clock::time_point deadline) {
    std::size_t done = 0;
    for (int round = 0; round < kMaxWaitRounds && done < bytes.size(); ++round) {
        if (cancelled_)
            Fail(TNetErrorKind::Cancelled, "connection cancelled");
        const std::size_t left = bytes.size() - done;
        if (ssl_) {
            ERR_clear_error();
            const int rc = SSL_write(ssl_, bytes.data() + done,
                                     static_cast<int>(std::min<std::size_t>(left, 1 << 20)));
            if (rc > 0) {
                done += static_cast<std::size_t>(rc);
                continue;
            }
            const int err = SSL_get_error(ssl_, rc);
            if (err == SSL_ERROR_WANT_WRITE) {
                Wait(POLLOUT, deadline);
                continue;
            }
            if (err == SSL_ERROR_WANT_READ) {
                Wait(POLLIN, deadline);
                continue;
            }
            if (err == SSL_ERROR_ZERO_RETURN || err == SSL_ERROR_SYSCALL)
                Fail(TNetErrorKind::ClosedByPeer, "connection closed");
            Fail(TNetErrorKind::TlsFailed, SslErrorText());
        }
        const ssize_t n = send(fd_, bytes.data() + done, left, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Wait(POLLOUT, deadline);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        Fail(TNetErrorKind::ClosedByPeer, n < 0 ? strerror(errno) : "connection closed");
    }
    if (done < bytes.size())
        FailTimedOut(Clock::time_point{}, "write did not end");
}

void TLineConnection::WriteLines(const std::vector<std::string>& lines) {
    if (!Connected())
        Fail(cancelled_ ? TNetErrorKind::Cancelled : TNetErrorKind::ClosedByPeer, "not connected");
    std::size_t total = 0;
    for (const std::string& l : lines) {
        if (HasLineBreak(l))
            throw ENetError(TNetErrorKind::InvalidArgument, "line break inside a command");
        total += l.size() + 2;
    }
    std::string bytes;
    bytes.reserve(total);
    for (const std::string& l : lines) {
        bytes += l;
        bytes += "\r\n";
    }
    SendAll(bytes, StepEnd(settings_.replyTimeout));
}

bool TLineConnection::TryFill() {
    return ReadOnce() == TReadOutcome::Read;
}

bool TLineConnection::WaitReadable(std::chrono::milliseconds limit) {
    if (!Connected())
        Fail(cancelled_ ? TNetErrorKind::Cancelled : TNetErrorKind::ClosedByPeer, "not connected");
    const auto end = Clock::now() + limit;
    bool ready = buffer_.Pending() != 0;
    // A readable socket may carry only TLS records of its own (a session
    // ticket): the wait goes on until there are bytes of the dialogue.
    for (int round = 0; !ready && round < kMaxWaitRounds; ++round) {
        if (TryFill()) {
            ready = true;
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
        const int n = poll(fds, 2, static_cast<int>(std::min<long long>(left, 1 << 30)));
        if (n < 0 && errno != EINTR)
            Fail(TNetErrorKind::ConnectFailed, std::string("poll: ") + strerror(errno));
        if (n > 0 && (fds[1].revents & POLLIN))
            Fail(TNetErrorKind::Cancelled, "connection cancelled");
    }
    endBy_ = Clock::time_point::max();
    endBy_ = StepEnd(settings_.checkDeadline);
    return ready;
}
