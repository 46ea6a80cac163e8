#include "online/PushWatcher.h"

#include "net/NetError.h"
#include "online/ImapSession.h"
#include "online/WorkerContext.h"

#include <algorithm>
#include <random>

const char* PushStateName(TPushState state) {
    switch (state) {
    case TPushState::Connecting:
        return "connecting";
    case TPushState::Idling:
        return "idling";
    case TPushState::Waiting:
        return "waiting";
    case TPushState::Stopped:
        return "stopped";
    case TPushState::Ended:
        return "ended";
    }
    return "unknown";
}

std::chrono::milliseconds PushBackoff(const TPushTimings& timings, int attempt, double jitter) {
    auto delay = timings.backoffFirst;
    for (int n = 0; n < attempt && delay < timings.backoffMost; ++n)
        delay *= 2;
    delay = std::min(delay, timings.backoffMost);
    jitter = std::clamp(jitter, 0.0, 1.0);
    return delay + std::chrono::milliseconds(
                       static_cast<std::int64_t>(static_cast<double>(delay.count()) * jitter / 4));
}

bool StopsPushWatcher(const TFailure& failure) {
    switch (failure.Kind) {
    case TFailureKind::LoginRefused:
    case TFailureKind::LoginDisabled:
    case TFailureKind::CredentialsUnsendable:
    case TFailureKind::BadPort:
        return true;
    default:
        return false;
    }
}

TPushWatcher::TPushWatcher(TAcnt account, TConnectionSettings settings,
                           std::shared_ptr<TTraceFile> trace, TPushTimings timings, TNews onNews)
    : account_(std::move(account)), settings_(std::move(settings)), trace_(std::move(trace)),
      timings_(timings), onNews_(std::move(onNews)) {
    thread_ = std::thread([this] { Run(); });
}

TPushWatcher::~TPushWatcher() {
    Stop();
    Join();
}

void TPushWatcher::Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (live_)
        live_->Cancel();
    wake_.notify_all();
}

void TPushWatcher::Join() {
    if (thread_.joinable())
        thread_.join();
}

void TPushWatcher::Reconnect() {
    std::lock_guard lock(mutex_);
    reconnect_ = true;
    if (live_)
        live_->Cancel();
    wake_.notify_all();
}

TFailure TPushWatcher::LastFailure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void TPushWatcher::SetFailure(const TFailure& failure) {
    std::lock_guard lock(mutex_);
    failure_ = failure;
}

void TPushWatcher::News() {
    ++newsCount_;
    if (!newsPosted_.exchange(true) && onNews_)
        onNews_(this);
}

bool TPushWatcher::Sleep(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    const bool woken = wake_.wait_for(lock, delay, [this] { return stop_ || reconnect_; });
    return !woken;
}

void TPushWatcher::Run() {
    std::minstd_rand random(std::random_device{}());
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    int attempt = 0;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            reconnect_ = false;
            if (stop_)
                break;
        }
        state_ = TPushState::Connecting;
        bool reachedIdle = false;
        const TEnd end = Session(reachedIdle);
        if (end == TEnd::Stopped)
            break;
        if (end == TEnd::Asked) {
            attempt = 0;
            continue;
        }
        if (StopsPushWatcher(LastFailure())) {
            state_ = TPushState::Stopped;
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_; });
            break;
        }
        // A connection that was watching before it died is tried again
        // after the shortest wait.
        if (reachedIdle)
            attempt = 0;
        state_ = TPushState::Waiting;
        const bool slept = Sleep(PushBackoff(timings_, attempt, jitter(random)));
        if (slept)
            ++attempt;
        else
            attempt = 0;
    }
    state_ = TPushState::Ended;
}

TPushWatcher::TEnd TPushWatcher::Session(bool& reachedIdle) {
    TWorkerContext context;
    context.Connection = settings_;
    context.Trace = trace_;
    TImapSession session(context);
    {
        std::lock_guard lock(mutex_);
        if (stop_)
            return TEnd::Stopped;
        if (reconnect_)
            return TEnd::Asked;
        live_ = &session;
    }
    // The session must not be cancelled once it is gone.
    struct TUnlive {
        TPushWatcher& w;
        ~TUnlive() {
            std::lock_guard lock(w.mutex_);
            w.live_ = nullptr;
        }
    } unlive{*this};
    auto asked = [this] {
        std::lock_guard lock(mutex_);
        return stop_ ? TEnd::Stopped : reconnect_ ? TEnd::Asked : TEnd::Failed;
    };

    if (const auto failure = session.Open(account_)) {
        SetFailure(*failure);
        return asked();
    }
    TImapClient& client = session.Client();
    if (!client.HasCapability("IDLE")) {
        SetFailure(TFailure{TFailureKind::ServerRefused, {}, 0, "the server offers no IDLE"});
        state_ = TPushState::Stopped;
        session.End();
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_; });
        return TEnd::Stopped;
    }
    try {
        const std::uint32_t count = client.Select("INBOX");
        if (known_ && count > *known_)
            News();
        known_ = count;
        recent_ = 0;
        const TImapClient::THandler onData = [this](const TImapResponse& r) {
            if (!r.number)
                return;
            if (r.name == "EXISTS") {
                if (known_ && *r.number > *known_)
                    News();
                known_ = *r.number;
            } else if (r.name == "EXPUNGE") {
                if (known_ && *known_ > 0)
                    *known_ -= 1;
            } else if (r.name == "RECENT") {
                if (*r.number > recent_)
                    News();
                recent_ = *r.number;
            }
        };
        for (;;) {
            client.IdleStart(onData);
            ++idles_;
            if (!reachedIdle) {
                reachedIdle = true;
                ++sessions_;
                SetFailure({});
            }
            state_ = TPushState::Idling;
            const auto renewAt = std::chrono::steady_clock::now() + timings_.renewEvery;
            bool ended = false;
            while (!ended) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    renewAt - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    break;
                ended = client.IdleWait(left, onData) == TImapIdleWait::Ended;
            }
            client.IdleDone(onData);
        }
    } catch (const ENetError& e) {
        SetFailure(e.Reason());
    }
    return asked();
}
