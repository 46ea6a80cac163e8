/*
 * Checks the TDateTime serial: whole days from day 0 in the integer part, time of day in the
 * fraction, and conversions to calendar parts, Unix seconds, the local offset and short English
 * names. Encodes that fail must leave their output untouched, and lookups by number or name give
 * empty text or 0 outside their range.
 */
#include "core/DateTime.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(DateTime, KnownDays) {
    struct Case {
        int y, m, d;
        double value;
    } cases[] = {
        {1899, 12, 30, 0},    {1900, 1, 1, 2},       {1970, 1, 1, 25569},
        {2000, 2, 29, 36585}, {2026, 12, 15, 46371}, {1899, 12, 29, -1},
    };
    // Negative values reach back before day 0; DecodeDate must return the same year, month and day
    // that were encoded.
    for (const auto& c : cases) {
        TDateTime v = 12345;
        ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, v));
        EXPECT_EQ(v, c.value) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(v, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(DateTime, RejectsImpossibleDatesAndTimes) {
    TDateTime v = 7;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    // v still holds 7, so none of the five rejected calls wrote to it.
    EXPECT_EQ(v, 7);
}

TEST(DateTime, TimeFractionRoundTrip) {
    TDateTime v;
    ASSERT_TRUE(TryEncodeDateTime(2024, 3, 1, 13, 45, 59, 250, v));
    int h, mi, s, ms;
    DecodeTime(v, h, mi, s, ms);
    // Packing the parts into one number gives a single comparison whose failure shows all four
    // parts.
    EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms,
              13 * 10000000 + 45 * 100000 + 59 * 1000 + 250);
    // Day numbers start at 1 for Sunday, as ShortDayName shows, so 6 is Friday.
    EXPECT_EQ(DayOfWeek(v), 6); // a Friday
}

TEST(DateTime, UnixSeconds) {
    // 25569 is the serial of the Unix epoch.
    EXPECT_EQ(UnixToDateTime(0), 25569.0);
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
}

TEST(DateTime, LocalOffsetFollowsTz) {
    {
        // A POSIX TZ gives the offset west of UTC, so UTC-3 is three hours east and the result is
        // +180; IST-5:30 likewise gives +330.
        ScopedEnv tz("TZ", "UTC-3");
        EXPECT_EQ(LocalOffsetMinutes(), 180);
    }
    {
        ScopedEnv tz("TZ", "IST-5:30");
        EXPECT_EQ(LocalOffsetMinutes(), 330);
    }
}

TEST(DateTime, ShortNames) {
    struct Case {
        int number;
        std::string_view day, month;
    } cases[] = {{1, "Sun", "Jan"}, {2, "Mon", "Feb"}, {7, "Sat", "Jul"},
                 {12, "", "Dec"},   {0, "", ""},       {13, "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(ShortDayName(c.number), c.day) << c.number;
        EXPECT_EQ(ShortMonthName(c.number), c.month) << c.number;
    }
}

TEST(DateTime, MonthFromShortName) {
    struct Case {
        std::string_view name;
        int month;
    } cases[] = {{"jan", 1}, {"JAN", 1},  {"Feb", 2}, {"mAy", 5}, {"dec", 12},
                 {"ja", 0},  {"janu", 0}, {"", 0},    {"xyz", 0}, {"j\xe1n", 0}};
    // Matching ignores case and needs exactly three letters; the non-ASCII byte gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(MonthFromShortName(c.name), c.month) << c.name;
}
