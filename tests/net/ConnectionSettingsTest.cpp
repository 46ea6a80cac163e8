/*
 * Checks how MakeConnectionSettings turns second counts into millisecond timeouts. Zero, a
 * negative value or more than 86400 seconds (one day) falls back to 30000 ms for connecting and
 * 60000 ms for replies. Values from 1 to 86400 are multiplied by 1000, so 120 gives 120000. The CA
 * file path is passed through unchanged.
 */
#include "net/ConnectionSettings.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TCase {
    const char* name;
    int connectSeconds;
    int replySeconds;
    long long connectMs;
    long long replyMs;
};

// Lets gtest print a case by its name rather than its raw bytes.
inline void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.name;
}

const TCase kCases[] = {
    {"defaults_for_zero", 0, 0, 30000, 60000},
    {"given_values", 5, 120, 5000, 120000},
    {"negative_falls_back", -1, -30, 30000, 60000},
    {"beyond_a_day_falls_back", 86401, 1000000, 30000, 60000},
    {"a_day_is_allowed", 86400, 1, 86400000, 1000},
};

class Settings : public ::testing::TestWithParam<TCase> {};

TEST_P(Settings, TimeLimitsFromSeconds) {
    const TCase& c = GetParam();
    const TConnectionSettings s =
        MakeConnectionSettings(c.connectSeconds, c.replySeconds, "ca.pem");
    EXPECT_EQ(s.connectTimeout.count(), c.connectMs);
    EXPECT_EQ(s.replyTimeout.count(), c.replyMs);
    EXPECT_EQ(s.caFile, "ca.pem");
}

INSTANTIATE_TEST_SUITE_P(Cases, Settings, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
