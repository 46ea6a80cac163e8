/*
 * Turns a Retry-After value, either a delay in seconds or an HTTP date, into an absolute moment
 * that lies between now and now plus one day.
 */
#include "net/RetryAfter.h"

#include "net/CurlLibrary.h"

#include <algorithm>
#include <string>

std::optional<int64_t> RetryAfterUntil(std::string_view value, int64_t now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty())
        return std::nullopt;
    const int64_t latest = now + kMaxRetryAfterSeconds;
    // Only digits means a delay; anything else, "-5" for one, goes to the date parser.
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Digits past a day's worth need not be read to the end.
        int64_t seconds = 0;
        // Reading stops once the total passes a day, so no digit string can overflow. "9999999"
        // returns latest after six digits; with now 1000, "90" gives 1090.
        for (char c : value) {
            seconds = seconds * 10 + (c - '0');
            if (seconds > kMaxRetryAfterSeconds)
                return latest;
        }
        return now + seconds;
    }
    const std::string text(value);
    const time_t when = LazyCurl::getdate(text.c_str(), nullptr);
    if (when == -1)
        return std::nullopt;
    // getdate reports failure with -1; a date in the past becomes now.
    return std::clamp<int64_t>(static_cast<int64_t>(when), now, latest);
}
