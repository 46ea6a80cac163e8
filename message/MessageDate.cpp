#include "message/MessageDate.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view s) {
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return true;
}

// The value of a run of digits; -1 when empty, not all digits or too large to
// matter (every range checked below is far smaller).
long ToNumber(std::string_view s) {
    if (s.empty() || !AllDigits(s))
        return -1;
    long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > 1000000)
            return -1;
    }
    return v;
}

// Comments may sit anywhere ("10:00 (b) +0100"); each one goes with its
// brackets, from the first "(" through the first ")" after it. A ")" before
// the next "(" ends the removal. Kept text never holds a bracket, so one pass
// from left to right does what repeated deletion from the start would do.
std::string WithoutComments(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t open = text.find('(', pos);
        std::size_t close = text.find(')', pos);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            break;
        out.append(text.substr(pos, open - pos));
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string_view> SpaceSeparatedTokens(const std::string& s) {
    // Runs of spaces count as one; characters of code 32 and below at either
    // end are dropped, but tabs inside stay part of a token.
    std::size_t begin = 0, end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32)
        --end;
    std::vector<std::string_view> tokens;
    std::string_view rest(s.data() + begin, end - begin);
    while (!rest.empty()) {
        std::size_t sp = rest.find(' ');
        if (sp != 0)
            tokens.push_back(rest.substr(0, sp));
        if (sp == std::string_view::npos)
            break;
        rest.remove_prefix(sp + 1);
    }
    return tokens;
}

bool LooksLikeDate(std::string_view day, std::string_view month, std::string_view year,
                   std::string_view time) {
    if (day.empty() || day.size() > 2 || !AllDigits(day))
        return false;
    if ((year.size() != 2 && year.size() != 4) || !AllDigits(year))
        return false;
    for (char c : time)
        if (!IsDigit(c) && c != ':')
            return false;
    return MonthFromShortName(month) != 0;
}

// Zone offset text "+hhmm"/"-hhmm" for a zone token.
std::string_view ZoneOffset(std::string_view zone) {
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') && AllDigits(zone.substr(1)))
        return zone;
    struct Named {
        std::string_view name, offset;
    };
    static constexpr Named names[] = {
        {"UT", "+0000"},  {"GMT", "+0000"}, {"EDT", "-0400"}, {"EST", "-0500"}, {"CDT", "-0500"},
        {"CST", "-0600"}, {"MDT", "-0600"}, {"MST", "-0700"}, {"PDT", "-0700"}, {"PST", "-0800"},
        {"A", "+0100"},   {"B", "+0200"},   {"C", "+0300"},   {"D", "+0400"},   {"E", "+0500"},
        {"F", "+0600"},   {"G", "+0700"},   {"H", "+0800"},   {"I", "+0900"},   {"K", "+1000"},
        {"L", "+1100"},   {"M", "+1200"},   {"N", "-0100"},   {"O", "-0200"},   {"P", "-0300"},
        {"Q", "-0400"},   {"R", "-0500"},   {"S", "-0600"},   {"T", "-0700"},   {"U", "-0800"},
        {"V", "-0900"},   {"W", "-1000"},   {"X", "-1100"},   {"Y", "-1200"},   {"Z", "-0000"},
    };
    for (const auto& n : names)
        if (n.name == zone)
            return n.offset;
    return "-0000";
}

// Signed minutes east of UTC of an offset text; hours above 12 and minutes
// above 59 count as 0.
int ZoneMinutes(std::string_view offset) {
    int hours = (offset[1] - '0') * 10 + (offset[2] - '0');
    int minutes = (offset[3] - '0') * 10 + (offset[4] - '0');
    if (hours > 12)
        hours = 0;
    if (minutes > 59)
        minutes = 0;
    int total = hours * 60 + minutes;
    return offset[0] == '-' ? -total : total;
}

} // namespace

TDateTime ParseMessageDate(std::string_view text) {
    std::string cleaned = WithoutComments(text);
    std::vector<std::string_view> tokens = SpaceSeparatedTokens(cleaned);

    std::size_t first = 0;
    while (tokens.size() - first >= 5 &&
           !LooksLikeDate(tokens[first], tokens[first + 1], tokens[first + 2], tokens[first + 3]))
        ++first;
    if (tokens.size() < first + 5)
        return 0;
    const std::string_view dayText = tokens[first], monthText = tokens[first + 1],
                           yearText = tokens[first + 2], timeText = tokens[first + 3],
                           zoneText = tokens[first + 4];

    if (timeText.find("::") != std::string_view::npos)
        return 0;
    std::vector<std::string_view> pieces;
    for (std::string_view rest = timeText;;) {
        std::size_t colon = rest.find(':');
        pieces.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (pieces.size() != 2 && pieces.size() != 3)
        return 0;

    long year = ToNumber(yearText);
    if (year >= 50 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 49)
        year += 2000;
    else if (year < 1900)
        return 0;
    const int month = MonthFromShortName(monthText);
    const long day = ToNumber(dayText);
    if (day < 1 || day > 31)
        return 0;
    long hours = ToNumber(pieces[0]);
    if (hours < 0 || hours > 24)
        hours = 12;
    long minutes = ToNumber(pieces[1]);
    if (minutes < 0 || minutes > 59)
        minutes = 0;
    long seconds = pieces.size() == 3 ? ToNumber(pieces[2]) : 0;
    if (seconds < 0 || seconds > 59)
        seconds = 0;

    // 31 February or hour 24 name no moment; callers want a real date or
    // none, never a value near 30 December 1899.
    TDateTime moment = 0;
    if (!TryEncodeDateTime(static_cast<int>(year), month, static_cast<int>(day),
                           static_cast<int>(hours), static_cast<int>(minutes),
                           static_cast<int>(seconds), 0, moment))
        return 0;
    const int shiftMinutes = LocalOffsetMinutes() - ZoneMinutes(ZoneOffset(zoneText));
    return moment + shiftMinutes / 1440.0;
}

std::string FormatMessageDate(TDateTime value) {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    // Bias as UTC minus local time: a zone east of UTC is written with "+",
    // UTC itself as "-0000".
    const int bias = -LocalOffsetMinutes();
    const int absBias = bias < 0 ? -bias : bias;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*s, %02d %.*s %d %02d:%02d:%02d %c%02d%02d",
                  static_cast<int>(ShortDayName(DayOfWeek(value)).size()),
                  ShortDayName(DayOfWeek(value)).data(), day,
                  static_cast<int>(ShortMonthName(month).size()), ShortMonthName(month).data(),
                  year, hour, minute, second, bias < 0 ? '+' : '-', absBias / 60, absBias % 60);
    return buf;
}
