/*
 * Checks ParseMessageDate and FormatMessageDate against fixed date strings, each run under a
 * chosen TZ value. Parsed results are local times of the current TZ. They are compared, within
 * half a second, with the wall-clock moment that At builds from calendar fields. A result of
 * exactly 0 means no date was read. The last test formats and then parses in the same zone, and
 * expects the starting moment back.
 */
#include "message/MessageDate.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calendar fields of an expected moment; a year of 0 marks the no-date case, as NoDate does.
struct Moment {
    int y, mo, d, h, mi, s;
};

// Encodes the fields as a TDateTime with no zone shift. A failed encoding is reported through
// EXPECT_TRUE without stopping the calling test.
TDateTime At(const Moment& m) {
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(m.y, m.mo, m.d, m.h, m.mi, m.s, 0, v));
    return v;
}

constexpr Moment NoDate{0, 0, 0, 0, 0, 0};
// TDateTime counts days, so half a second is 0.5 / 86400 of a day. Every near-comparison allows
// this much either way.
constexpr double HalfSecond = 0.5 / 86400.0;

} // namespace

// TZ values are POSIX strings, in which "UTC-3" lies three hours east of UTC. Traced through the
// first rows: 10:30 +0300 is 07:30 UTC, which reads as 10:30 under UTC-3, 08:30 under UTC-1 and
// 07:30 under UTC. Across the time rows, a missing or overflowing hour gives 12, and an
// out-of-range minute or second gives 0.
TEST(MessageDate, ParsesIntoLocalTime) {
    // Year values under 100 are windowed: below 50 go to the 2000s and from 50 to the 1900s, so 49
    // and 0049 give 2049 and 50 gives 1950. Other years before 1900, such as 0100, 208 and 1899,
    // give no date.
    struct Case {
        const char* tz;
        std::string text;
        Moment expected; // NoDate: the result is 0
    } cases[] = {
        {"UTC-3", "Tue, 15 Jan 2008 10:30:00 +0300", {2008, 1, 15, 10, 30, 0}},
        {"UTC-1", "Tue, 15 Jan 2008 10:30:00 +0300", {2008, 1, 15, 8, 30, 0}},
        {"UTC", "Tue, 15 Jan 2008 10:30:00 +0300", {2008, 1, 15, 7, 30, 0}},
        {"UTC+5", "Tue, 15 Jan 2008 02:30:00 +0000", {2008, 1, 14, 21, 30, 0}},
        {"IST-5:30", "Tue, 15 Jan 2008 10:30:00 +0530", {2008, 1, 15, 10, 30, 0}},
        {"UTC", "Tue, 15 Jan 2008 10:30:00 +0530", {2008, 1, 15, 5, 0, 0}},
        {"UTC", "Tue, 15 Jan 2008 10:30:00 -0130", {2008, 1, 15, 12, 0, 0}},
        {"UTC", "31 Dec 2008 23:30 -0100", {2009, 1, 1, 0, 30, 0}},
        // Zone hours above 12 count as 0, zone minutes above 59 as 0.
        {"UTC", "Tue, 15 Jan 2008 10:30:00 +1300", {2008, 1, 15, 10, 30, 0}},
        {"UTC", "Tue, 15 Jan 2008 10:30:00 +1330", {2008, 1, 15, 10, 0, 0}},
        {"UTC", "Tue, 15 Jan 2008 10:30:00 +0160", {2008, 1, 15, 9, 30, 0}},
        // Comments, spaces and text around the date.
        {"UTC-3", "Tue, 15 Jan 2008 10:30:00 +0300 (MSK)", {2008, 1, 15, 10, 30, 0}},
        {"UTC", "1 Jan 2008 (a) 10:00 (b) +0100", {2008, 1, 1, 9, 0, 0}},
        {"UTC", "(Tue) 1 Jan 2008 (x (y) 10:00 +0000", {2008, 1, 1, 10, 0, 0}},
        {"UTC", ") 1 Jan 2008 10:00 (x) +0000", {2008, 1, 1, 10, 0, 0}},
        {"UTC", "1 Jan 2008 10:00 +0000 (unclosed", {2008, 1, 1, 10, 0, 0}},
        {"UTC", "  \t 1   Jan    2008 10:00  +0000 \r\n", {2008, 1, 1, 10, 0, 0}},
        {"UTC",
         "from mx.example.org by mail.example.net; Tue, 15 Jan 2008 10:30:00 +0000",
         {2008, 1, 15, 10, 30, 0}},
        {"UTC", "15 Jan 2008 10:30 +0000 and more words", {2008, 1, 15, 10, 30, 0}},
        {"UTC", "15 JAN 2008 10:30 +0000", {2008, 1, 15, 10, 30, 0}},
        {"UTC", "15 jan 2008 10:30:00 est", {2008, 1, 15, 10, 30, 0}},
        {"UTC", "15\tJan 2008 10:30 +0000", NoDate},
        // Years.
        {"UTC", "15 Jan 08 10:30 GMT", {2008, 1, 15, 10, 30, 0}},
        {"UTC-3", "15 Jan 08 10:30 GMT", {2008, 1, 15, 13, 30, 0}},
        {"UTC", "15 Jan 49 10:30 GMT", {2049, 1, 15, 10, 30, 0}},
        {"UTC", "15 Jan 50 10:30 GMT", {1950, 1, 15, 10, 30, 0}},
        {"UTC", "15 Jan 99 10:30 GMT", {1999, 1, 15, 10, 30, 0}},
        {"UTC", "15 Jan 00 10:30 GMT", {2000, 1, 15, 10, 30, 0}},
        {"UTC", "15 Jan 0049 10:30 GMT", {2049, 1, 15, 10, 30, 0}},
        {"UTC", "15 Jan 1900 10:30 GMT", {1900, 1, 15, 10, 30, 0}},
        {"UTC", "15 Jan 1899 10:30 GMT", NoDate},
        {"UTC", "15 Jan 0100 10:30 GMT", NoDate},
        {"UTC", "15 Jan 208 10:30 GMT", NoDate},
        // Times.
        {"UTC", "Tue, 15 Jan 2008 10::00 +0300", NoDate},
        {"UTC-3", "Tue, 15 Jan 2008 10:61:00 +0300", {2008, 1, 15, 10, 0, 0}},
        {"UTC", "15 Jan 2008 10:30:61 +0000", {2008, 1, 15, 10, 30, 0}},
        {"UTC", "15 Jan 2008 25:30 +0000", {2008, 1, 15, 12, 30, 0}},
        {"UTC", "15 Jan 2008 :30 +0000", {2008, 1, 15, 12, 30, 0}},
        {"UTC", "15 Jan 2008 10: +0000", {2008, 1, 15, 10, 0, 0}},
        {"UTC", "15 Jan 2008 99999999999999999999:30 +0000", {2008, 1, 15, 12, 30, 0}},
        {"UTC", "15 Jan 2008 1030 +0000", NoDate},
        {"UTC", "15 Jan 2008 10:30:00:00 +0000", NoDate},
        // Not a date of this form, or not a real moment.
        {"UTC", "Tue, 15 Jan 2008 10:30:00", NoDate},
        {"UTC", "2008-01-15T10:30:00Z", NoDate},
        {"UTC", "", NoDate},
        {"UTC", "   ", NoDate},
        {"UTC", "(just a comment)", NoDate},
        {"UTC", "0 Jan 2008 10:30 +0000", NoDate},
        {"UTC", "32 Jan 2008 10:30 +0000", NoDate},
        {"UTC", "123 Jan 2008 10:30 +0000", NoDate},
        {"UTC", "15 Jnu 2008 10:30 +0000", NoDate},
        {"UTC", "31 Feb 2008 10:30 +0000", NoDate},
        {"UTC", "15 Jan 2008 24:00 +0000", NoDate},
    };
    // TZ is set before each parse because the parser converts into the local time of the current
    // TZ.
    for (const auto& c : cases) {
        ScopedEnv tz("TZ", c.tz);
        const TDateTime got = ParseMessageDate(c.text);
        // A zero year selects the no-date check, which needs exactly 0.0 rather than a near match.
        if (c.expected.y == 0)
            EXPECT_EQ(got, 0.0) << c.tz << " | " << c.text;
        else
            EXPECT_NEAR(got, At(c.expected), HalfSecond) << c.tz << " | " << c.text;
    }
}

