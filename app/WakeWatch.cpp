#include "app/WakeWatch.h"

#include "online/RouteReachability.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <string>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

std::string ReadSmallFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    // A routing table is a few lines; the bound only guards against a
    // surprise.
    while (in && text.size() < (1u << 20)) {
        in.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<size_t>(in.gcount()));
    }
    return text;
}

TReachability CurrentReachability() {
    return ReachabilityFromRoutes(ReadSmallFile("/proc/net/route"),
                                  ReadSmallFile("/proc/net/ipv6_route"));
}

// The kernel's route and address news: every change of a link, an address or
// a route, IPv4 and IPv6. -1 when it can't be had.
int OpenRouteNews() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                      RTMGRP_IPV6_ROUTE;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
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
    routeFd_ = OpenRouteNews();
    if (routeFd_ >= 0) {
        reachability_ = CurrentReachability();
        // A change comes as a burst of messages (link, addresses, routes):
        // the tables are read once it has settled.
        settle_ = new QTimer(this);
        settle_->setSingleShot(true);
        settle_->setInterval(std::chrono::milliseconds(500));
        connect(settle_, &QTimer::timeout, this,
                [this] { ReachabilityChanged(CurrentReachability()); });
        routeNotifier_ = new QSocketNotifier(routeFd_, QSocketNotifier::Read, this);
        connect(routeNotifier_, &QSocketNotifier::activated, this, [this] {
            // Only that something changed matters, not what: drain and wait
            // for the burst to settle.
            char message[8192];
            for (int i = 0; i < 64 && recv(routeFd_, message, sizeof message, 0) > 0; ++i) {
            }
            settle_->start();
        });
    }
}

TWakeWatch::~TWakeWatch() {
    delete notifier_;
    delete routeNotifier_;
    if (fd_ >= 0)
        close(fd_);
    if (routeFd_ >= 0)
        close(routeFd_);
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
