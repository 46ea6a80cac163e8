/*
 * Parses an ISO 8601 date, with an optional time, fraction of a second and zone, into a local
 * TDateTime, and returns 0 on any mismatch. Cursor walks the trimmed text one token at a time, and
 * each step either consumes exactly what it expects or fails. The checks in ParseIsoDate therefore
 * follow the order of the text: date, separator, time, zone, end.
 */
#include "message/IsoDate.h"

#include <cstdint>

namespace {

class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}
    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
    bool Take(char c) {
        if (Peek() != c)
            return false;
        ++pos_;
        return true;
    }
    // Exactly `digits` decimal digits.
    bool Number(int digits, int& out) {
        // pos_ never passes the end, because Take and Number advance only after a match, so this
        // subtraction cannot wrap; too few characters left means failure.
        if (s_.size() - pos_ < static_cast<size_t>(digits))
            return false;
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = s_[pos_ + static_cast<size_t>(i)];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        pos_ += static_cast<size_t>(digits);
        out = value;
        return true;
    }
    // Digits of a fraction of a second: the first three count, any number is read.
    int Millis() {
        int ms = 0, seen = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            if (seen < 3)
                ms = ms * 10 + (Peek() - '0');
            ++seen;
            ++pos_;
        }
        for (; seen < 3; ++seen)
            ms *= 10;
        return ms;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

std::string_view TrimSpace(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

TDateTime ParseIsoDate(std::string_view text) {
    Cursor c(TrimSpace(text));
    int year = 0, month = 0, day = 0;
    if (!c.Number(4, year) || !c.Take('-') || !c.Number(2, month) || !c.Take('-') ||
        !c.Number(2, day))
        return 0;
    TDateTime date = 0;
    // Year 0000 is refused here, before TryEncodeDate judges the month and day.
    if (year < 1 || !TryEncodeDate(year, month, day, date))
        return 0;
    if (c.AtEnd())
        return date;

    // The time may follow "T", "t" or a single space, as in "2024-03-05 10:20".
    if (!c.Take('T') && !c.Take('t') && !c.Take(' '))
        return 0;
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!c.Number(2, hour) || !c.Take(':') || !c.Number(2, minute))
        return 0;
    if (c.Take(':')) {
        if (!c.Number(2, second))
            return 0;
        if (c.Take('.') || c.Take(','))
            ms = c.Millis();
    }
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, ms, time))
        return 0;
    const TDateTime moment = date + time;
    if (c.AtEnd())
        return moment;

    int zoneMinutes = 0;
    if (c.Take('Z') || c.Take('z')) {
        zoneMinutes = 0;
    } else {
        const char sign = c.Peek();
        if (!c.Take('+') && !c.Take('-'))
            return 0;
        int zoneHours = 0, zoneMins = 0;
        if (!c.Number(2, zoneHours))
            return 0;
        if (c.Take(':')) {
            if (!c.Number(2, zoneMins))
                return 0;
        } else if (!c.AtEnd() && !c.Number(2, zoneMins)) {
            return 0;
        }
        if (zoneHours > 23 || zoneMins > 59)
            return 0;
        // "-05:30" gives (5 * 60 + 30) * -1 = -330.
        zoneMinutes = (zoneHours * 60 + zoneMins) * (sign == '-' ? -1 : 1);
    }
    if (!c.AtEnd())
        return 0;
    // The moment in UTC, then in the local zone as it was at that moment.
    const std::int64_t epochSeconds =
        DateTimeToUnix(date) + hour * 3600 + minute * 60 + second - std::int64_t{zoneMinutes} * 60;
    // For "2024-03-05T10:20:30+03:00", zoneMinutes is 180, so epochSeconds is 10:20:30 minus 10800
    // seconds, 07:20:30 UTC on that day; t is that instant.
    const auto t = static_cast<std::time_t>(epochSeconds);
    // Milliseconds stay out of epochSeconds and are added here as a fraction of a day, so 500 ms
    // adds 500 / 86400000 = 1/172800.
    return UnixToDateTime(epochSeconds) + LocalOffsetMinutes(t) / (24.0 * 60.0) +
           ms / (SecsPerDay * 1000.0);
}
