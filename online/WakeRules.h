#pragma once
// When the machine counts as back from sleep, or back on the network: the
// moments the push watchers connect again and every account is checked at
// once instead of at the timer's next turn. Plain rules, no clock read here.

#include <chrono>
#include <cstdint>

// The wall clock moved `wallMoved` while the monotonic clock (which stands
// still while the machine sleeps) moved `steadyMoved`: a difference beyond
// `threshold` either way is a resume or a clock set that far, and the timer's
// idea of "the next check" no longer holds.
bool IsWakeJump(std::chrono::milliseconds wallMoved, std::chrono::milliseconds steadyMoved,
                std::chrono::milliseconds threshold);

// The jump that counts: the check interval (CheckTime minutes), and one
// minute when there are no automatic checks.
std::chrono::milliseconds WakeJumpThreshold(int32_t checkTimeMinutes);

// Reachability of the network: the way out (online), the local link only,
// or nothing beyond the machine.
enum class TReachability : uint8_t { Unknown, Disconnected, Local, Site, Online };

// True when the network came back: from no internet (disconnected, the
// local link or the site only) to online. From "unknown" (the first report
// after the start) it is no return.
bool NetworkCameBack(TReachability before, TReachability now);
