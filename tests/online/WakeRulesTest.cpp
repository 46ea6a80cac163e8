// When the program counts as back from sleep or back on the network.

#include "online/WakeRules.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

struct TJumpCase {
    milliseconds wall, steady, threshold;
    bool wake;
};

TEST(WakeRules, AWallClockJumpBeyondTheIntervalIsAWake) {
    const TJumpCase cases[] = {
        {3600s, 10s, 600s, true}, // an hour asleep, ten-minute checks
        {700s, 90s, 600s, true},  // just past the interval
        {600s, 0s, 600s, false},  // exactly the interval: not beyond it
        {5s, 5s, 60s, false},     // no jump at all
        {65s, 2s, 60s, true},     // a minute's sleep without automatic checks
        {-3600s, 1s, 600s, true}, // the clock set back an hour
        {-300s, 1s, 600s, false}, // set back less than the interval
        {30s, 0s, 60s, false},    // a small step (time service) is no wake
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWakeJump(c.wall, c.steady, c.threshold), c.wake)
            << c.wall.count() << " " << c.steady.count() << " " << c.threshold.count();
}

TEST(WakeRules, TheJumpThatCountsIsTheCheckInterval) {
    EXPECT_EQ(WakeJumpThreshold(10), milliseconds(600s));
    EXPECT_EQ(WakeJumpThreshold(1), milliseconds(60s));
    EXPECT_EQ(WakeJumpThreshold(0), milliseconds(60s));
    EXPECT_EQ(WakeJumpThreshold(-5), milliseconds(60s));
}

struct TReachCase {
    TReachability before, now;
    bool back;
};

TEST(WakeRules, OnlyAReturnToTheInternetIsTheNetworkComingBack) {
    using R = TReachability;
    const TReachCase cases[] = {
        {R::Disconnected, R::Online, true}, {R::Local, R::Online, true},
        {R::Site, R::Online, true},         {R::Unknown, R::Online, false}, // the first report
        {R::Online, R::Online, false},      {R::Online, R::Disconnected, false},
        {R::Disconnected, R::Local, false}, {R::Disconnected, R::Site, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkCameBack(c.before, c.now), c.back)
            << static_cast<int>(c.before) << " -> " << static_cast<int>(c.now);
}

} // namespace