// Only a sign followed by exactly four digits counts as a numeric zone, so +12, +12000, +12a0 and
// an unsigned 0300 all count as 0. Lowercase names such as gmt and pst, and unlisted names such as
// MSK, also count as 0.
TEST(MessageDate, ZoneNames) {
    struct Case {
        std::string zone;
        int minutesEast;
    } cases[] = {
        {"UT", 0},       {"GMT", 0},    {"EDT", -240}, {"EST", -300}, {"CDT", -300}, {"CST", -360},
        {"MDT", -360},   {"MST", -420}, {"PDT", -420}, {"PST", -480}, {"A", 60},     {"B", 120},
        {"E", 300},      {"I", 540},    {"K", 600},    {"L", 660},    {"M", 720},    {"N", -60},
        {"O", -120},     {"R", -300},   {"X", -660},   {"Y", -720},   {"Z", 0},      {"J", 0},
        {"gmt", 0},      {"pst", 0},    {"MSK", 0},    {"+0000", 0},  {"-0000", 0},  {"+1200", 720},
        {"-1200", -720}, {"+12", 0},    {"+12000", 0}, {"+12a0", 0},  {"0300", 0},
    };
    // Under UTC, local time equals UTC, so each expected value is the raw UTC moment.
    ScopedEnv tz("TZ", "UTC");
    const TDateTime noon = At({2008, 1, 15, 12, 0, 0});
    // Parsed value is noon minus the eastward offset in days. Example: EST is -300 minutes, so the
    // result is noon + 300/1440 of a day, which is 17:00.
    for (const auto& c : cases)
        EXPECT_NEAR(ParseMessageDate("15 Jan 2008 12:00:00 " + c.zone),
                    noon - c.minutesEast / 1440.0, HalfSecond)
            << c.zone;
}

