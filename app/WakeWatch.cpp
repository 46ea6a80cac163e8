#include "app/WakeWatch.h"

#include <QNetworkInformation>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

TReachability FromQt(QNetworkInformation::Reachability r) {
    switch (r) {
    case QNetworkInformation::Reachability::Disconnected:
        return TReachability::Disconnected;
    case QNetworkInformation::Reachability::Local:
        return TReachability::Local;
    case QNetworkInformation::Reachability::Site:
        return TReachability::Site;
    case QNetworkInformation::Reachability::Online:
        return TReachability::Online;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return TReachability::Unknown;
}

} // namespace

TWakeWatch::TWakeWatch(std::function<std::chrono::milliseconds()> threshold,
                       std::function<void()> onWake, QObject* parent)
    : QObject(parent), threshold_(std::move(threshold)), onWake_(std::move(onWake)) {
    fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            const ssize_t n = read(fd_, &expirations, sizeof expirations);
            // ECANCELED: the clock was set or the machine resumed. A timer
            // that ran out (a clock set beyond it) is the same news.
            if (n == static_cast<ssize_t>(sizeof expirations) || (n < 0 && errno == ECANCELED))
                ClockChanged();
        });
        Arm();
    }
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation* info = QNetworkInformation::instance()) {
            watchesNetwork_ = true;
            reachability_ = FromQt(info->reachability());
            connect(
                info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) { ReachabilityChanged(FromQt(r)); });
        }
    }
}

TWakeWatch::~TWakeWatch() {
    delete notifier_;
    if (fd_ >= 0)
        close(fd_);
}

void TWakeWatch::Arm() {
    wall_ = std::chrono::system_clock::now();
    steady_ = std::chrono::steady_clock::now();
    if (fd_ < 0)
        return;
    // Far ahead: the timer itself never runs out; only its cancel on a
    // clock change is wanted.
    itimerspec farAhead{};
    farAhead.it_value.tv_sec =
        static_cast<time_t>(std::chrono::system_clock::to_time_t(wall_) + 365L * 24 * 3600);
    timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &farAhead, nullptr);
}

void TWakeWatch::ClockChanged() {
    const auto wallMoved = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now() - wall_);
    const auto steadyMoved = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - steady_);
    Arm();
    if (IsWakeJump(wallMoved, steadyMoved, threshold_()) && onWake_)
        onWake_();
}

void TWakeWatch::ReachabilityChanged(TReachability now) {
    const TReachability before = reachability_;
    reachability_ = now;
    if (NetworkCameBack(before, now) && onWake_)
        onWake_();
}
