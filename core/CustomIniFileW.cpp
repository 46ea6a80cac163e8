/*
 * Builds every typed read and write of the INI base class on the two string primitives that
 * subclasses supply, and defines the locale-independent text forms those values take in the file.
 * Each ReadX fetches the raw value through ReadString with an empty default, parses it with the
 * matching TryIniTextToX, and returns its own default when the text is empty or does not parse.
 * Each WriteX formats the value and hands the text to WriteString. The class keeps no state beyond
 * the file name, so any order of calls the subclass accepts works here too.
 */
#include "core/CustomIniFileW.h"

#include "core/CodePage.h"
#include "core/IniText.h"

#include <charconv>
#include <cstdio>
#include <iterator>

TCustomIniFileW::TCustomIniFileW(std::u16string fileName) : fileName_(std::move(fileName)) {}

TCustomIniFileW::~TCustomIniFileW() = default;

namespace {

// Gives the value of one hex digit in either case, or -1, which both the integer parser and
// ReadBinaryStream treat as the end of valid input.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Widens one byte per character. Every caller passes ASCII from snprintf, to_chars or to_string,
// so no code page is involved.
std::u16string Ascii(const char* s) {
    std::u16string r;
    for (; *s; ++s)
        r.push_back(static_cast<unsigned char>(*s));
    return r;
}

// Reads an unsigned decimal number of 1 to maxDigits digits at pos.
bool ReadNumber(std::u16string_view s, std::size_t& pos, int maxDigits, int& out) {
    // maxDigits limits the digits taken, not the field: for the year "20261" it reads 2026 and
    // leaves "1" for the next Expect to reject. The limit also keeps out too small to overflow.
    std::size_t start = pos;
    out = 0;
    while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9' &&
           pos - start < static_cast<std::size_t>(maxDigits))
        out = out * 10 + (s[pos++] - u'0');
    return pos > start;
}

bool Expect(std::u16string_view s, std::size_t& pos, char16_t c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

std::u16string_view TrimSpaces(std::u16string_view s) {
    while (!s.empty() && s.front() == u' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ')
        s.remove_suffix(1);
    return s;
}

bool ParseDate(std::u16string_view s, std::size_t& pos, TDateTime& out) {
    // Fewer digits are accepted ("2026-3-9"). Range checks, such as rejecting 2026-02-30, are left
    // to TryEncodeDate.
    int y, m, d;
    return ReadNumber(s, pos, 4, y) && Expect(s, pos, u'-') && ReadNumber(s, pos, 2, m) &&
           Expect(s, pos, u'-') && ReadNumber(s, pos, 2, d) && TryEncodeDate(y, m, d, out);
}

// hh:nn, hh:nn:ss or hh:nn:ss.zzz
bool ParseTime(std::u16string_view s, std::size_t& pos, TDateTime& out) {
    // Seconds and milliseconds default to 0, so "07:05" reads as 07:05:00.000. A "." must be
    // followed by at least one digit.
    int h, n, sec = 0, ms = 0;
    if (!ReadNumber(s, pos, 2, h) || !Expect(s, pos, u':') || !ReadNumber(s, pos, 2, n))
        return false;
    if (Expect(s, pos, u':')) {
        if (!ReadNumber(s, pos, 2, sec))
            return false;
        if (Expect(s, pos, u'.') && !ReadNumber(s, pos, 3, ms))
            return false;
    }
    return TryEncodeTime(h, n, sec, ms, out);
}

} // namespace