TEST(MessageDate, UsesTheOffsetInEffectNowForEverySeason) {
    // Central European time: winter +0100, summer +0200. Both dates shift by
    // the same, current, offset.
    ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Minutes turned into days (60 minutes is 60/1440 of a day) and added alike to the winter and
    // the summer date.
    const double now = LocalOffsetMinutes() / 1440.0;
    EXPECT_NEAR(ParseMessageDate("15 Jan 2008 12:00 +0000"), At({2008, 1, 15, 12, 0, 0}) + now,
                HalfSecond);
    EXPECT_NEAR(ParseMessageDate("15 Jul 2008 12:00 +0000"), At({2008, 7, 15, 12, 0, 0}) + now,
                HalfSecond);
}

// Written dates use an English weekday and month, two-digit day and time fields, and the local
// offset as a sign plus four digits. Under UTC the sign is '-', giving -0000. UTC+5, which lies
// west of UTC, gives -0500.
TEST(MessageDate, Formats) {
    struct Case {
        const char* tz;
        Moment at;
        std::string expected;
    } cases[] = {
        {"UTC-3", {2008, 1, 15, 10, 30, 0}, "Tue, 15 Jan 2008 10:30:00 +0300"},
        {"UTC", {2008, 1, 15, 10, 30, 0}, "Tue, 15 Jan 2008 10:30:00 -0000"},
        {"UTC+5", {2008, 1, 15, 10, 30, 0}, "Tue, 15 Jan 2008 10:30:00 -0500"},
        {"IST-5:30", {2008, 1, 15, 10, 30, 0}, "Tue, 15 Jan 2008 10:30:00 +0530"},
        {"NST+3:30", {2008, 1, 15, 10, 30, 0}, "Tue, 15 Jan 2008 10:30:00 -0330"},
        {"UTC-12", {2008, 1, 15, 10, 30, 0}, "Tue, 15 Jan 2008 10:30:00 +1200"},
        {"UTC", {2008, 1, 13, 0, 0, 0}, "Sun, 13 Jan 2008 00:00:00 -0000"},
        {"UTC", {2026, 12, 5, 9, 5, 7}, "Sat, 05 Dec 2026 09:05:07 -0000"},
        {"UTC", {1950, 6, 1, 23, 59, 59}, "Thu, 01 Jun 1950 23:59:59 -0000"},
    };
    for (const auto& c : cases) {
        ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(FormatMessageDate(At(c.at)), c.expected) << c.tz;
    }
}

// Covers whole-hour and half-hour offsets on both sides of UTC, a leap day and the last second of
// a year; each is formatted and parsed back under the same TZ.
TEST(MessageDate, WrittenDateReadsBackOnTheSameMachine) {
    const char* zones[] = {"UTC", "UTC-3", "UTC+5", "IST-5:30", "NST+3:30"};
    const Moment moments[] = {
        {2008, 1, 15, 10, 30, 0}, {2024, 2, 29, 0, 0, 1}, {1999, 12, 31, 23, 59, 59}};
    for (const char* zone : zones) {
        ScopedEnv tz("TZ", zone);
        for (const auto& m : moments) {
            const std::string text = FormatMessageDate(At(m));
            EXPECT_NEAR(ParseMessageDate(text), At(m), HalfSecond) << zone << " | " << text;
        }
    }
}
