#include "online/DateText.h"

#include "core/CodePage.h"

#include <cstdlib>
#include <ctime>
#include <locale.h>

namespace {

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Loading a locale costs far more than formatting one date, and a check
// formats one per message: each thread keeps the last one it loaded for as
// long as the environment names the same locale.
class TimeLocale {
public:
    ~TimeLocale() { Free(); }
    locale_t Get() {
        std::string key =
            EnvOrEmpty("LC_ALL") + '\n' + EnvOrEmpty("LC_TIME") + '\n' + EnvOrEmpty("LANG");
        if (loc_ && key == key_)
            return loc_;
        Free();
        loc_ = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (!loc_)
            loc_ = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
        key_ = std::move(key);
        return loc_;
    }

private:
    void Free() {
        if (loc_)
            freelocale(loc_);
        loc_ = static_cast<locale_t>(0);
    }
    locale_t loc_ = static_cast<locale_t>(0);
    std::string key_;
};

std::string Format(const char* format, const std::tm& tm) {
    thread_local TimeLocale timeLocale;
    locale_t loc = timeLocale.Get();
    char buf[256];
    size_t n = loc ? strftime_l(buf, sizeof buf, format, &tm, loc) : 0;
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
