#pragma once
// The push watcher of one IMAP account: a connection of its own, INBOX
// selected and in IDLE, that says when the server reports more messages than
// it had, so that a check of the account can run at once. It never records
// anything itself and never asks for a password: the check does both.
//
// The watcher runs on a thread of its own, waiting in poll() with no timer
// while the server is quiet. The IDLE is renewed every renewEvery; a dead
// connection is connected again after a back-off that doubles from
// backoffFirst to backoffMost, with jitter; a refused login, or a server
// without IDLE, stops it until it is replaced. Stop() ends it at once.

#include "core/Account.h"
#include "core/Failure.h"
#include "net/ConnectionSettings.h"
#include "net/ProtocolTrace.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TImapSession;

struct TPushTimings {
    std::chrono::milliseconds renewEvery = std::chrono::minutes(25);
    std::chrono::milliseconds backoffFirst = std::chrono::seconds(5);
    std::chrono::milliseconds backoffMost = std::chrono::minutes(5);
};

enum class TPushState : uint8_t {
    Connecting, // connecting, logging in, selecting INBOX
    Idling,     // in IDLE, waiting for the server
    Waiting,    // waiting out the back-off after a failure
    Stopped,    // the login was refused or the server offers no IDLE
    Ended,      // Stop() was called
};

const char* PushStateName(TPushState state);

// The delay before connection attempt n (0 the first after a failure):
// backoffFirst doubled n times, at most backoffMost, stretched by jitter
// (0..1) of up to a quarter, so that watchers that failed together do not
// come back together.
std::chrono::milliseconds PushBackoff(const TPushTimings& timings, int attempt, double jitter);

// True for the failures of a connection that trying again can't mend without
// a change of the account (the login refused, a password that can't be sent).
bool StopsPushWatcher(const TFailure& failure);

class TPushWatcher {
public:
    // Watcher thread: the server reported more messages than before. Called
    // once until NewsTaken(), however many the server reports meanwhile.
    using TNews = std::function<void(TPushWatcher*)>;

    // Main thread. The thread starts at once.
    TPushWatcher(TAcnt account, TConnectionSettings settings, std::shared_ptr<TTraceFile> trace,
                 TPushTimings timings, TNews onNews);
    // Main thread. Stops and joins the thread.
    ~TPushWatcher();
    TPushWatcher(const TPushWatcher&) = delete;
    TPushWatcher& operator=(const TPushWatcher&) = delete;

    // Any thread. Ends the watcher: the wait under way is cancelled. Join()
    // then returns at once.
    void Stop();
    // Main thread. Waits for the thread to end (after Stop()).
    void Join();
    // Any thread. Drops the connection and connects again at once, the
    // back-off started over (after a resume or when the network is back).
    void Reconnect();
    // Main thread. The news has been handled: the next is reported again.
    void NewsTaken() { newsPosted_ = false; }

    const TAcnt& Account() const { return account_; }
    TPushState State() const { return state_; }
    // What stopped the watcher, or what made its last connection fail.
    TFailure LastFailure() const;
    // How many connections have reached IDLE, how many IDLE commands were
    // sent (renewals included), and how many times news was reported.
    int Sessions() const { return sessions_; }
    int Idles() const { return idles_; }
    int NewsCount() const { return newsCount_; }

private:
    enum class TEnd { Failed, Stopped, Asked };

    // Watcher thread.
    void Run();
    TEnd Session(bool& reachedIdle);
    void News();
    // Waits until `delay` passed (true) or Stop/Reconnect came (false).
    bool Sleep(std::chrono::milliseconds delay);
    void SetFailure(const TFailure& failure);

    const TAcnt account_;
    const TConnectionSettings settings_;
    const std::shared_ptr<TTraceFile> trace_;
    const TPushTimings timings_;
    const TNews onNews_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool reconnect_ = false;
    TImapSession* live_ = nullptr; // under mutex_
    TFailure failure_;             // under mutex_

    std::atomic<TPushState> state_{TPushState::Connecting};
    std::atomic<bool> newsPosted_{false};
    std::atomic<int> sessions_{0};
    std::atomic<int> idles_{0};
    std::atomic<int> newsCount_{0};
    // The message count last seen in INBOX, kept across connections: mail
    // that came while the connection was down is news at the next SELECT.
    std::optional<std::uint32_t> known_;
    std::uint32_t recent_ = 0;
    std::thread thread_;
};