bool TryIniTextToInt32(std::u16string_view s, int32_t& value) {
    std::size_t i = 0, n = s.size();
    while (i < n && s[i] == u' ')
        ++i;
    bool negative = false;
    // The sign comes before any hex prefix: "-$10" is accepted, "$-10" is not.
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    bool hex = false;
    // "$" and a bare "x" or "X" are tested before "0x", so "x1F" reads as 31, just as "0x1F" does.
    if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Nothing left after the spaces, sign and prefix ("", "-", "$") is not a number.
    if (i == n)
        return false;
    uint64_t acc = 0;
    for (; i < n; ++i) {
        if (hex) {
            int d = HexDigit(s[i]);
            if (d < 0)
                return false;
            acc = acc * 16 + static_cast<uint64_t>(d);
            // At most eight significant hex digits fit. A ninth pushes acc past 32 bits and fails,
            // which also stops long input from overflowing the accumulator.
            if (acc > 0xFFFFFFFFull)
                return false;
        } else {
            if (s[i] < u'0' || s[i] > u'9')
                return false;
            acc = acc * 10 + static_cast<uint64_t>(s[i] - u'0');
            // 2147483648 passes here only so that "-2147483648" can be read; the check below
            // rejects it without a minus. The bound also stops long digit strings from overflowing
            // acc.
            if (acc > 2147483648ull)
                return false;
        }
    }
    if (!hex && !negative && acc > 2147483647ull)
        return false;
    // Hex values from 80000000 up are the 32-bit two's complement.
    uint32_t bits = static_cast<uint32_t>(acc);
    // Negation is done on the unsigned bits, so "-2147483648" gives INT32_MIN with no signed
    // overflow, and "$FFFFFFFF" gives -1.
    if (negative)
        bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}

std::u16string IniDateToText(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return Ascii(buf);
}

std::u16string IniTimeToText(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    char buf[32];
    // Milliseconds are not written, so a time read back from this text always has whole seconds.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
    return Ascii(buf);
}

std::u16string IniDateTimeToText(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    // Midnight means all four parts are zero. A value at 00:00:00.400 is therefore still written
    // with the time "00:00:00".
    if (h == 0 && n == 0 && s == 0 && ms == 0)
        return IniDateToText(value);
    return IniDateToText(value) + u" " + IniTimeToText(value);
}

std::u16string IniFloatToText(double value) {
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same double, always
    // with "." (0.1 gives "0.1"). It writes no terminator, hence the 0 stored at r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    *r.ptr = 0;
    return Ascii(buf);
}

bool TryIniTextToDate(std::u16string_view text, TDateTime& value) {
    text = TrimSpaces(text);
    std::size_t pos = 0;
    TDateTime d;
    // The whole trimmed text must be consumed, so "2026-03-09x" fails.
    if (!ParseDate(text, pos, d) || pos != text.size())
        return false;
    value = d;
    return true;
}

bool TryIniTextToTime(std::u16string_view text, TDateTime& value) {
    text = TrimSpaces(text);
    std::size_t pos = 0;
    TDateTime t;
    if (!ParseTime(text, pos, t) || pos != text.size())
        return false;
    value = t;
    return true;
}

bool TryIniTextToDateTime(std::u16string_view text, TDateTime& value) {
    text = TrimSpaces(text);
    std::size_t pos = 0;
    TDateTime d, t = 0;
    if (!ParseDate(text, pos, d))
        return false;
    if (pos < text.size()) {
        // At least one space must separate date and time, and more are skipped. A date alone
        // leaves t at 0.
        if (!Expect(text, pos, u' '))
            return false;
        while (pos < text.size() && text[pos] == u' ')
            ++pos;
        if (!ParseTime(text, pos, t))
            return false;
    }
    if (pos != text.size())
        return false;
    // For a date before 30 December 1899 the time is subtracted, as in TryEncodeDateTime, because
    // decoding reads the fraction as an absolute value.
    value = d >= 0 ? d + t : d - t;
    return true;
}

bool TryIniTextToFloat(std::u16string_view text, double& value) {
    text = TrimSpaces(text);
    std::string ascii;
    for (char16_t c : text) {
        // Characters above 127 are rejected before narrowing, so none can be cut down to an ASCII
        // digit.
        if (c > 127)
            return false;
        ascii.push_back(static_cast<char>(c));
    }
    if (ascii.empty() || ascii[0] == '+')
        return false;
    double v;
    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // Trailing characters fail, and so does a value outside the range of double, such as "1e999".
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size())
        return false;
    value = v;
    return true;
}

