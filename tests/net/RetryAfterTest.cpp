/*
 * Tests RetryAfterUntil, which turns a Retry-After value into an absolute time. The value is a
 * count of seconds or an HTTP date in any of three formats. The result is never before now and
 * never more than a day after it, and malformed values give nullopt.
 */
#include "net/RetryAfter.h"

#include <gtest/gtest.h>

namespace {

TEST(RetryAfterTest, SecondsOrAnHttpDateCappedAtOneDay) {
    // Sun, 06 Nov 1994 08:49:37 GMT
    const int64_t now = 784111777;
    struct Case {
        const char* value;
        std::optional<int64_t> until;
    };
    // A date an hour in the past gives now, and a date two weeks ahead gives now plus a day. A
    // number too long for any integer is capped rather than rejected.
    const Case cases[] = {
        {"120", now + 120},
        {" 0 ", now},
        {"86400", now + 86400},
        {"86401", now + 86400},
        {"99999999999999999999999999", now + 86400},
        {"Sun, 06 Nov 1994 09:49:37 GMT", now + 3600},
        {"Sunday, 06-Nov-94 09:49:37 GMT", now + 3600},
        {"Sun Nov  6 09:49:37 1994", now + 3600},
        {"Sun, 06 Nov 1994 07:49:37 GMT", now},
        {"Sun, 20 Nov 1994 08:49:37 GMT", now + 86400},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RetryAfterUntil(c.value, now), c.until) << c.value;
}

} // namespace
