/*
 * Checks on clock differences and reachability changes, each reading passed in as an argument.
 */
#include "online/WakeRules.h"

bool IsWakeJump(std::chrono::milliseconds wallMoved, std::chrono::milliseconds steadyMoved,
                std::chrono::milliseconds threshold) {
    // A wall move of 10 min against a steady move of 1 min is a jump of 9 min, beyond a 5 min
    // threshold; -9 min counts the same.
    const auto jump = wallMoved - steadyMoved;
    return jump > threshold || -jump > threshold;
}

std::chrono::milliseconds WakeJumpThreshold(int32_t checkTimeMinutes) {
    return std::chrono::minutes(checkTimeMinutes > 0 ? checkTimeMinutes : 1);
}

bool NetworkCameBack(TReachability before, TReachability now) {
    return now == TReachability::Online &&
           (before == TReachability::Disconnected || before == TReachability::Local ||
            before == TReachability::Site);
}
