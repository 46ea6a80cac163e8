/*
 * Turns seconds from the settings into the connection's time limits, keeping each default for a
 * value out of range.
 */
#include "net/ConnectionSettings.h"

namespace {

constexpr int kDaySeconds = 24 * 60 * 60;

// The accepted range is 1 to 86400: 0, -5 or 86401 keep the fallback.
std::chrono::milliseconds SecondsOr(int seconds, std::chrono::milliseconds fallback) {
    if (seconds <= 0 || seconds > kDaySeconds)
        return fallback;
    return std::chrono::seconds(seconds);
}

} // namespace

TConnectionSettings MakeConnectionSettings(int connectTimeoutSeconds, int replyTimeoutSeconds,
                                           const std::string& caFile, int checkDeadlineSeconds) {
    TConnectionSettings s;
    s.connectTimeout = SecondsOr(connectTimeoutSeconds, s.connectTimeout);
    s.replyTimeout = SecondsOr(replyTimeoutSeconds, s.replyTimeout);
    s.checkDeadline = SecondsOr(checkDeadlineSeconds, s.checkDeadline);
    s.caFile = caFile;
    return s;
}
