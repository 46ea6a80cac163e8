#pragma once
// Notices when the machine is back from sleep or back on the network, so
// that push connections are made again and the accounts are checked at once
// rather than at the timer's next turn. Nothing here wakes the program while
// all is quiet: the kernel reports a clock change on a timerfd (a resume
// counts as one), and its routing news (a netlink socket) tell when links,
// addresses or routes change, after which the routing tables say whether the
// way out is there. Without either, that part is not watched.

#include "online/WakeRules.h"

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;
class QTimer;

class TWakeWatch : public QObject {
public:
    // Main thread. `threshold` gives the wall-clock jump that counts (read
    // at each change); `onWake` runs on the main thread at each wake.
    TWakeWatch(std::function<std::chrono::milliseconds()> threshold, std::function<void()> onWake,
               QObject* parent = nullptr);
    ~TWakeWatch() override;
    TWakeWatch(const TWakeWatch&) = delete;
    TWakeWatch& operator=(const TWakeWatch&) = delete;

    // Main thread. The wall clock was set, or the machine resumed: a wake
    // when it moved away from the monotonic clock by more than the threshold.
    void ClockChanged();
    // Main thread. The routing tables give a new reachability.
    void ReachabilityChanged(TReachability now);
    // True when the kernel's routing news could be had.
    bool WatchesNetwork() const { return routeFd_ >= 0; }
    // The reachability last read.
    TReachability Reachability() const { return reachability_; }
    bool WatchesClock() const { return fd_ >= 0; }

private:
    // Main thread. Arms the timerfd anew and takes the clocks' readings.
    void Arm();

    std::function<std::chrono::milliseconds()> threshold_;
    std::function<void()> onWake_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    int routeFd_ = -1;
    QSocketNotifier* routeNotifier_ = nullptr;
    QTimer* settle_ = nullptr;
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point steady_;
    TReachability reachability_ = TReachability::Unknown;
};
