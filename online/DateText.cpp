#include "online/DateText.h"

#include "core/CodePage.h"

#include <ctime>
#include <locale.h>

namespace {

std::string Format(const char* format, const std::tm& tm) {
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!loc)
        loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    char buf[256];
    size_t n = loc ? strftime_l(buf, sizeof buf, format, &tm, loc) : 0;
    if (loc)
        freelocale(loc);
    return std::string(buf, n);
}

} // namespace

std::u16string DateTimeToText(TDateTime value) {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_wday = DayOfWeek(value) - 1;
    tm.tm_isdst = -1;
    const bool midnight = hour == 0 && minute == 0 && second == 0 && msec == 0;
    // strftime_l gives the locale's own charset (UTF-8 in every modern locale).
    return Utf8ToWide(Format(midnight ? "%x" : "%x %X", tm));
}
