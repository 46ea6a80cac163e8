#pragma once
// One blocking client connection over a TCP socket, plain or TLS, read and
// written in lines. Every wait has a time limit; another thread can cancel
// the connection at any moment. Runs on the thread that owns it, except
// Cancel().

#include "net/ConnectionSettings.h"
#include "net/LineBuffer.h"
#include "net/LineStream.h"
#include "net/NetError.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class TLineConnection final : public ILineStream {
public:
    explicit TLineConnection(TConnectionSettings settings = {});
    ~TLineConnection() override;
    TLineConnection(const TLineConnection&) = delete;
    TLineConnection& operator=(const TLineConnection&) = delete;

    // Resolves host, tries each of its addresses within the connect time
    // limit and, with implicitTls, makes the TLS handshake before returning.
    // The connection's deadline (checkDeadline) starts here: every later
    // wait ends by it, whatever the limit of the single step.
    void Connect(const std::string& host, std::uint16_t port, bool implicitTls);
    bool Connected() const { return fd_ >= 0 && !failed_; }
    // True when a wait of this connection ran into its deadline; it stays so
    // after Close, until the next Connect.
    bool DeadlinePassed() const { return deadlinePassed_; }
    // Ends the connection (a TLS close-notify is sent when possible).
    void Close();
    // Any thread: makes a wait under way, and every later one, fail at once
    // with ENetError(Cancelled).
    void Cancel();

    std::string ReadLine() override;
    std::string ReadBytes(std::size_t count) override;
    void WriteLines(const std::vector<std::string>& lines) override;
    // A connection that lives on (the push watcher's) gives the exchange
    // after each wait a deadline of its own, counted from the wait's end.
    bool WaitReadable(std::chrono::milliseconds limit) override;
    void StartTls() override;
    bool TlsActive() const override { return ssl_ != nullptr; }

    const std::string& Host() const { return host_; }

private:
    using Clock = std::chrono::steady_clock;

    void ConnectTo(const std::string& host, std::uint16_t port, Clock::time_point deadline);
    void Handshake(Clock::time_point deadline);
    void FillBuffer(Clock::time_point deadline);
    // One read that does not wait: true when bytes were added to the buffer,
    // false when none are there yet (or TLS took in only its own records).
    bool TryFill();
    void SendAll(const std::string& bytes, Clock::time_point deadline);
    // Waits until fd_ is ready for events; throws on the deadline or a cancel.
    void Wait(short events, Clock::time_point deadline);
    // The end of a step that may take `limit`, cut at the connection's
    // deadline; the limit is what a time-out of the step reports.
    Clock::time_point StepEnd(Clock::duration limit);
    // The one way out of a failed step: the connection is marked failed and
    // the error names the host, with the kind's default reason or `reason`.
    [[noreturn]] void Fail(TNetErrorKind kind, const std::string& message);
    [[noreturn]] void Fail(TNetErrorKind kind, TFailure reason, const std::string& message);
    // A time-out of the step that ends at `deadline`.
    [[noreturn]] void FailTimedOut(Clock::time_point deadline, const std::string& message);
    void FreeTls();

    TConnectionSettings settings_;
    std::string host_;
    int fd_ = -1;
    int cancelFd_ = -1;
    std::atomic<bool> cancelled_{false};
    bool failed_ = false;
    Clock::time_point endBy_ = Clock::time_point::max();
    Clock::duration stepLimit_{};
    bool deadlinePassed_ = false;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    TLineBuffer buffer_;
};
