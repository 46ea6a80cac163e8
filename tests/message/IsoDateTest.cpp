/*
 * Tests ParseIsoDate, which reads ISO 8601 dates and times into local TDateTime values and returns
 * 0 for text it refuses. It also checks that ParseIsoDate and ParseMessageDate each reject the
 * other's form. Each case sets TZ with ScopedEnv, so the conversion to local time has a fixed
 * result.
 */
#include "message/IsoDate.h"
#include "message/MessageDate.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A calendar moment encoded as the expected value, and a year of 0 marks a case that must fail.
struct Moment {
    int y, mo, d, h, mi, s, ms;
};

constexpr Moment NoDate{0, 0, 0, 0, 0, 0, 0};

// Zones may be Z or z, ±hh:mm, ±hhmm or ±hh, so "-0130" moves 10:30 forward to 12:00. A fraction
// is read as milliseconds, ".5" giving 500. A date alone gives midnight. A one-digit month, hour
// 24, a 25-hour offset and trailing text are refused.
TEST(IsoDate, ParsesIntoLocalTime) {
    struct Case {
        const char* tz;
        std::string text;
        Moment expected;
    } cases[] = {
        {"UTC", "2008-01-15T10:30:00Z", {2008, 1, 15, 10, 30, 0, 0}},
        {"UTC-3", "2008-01-15T10:30:00Z", {2008, 1, 15, 13, 30, 0, 0}},
        {"UTC", "2008-01-15T10:30:00+03:00", {2008, 1, 15, 7, 30, 0, 0}},
        {"UTC", "2008-01-15T10:30:00-0130", {2008, 1, 15, 12, 0, 0, 0}},
        {"UTC", "2008-01-15T10:30:00+05", {2008, 1, 15, 5, 30, 0, 0}},
        {"UTC", "2008-01-15 23:30z", {2008, 1, 15, 23, 30, 0, 0}},
        {"UTC+1", "2008-01-01T00:30:00Z", {2007, 12, 31, 23, 30, 0, 0}},
        {"UTC", "2008-01-15T10:30:00.250Z", {2008, 1, 15, 10, 30, 0, 250}},
        {"UTC", "2008-01-15T10:30:00.5+00:00", {2008, 1, 15, 10, 30, 0, 500}},
        // Without a zone the time is local.
        {"UTC-3", "2008-01-15T10:30:15", {2008, 1, 15, 10, 30, 15, 0}},
        {"UTC-3", "  2008-02-29  ", {2008, 2, 29, 0, 0, 0, 0}},
        {"UTC", "2007-02-29", NoDate},
        {"UTC", "2008-13-01", NoDate},
        {"UTC", "2008-01-15T24:00:00Z", NoDate},
        {"UTC", "2008-01-15T10:30:00+25:00", NoDate},
        {"UTC", "2008-01-15T10:30:00Zjunk", NoDate},
        {"UTC", "2008-1-15", NoDate},
        {"UTC", "Tue, 15 Jan 2008 10:30:00 +0000", NoDate},
        {"UTC", "", NoDate},
        {"UTC", "sometime last week", NoDate},
    };
    for (const auto& c : cases) {
        ScopedEnv tz("TZ", c.tz);
        const TDateTime got = ParseIsoDate(c.text);
        if (c.expected.y == 0) {
            EXPECT_EQ(got, 0) << c.text;
            continue;
        }
        TDateTime want = 0;
        ASSERT_TRUE(TryEncodeDateTime(c.expected.y, c.expected.mo, c.expected.d, c.expected.h,
                                      c.expected.mi, c.expected.s, c.expected.ms, want));
        // The tolerance of 0.0001 / 86400 of a day is 0.1 ms, finer than the millisecond steps
        // being checked.
        EXPECT_NEAR(got, want, 0.0001 / 86400.0) << c.text << " in " << c.tz;
    }
}

// The feed check tries the Internet form first; the two never both claim a text.
TEST(IsoDate, InternetDatesAreNotIsoDatesAndTheOtherWayRound) {
    ScopedEnv tz("TZ", "UTC");
    EXPECT_EQ(ParseMessageDate("2008-01-15T10:30:00Z"), 0);
    EXPECT_EQ(ParseIsoDate("Tue, 15 Jan 2008 10:30:00 +0000"), 0);
}

} // namespace
