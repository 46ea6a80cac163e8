/*
 * Plays one parsed dialogue script to one client over loopback on a background thread. The
 * constructor binds port 0, reads back the port the system chose and starts Run. Run accepts the
 * first connection and walks the steps in order: server lines pile up in a buffer that is sent
 * just before the next read, wait, close or TLS step, and client lines are read and compared with
 * the script. received_ and mismatches_ are shared with the test's thread under mutex_, and
 * Received and Mismatches read them only after joining. The destructor signals the eventfd
 * stopFd_, which every poll watches, so waits end early.
 */
#include "support/ScriptedServer.h"

#include "support/DialogueScript.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Bounds each ReadLine, and the final wait for the client to close once the script is done.
constexpr auto kLineWait = std::chrono::seconds(10);
// Bounds a Stall step, which otherwise lasts until the client hangs up or the server is destroyed.
constexpr auto kStallWait = std::chrono::seconds(30);

// The server answers clients that may have hung up already: a client that
// refuses the certificate closes while the handshake's last flight is on its
// way. That write must fail, not end the test program with SIGPIPE (seen on a
// loaded machine, where the client's close wins the race).
[[maybe_unused]] const bool kSigPipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// One accepted connection, plain or TLS, blocking I/O bounded by poll.
class TServerConn {
public:
    // The connection owns fd and closes it; stopFd is only watched here, and TScriptedServer
    // closes it.
    TServerConn(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}
    ~TServerConn() {
        if (ssl_)
            SSL_free(ssl_);
        if (ctx_)
            SSL_CTX_free(ctx_);
        if (fd_ >= 0)
            close(fd_);
    }
    // Waits for input (or the client going away); false on the deadline or a stop.
    bool WaitReadable(Clock::time_point deadline) {
        // The deadline is the real bound; the round cap only keeps a run of EINTR retries from
        // looping forever.
        for (int round = 0; round < 100000; ++round) {
            // OpenSSL may hold decrypted bytes that poll on the socket cannot see, so without this
            // check a line already read into the SSL buffer would wait out the deadline.
            if (ssl_ && SSL_pending(ssl_) > 0)
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // With 10 s left, poll gets 10000 ms; the cast truncates, so under 1 ms left counts as
            // 0 and ends the wait.
            if (left.count() <= 0)
                return false;
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            const int n = poll(fds, 2, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR)
                continue;
            // A stop wins even when data arrived at the same time. Nothing reads the eventfd, so
            // it stays readable and every later wait also ends at once.
            if (n < 0 || (fds[1].revents & POLLIN))
                return false;
            // n == 0 is a poll timeout; the next round finds no time left and returns false.
            if (n > 0)
                return true;
        }
        return false;
    }
    // SO_RCVTIMEO and SO_SNDTIMEO cap each blocking socket call inside the handshake at 10 s. The
    // error queue is cleared so a failed handshake leaves nothing for later OpenSSL calls on this
    // thread.
    bool StartTls(const TServerTls& tls) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, tls.certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            return false;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        timeval tv{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        const bool ok = SSL_accept(ssl_) == 1;
        ERR_clear_error();
        return ok;
    }
    bool Send(const std::string& bytes) {
        if (ssl_) {
            // A positive result is taken as the whole buffer sent.
            const bool ok = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
            ERR_clear_error();
            return ok;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; the loop resends whatever
            // a partial send left over.
            const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Reads one line (CR LF removed); false when the client is gone or silent.
    bool ReadLine(std::string& line) {
        const auto deadline = Clock::now() + kLineWait;
        for (int round = 0; round < 100000; ++round) {
            const std::size_t lf = buf_.find('\n');
            if (lf != std::string::npos) {
                line = buf_.substr(0, lf);
                // Only a CR right before the LF is dropped; a bare LF also ends a line.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                buf_.erase(0, lf + 1);
                return true;
            }
            if (!WaitReadable(deadline))
                return false;
            char chunk[4096];
            int n;
            if (ssl_) {
                n = SSL_read(ssl_, chunk, sizeof chunk);
                ERR_clear_error();
            } else {
                n = static_cast<int>(recv(fd_, chunk, sizeof chunk, 0));
            }
            // Zero means the peer closed; for TLS a close_notify and an error also land here.
            if (n <= 0)
                return false;
            buf_.append(chunk, static_cast<std::size_t>(n));
        }
        return false;
    }
    // Waits for the client to close (or the bound); true when it did.
    bool WaitForClose(Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        for (int round = 0; round < 100000; ++round) {
            if (!WaitReadable(deadline))
                return false;
            char chunk[4096];
            int n;
            if (ssl_) {
                n = SSL_read(ssl_, chunk, sizeof chunk);
                ERR_clear_error();
            } else {
                n = static_cast<int>(recv(fd_, chunk, sizeof chunk, 0));
            }
            // A clean close and a read error both count as the client gone.
            if (n <= 0)
                return true;
            buf_.append(chunk, static_cast<std::size_t>(n));
        }
        return false;
    }

private:
    int fd_;
    int stopFd_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string buf_;
};

} // namespace

TScriptedServer::TScriptedServer(std::string script, TServerTls tls)
    : script_(std::move(script)), tls_(std::move(tls)) {
    ParseScript(script_); // a bad script fails here, in the test's thread
    // Port 0 lets the system pick a free port, which getsockname reports below.
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || stopFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 4) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("scripted server: can't listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once port_ is set, so Port() is valid as soon as the constructor
    // returns.
    thread_ = std::thread([this] { Run(); });
}

// Writing to the eventfd wakes the accept poll and every WaitReadable, so the join does not wait
// out the 10 s or 30 s bounds. The descriptors are closed only after the thread that uses them has
// ended.
TScriptedServer::~TScriptedServer() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t w = write(stopFd_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
    close(listenFd_);
    close(stopFd_);
}

// Bounded because every wait in Run is bounded.
void TScriptedServer::Join() {
    if (thread_.joinable())
        thread_.join();
}

// Joining first makes the result final, since the thread stops adding to received_ once it ends.
std::vector<std::string> TScriptedServer::Received() {
    Join();
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> TScriptedServer::Mismatches() {
    Join();
    std::lock_guard lock(mutex_);
    return mismatches_;
}

void TScriptedServer::Run() {
    auto mismatch = [this](const std::string& text) {
        std::lock_guard lock(mutex_);
        mismatches_.push_back(text);
    };
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // A timeout and a stop both end here, reported as no client.
    if (poll(fds, 2, 10000) <= 0 || !(fds[0].revents & POLLIN)) {
        mismatch("no client connected");
        return;
    }
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        mismatch("accept failed");
        return;
    }
    // Returning from Run destroys conn and closes the socket, which the client sees as the server
    // hanging up.
    TServerConn conn(fd, stopFd_);
    if (tls_.implicit && !conn.StartTls(tls_)) {
        mismatch("TLS handshake failed");
        return;
    }
    // Consecutive server lines go out in one send, each ending in CR LF. Example: "S: a", "S: b",
    // "C: x" sends "a\r\nb\r\n" and then reads. The result of Send is ignored; a client that left
    // shows up at the next read.
    std::string pending;
    auto flush = [&] {
        if (!pending.empty())
            conn.Send(pending);
        pending.clear();
    };
    // The script is parsed again on this thread; the constructor's parse only checked it.
    for (const TScriptStep& step : ParseScript(script_)) {
        switch (step.kind) {
        case TScriptStep::Server:
            pending += step.text + "\r\n";
            break;
        case TScriptStep::Client: {
            flush();
            std::string line;
            if (!conn.ReadLine(line)) {
                mismatch("expected \"" + step.text + "\", the client sent nothing");
                return;
            }
            {
                std::lock_guard lock(mutex_);
                // The line is kept even when it differs, so Received shows what the client really
                // sent; a mismatch does not stop the script.
                received_.push_back(line);
            }
            if (line != step.text)
                mismatch("expected \"" + step.text + "\", got \"" + line + "\"");
            break;
        }
        case TScriptStep::Close:
            flush();
            return;
        case TScriptStep::Stall:
            flush();
            conn.WaitForClose(kStallWait);
            return;
        case TScriptStep::Wait:
            // What the client sends meanwhile is kept for the client steps
            // after the wait; a client that has gone ends the script.
            flush();
            if (conn.WaitForClose(std::chrono::milliseconds(step.waitMs)))
                return;
            break;
        case TScriptStep::Tls:
            flush();
            if (!conn.StartTls(tls_)) {
                std::lock_guard lock(mutex_);
                // The markers "[TLS]" and "[TLS failed]" sit among the client lines in received_,
                // in step order.
                received_.push_back("[TLS failed]");
                return;
            }
            {
                std::lock_guard lock(mutex_);
                received_.push_back("[TLS]");
            }
            break;
        }
    }
    // The last server lines are sent, then the server waits for the client to close so that the
    // connection is not cut before the client reads them.
    flush();
    conn.WaitForClose(kLineWait);
}