int32_t TCustomIniFileW::ReadInteger(const std::u16string& section, const std::u16string& key,
                                     int32_t def) {
    // A missing key reads as empty text, which TryIniTextToInt32 rejects, so def is returned.
    std::u16string text = ReadString(section, key, u"");
    // Rewrites a leading "0x" to "$": "0x1F" becomes "$1F", which reads as 31.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text.replace(0, 2, u"$");
    int32_t value;
    return TryIniTextToInt32(text, value) ? value : def;
}

void TCustomIniFileW::WriteInteger(const std::u16string& section, const std::u16string& key,
                                   int32_t value) {
    WriteString(section, key, Ascii(std::to_string(value).c_str()));
}

bool TCustomIniFileW::ReadBool(const std::u16string& section, const std::u16string& key, bool def) {
    // Any non-zero integer is true ("2" included). Text that is not an integer, such as "true",
    // gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TCustomIniFileW::WriteBool(const std::u16string& section, const std::u16string& key,
                                bool value) {
    WriteString(section, key, value ? u"1" : u"0");
}

int32_t TCustomIniFileW::ReadBinaryStream(const std::u16string& section, const std::u16string& key,
                                          std::ostream& stream) {
    std::u16string text = ReadString(section, key, u"");
    if (text.empty())
        return 0;
    std::string bytes;
    // Takes hex pairs until the first pair containing a non-hex character. An odd last character
    // is dropped, so "0A1" yields the single byte 0x0A.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<int32_t>(bytes.size());
}

void TCustomIniFileW::WriteBinaryStream(const std::u16string& section, const std::u16string& key,
                                        std::istream& stream) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text;
    // Reads to the end of the stream. The byte 0x0A becomes "0A", and an empty stream writes an
    // empty value.
    for (auto it = std::istreambuf_iterator<char>(stream); it != std::istreambuf_iterator<char>();
         ++it) {
        auto b = static_cast<unsigned char>(*it);
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    WriteString(section, key, text);
}

TDateTime TCustomIniFileW::ReadDate(const std::u16string& section, const std::u16string& key,
                                    TDateTime def) {
    TDateTime v;
    std::u16string text = ReadString(section, key, u"");
    // The empty check skips parsing for a missing key; the result is def either way.
    return !text.empty() && TryIniTextToDate(text, v) ? v : def;
}

TDateTime TCustomIniFileW::ReadDateTime(const std::u16string& section, const std::u16string& key,
                                        TDateTime def) {
    TDateTime v;
    std::u16string text = ReadString(section, key, u"");
    return !text.empty() && TryIniTextToDateTime(text, v) ? v : def;
}

double TCustomIniFileW::ReadFloat(const std::u16string& section, const std::u16string& key,
                                  double def) {
    double v;
    std::u16string text = ReadString(section, key, u"");
    return !text.empty() && TryIniTextToFloat(text, v) ? v : def;
}

TDateTime TCustomIniFileW::ReadTime(const std::u16string& section, const std::u16string& key,
                                    TDateTime def) {
    TDateTime v;
    std::u16string text = ReadString(section, key, u"");
    return !text.empty() && TryIniTextToTime(text, v) ? v : def;
}

void TCustomIniFileW::WriteDate(const std::u16string& section, const std::u16string& key,
                                TDateTime value) {
    WriteString(section, key, IniDateToText(value));
}

void TCustomIniFileW::WriteDateTime(const std::u16string& section, const std::u16string& key,
                                    TDateTime value) {
    WriteString(section, key, IniDateTimeToText(value));
}

void TCustomIniFileW::WriteFloat(const std::u16string& section, const std::u16string& key,
                                 double value) {
    WriteString(section, key, IniFloatToText(value));
}

void TCustomIniFileW::WriteTime(const std::u16string& section, const std::u16string& key,
                                TDateTime value) {
    WriteString(section, key, IniTimeToText(value));
}

bool TCustomIniFileW::SectionExists(const std::u16string& section) {
    std::vector<std::u16string> names;
    // The names come from the subclass's ReadSection, so a section exists only if it has at least
    // one line.
    ReadSection(section, names);
    return !names.empty();
}
