/*
 * Converts between calendar parts and TDateTime, a double that counts days from 30 December 1899
 * with the time of day as the fraction. Encoding counts days relative to 1970-01-01 and then
 * shifts by UnixDateDelta. Every decoder first calls Split to get whole days and milliseconds of
 * the day, so dates before the epoch day read their time as an absolute fraction. The file also
 * provides English short names, Unix-second conversion, and the local clock and UTC offset.
 */
#include "core/DateTime.h"

#include <chrono>
#include <cmath>

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

namespace {

// Days from 1 January of year 1 (proleptic Gregorian) to the given date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Howard Hinnant's algorithm, relative to 1970-01-01.
    y -= m <= 2;
    // The result counts from 1970-01-01, which gives 0. Years start in March so the leap day falls
    // at the end of a year, and era rounds down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Inverse of DaysFromCivil. Adding 719468 moves day 0 from 1970-01-01 to 0000-03-01, so each
    // 400-year era starts on a March.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Whole days and milliseconds of the day of a value; negative values keep
// their time as the absolute fraction, as the format has always done.
void Split(TDateTime value, std::int64_t& days, std::int64_t& msOfDay) {
    // Truncates toward zero and takes the absolute fraction: -1.25 gives days -1 and 6 hours.
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    days = static_cast<std::int64_t>(whole);
    msOfDay = static_cast<std::int64_t>(std::llround(frac * SecsPerDay * 1000.0));
    // Rounding can reach a whole day; the carry moves the day away from zero.
    if (msOfDay >= 86400000) {
        msOfDay -= 86400000;
        days += value < 0 ? -1 : 1;
    }
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // 1970-01-01 gives 0 + 25569 = 25569.
    out = static_cast<double>(DaysFromCivil(year, month, day)) + UnixDateDelta;
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // 12:00 gives 43200000 / 86400000 = 0.5.
    out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / (SecsPerDay * 1000.0);
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out) {
    TDateTime d, t;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t))
        return false;
    // 1899-12-29 (-1) at 06:00 gives -1.25, which Split reads back as day -1 and 0.25.
    out = d >= 0 ? d + t : d - t;
    return true;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    std::int64_t days, ms;
    Split(value, days, ms);
    // Split counts days from 1899-12-30; subtracting 25569 moves them to the 1970 base of
    // CivilFromDays.
    CivilFromDays(days - static_cast<std::int64_t>(UnixDateDelta), year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    std::int64_t days, ms;
    Split(value, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
    std::int64_t days, ms;
    Split(value, days, ms);
    // 30 December 1899 was a Saturday.
    std::int64_t r = (days + 6) % 7;
    // Day 0 gives 6, then 7 (Saturday), and day 1 gives 1 (Sunday). The fix-up handles negative
    // remainders: day -8 gives -2, then 5 (Thursday).
    if (r < 0)
        r += 7;
    return static_cast<int>(r) + 1;
}

namespace {
constexpr std::string_view DayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char AsciiLower(char c) {
    // Folds ASCII letters only, so the locale does not affect matching: "mAr" gives 3.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
} // namespace

std::string_view ShortDayName(int dayOfWeek) {
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? DayNames[dayOfWeek - 1] : std::string_view();
}

std::string_view ShortMonthName(int month) {
    return month >= 1 && month <= 12 ? MonthNames[month - 1] : std::string_view();
}

int MonthFromShortName(std::string_view name) {
    if (name.size() != 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (std::size_t i = 0; i < 3 && same; ++i)
            same = AsciiLower(name[i]) == AsciiLower(MonthNames[m][i]);
        if (same)
            return m + 1;
    }
    return 0;
}

TDateTime UnixToDateTime(std::int64_t seconds) {
    // 86400 seconds gives 1 + 25569 = 25570.
    return static_cast<double>(seconds) / SecsPerDay + UnixDateDelta;
}

std::int64_t DateTimeToUnix(TDateTime value) {
    // Rounds to the nearest second.
    return std::llround((value - UnixDateDelta) * SecsPerDay);
}

int LocalOffsetMinutes(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is in seconds east of UTC: 3600 gives 60, and zones west of UTC give negative
    // values.
    return static_cast<int>(local.tm_gmtoff / 60);
}

int LocalOffsetMinutes() {
    return LocalOffsetMinutes(std::time(nullptr));
}

TDateTime Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // Milliseconds within the current second, added to the local calendar time below.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    // If encoding fails, for example for a year past 9999, 0 ("no date") is returned.
    TDateTime out = 0;
    TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(ms), out);
    return out;
}
