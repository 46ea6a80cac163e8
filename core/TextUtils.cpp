/*
 * Formats byte counts, checks names and addresses typed by the user, makes random names, maps
 * KOI8-R bytes, encodes Base64 and searches strings. Every function but LocaleDecimalSeparator
 * works on its arguments alone; that one keeps a per-thread cache of the last locale name and its
 * separator. SizeToText picks B, KB or MB by thresholds, and OneDecimal rounds twice through
 * DivideHalfEven. Charset conversion is handed to core/CodePage.h.
 */
#include "core/TextUtils.h"

#include "core/CodePage.h"

#include <chrono>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <random>

namespace {

// Rounds numerator / denominator (denominator > 0) to the nearest integer,
// halves to even. Exact on integers, unlike a detour through double.
int64_t DivideHalfEven(int64_t numerator, int64_t denominator) {
    // C++ division truncates toward zero, so a negative remainder is moved into 0..denominator-1
    // and the quotient lowered by one. For example, -7/2 gives q=-3, r=-1, which becomes q=-4,
    // r=1.
    int64_t q = numerator / denominator;
    int64_t r = numerator % denominator;
    if (r < 0) {
        r += denominator;
        --q;
    }
    // Above half rounds up, and exactly half rounds up only from an odd quotient: 5/2 stays 2, 7/2
    // becomes 4, -7/2 stays -4.
    if (2 * r > denominator || (2 * r == denominator && (q & 1) != 0))
        ++q;
    return q;
}

std::u16string Digits(int64_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The quotient is held with four decimals first and only then cut to one, so
// 1048575 bytes is 1023.9990 KB and shows as "1024.0 KB", never "1023.9 KB".
std::u16string OneDecimal(int64_t n, int64_t unit, std::u16string_view separator) {
    int64_t fixed4 = DivideHalfEven(n * 10000, unit);
    int64_t tenths = DivideHalfEven(fixed4, 1000);
    // For example, 1536 bytes with unit 1024 gives fixed4 15000 and tenths 15, so the result is
    // "1" + separator + "5".
    return Digits(tenths / 10) + std::u16string(separator) + Digits(tenths % 10);
}

std::string NumericLocaleName() {
    // The first non-empty variable wins, and an empty value counts as unset.
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return {};
}

bool Contains(std::u16string_view set, char16_t c) {
    return set.find(c) != std::u16string_view::npos;
}

} // namespace

// Read from the environment rather than from setlocale(): the worker thread
// formats sizes too, and the answer must not depend on whether the GUI layer
// has called setlocale yet.
std::u16string LocaleDecimalSeparator() {
    // The cache starts with a name no locale variable normally holds, so the first call looks the
    // separator up even when no variable is set.
    thread_local std::string cachedName = "\x01";
    thread_local std::u16string cached;
    std::string name = NumericLocaleName();
    // The environment is read on every call, so a changed variable is noticed; only the locale
    // lookup is skipped while the name stays the same.
    if (name == cachedName)
        return cached;
    std::u16string separator = u".";
    if (!name.empty() && name != "C" && name != "POSIX") {
        // newlocale gives null for a locale that is not installed, and the separator then stays
        // ".".
        if (locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr)) {
            std::string radix = nl_langinfo_l(RADIXCHAR, loc);
            std::string codeset = nl_langinfo_l(CODESET, loc);
            std::u16string wide;
            // The radix comes in the locale's own codeset and is widened through it; a failed or
            // empty conversion keeps ".".
            if (!radix.empty() && CharsetToWide(radix, codeset, wide) && !wide.empty())
                separator = wide;
            freelocale(loc);
        }
    }
    // A fallback is cached too, so an uninstalled locale is not asked again until the name
    // changes.
    cachedName = name;
    cached = separator;
    return separator;
}

std::u16string SizeToText(int32_t bytes) {
    return SizeToText(bytes, LocaleDecimalSeparator());
}

std::u16string SizeToText(int32_t bytes, std::u16string_view decimalSeparator) {
    constexpr int64_t KB = 1024;
    constexpr int64_t MB = 1024 * 1024;
    // 1048576 bytes and up show in MB, below 1024 as bytes without decimals, and the rest in KB;
    // for example, 1023 is "1023 B" and 1024 is "1.0 KB".
    if (bytes >= MB)
        return OneDecimal(bytes, MB, decimalSeparator) + u" MB";
    if (bytes < KB)
        return Digits(bytes) + u" B";
    return OneDecimal(bytes, KB, decimalSeparator) + u" KB";
}

bool IsValidName(const std::u16string& name) {
    // An empty name fails here as well as an all-space one, because find_first_not_of finds
    // nothing in either.
    if (name.find_first_not_of(u' ') == std::u16string::npos)
        return false;
    for (char16_t c : name)
        if (Contains(u"\"\\/*?:;<>", c))
            return false;
    return true;
}

bool IsValidEMail(const std::u16string& address) {
    // at == 0 rejects an empty local part; only the first "@" is taken, and a second one fails the
    // domain check below.
    size_t at = address.find(u'@');
    if (at == std::u16string::npos || at == 0)
        return false;
    for (char16_t c : address)
        if (Contains(u"\" \\/*?:<>,;", c))
            return false;
    if (address.size() < 5 || address.back() == u'.')
        return false;
    std::u16string_view domain = std::u16string_view(address).substr(at + 1);
    return domain.find(u'.') != std::u16string_view::npos &&
           domain.find(u'@') == std::u16string_view::npos;
}

std::string RandomName() {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Two sources, so that two calls in the same clock tick still differ and
    // a missing entropy device still leaves the clock.
    std::random_device device;
    // The clock count is split into its low and high 32 bits, so both halves feed the seed.
    auto tick = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{device(), device(), static_cast<unsigned>(tick),
                       static_cast<unsigned>(static_cast<uint64_t>(tick) >> 32)};
    std::mt19937 generator(seed);
    // 0..61 indexes the 62 letters and digits of alphabet and never reaches its terminating NUL.
    std::uniform_int_distribution<int> pick(0, 61);
    std::string name(30, ' ');
    for (char& c : name)
        c = alphabet[pick(generator)];
    return name;
}

int32_t CodeUnitSum(const std::u16string& text) {
    // The unsigned sum wraps modulo 2^32 without undefined behaviour and is then reinterpreted as
    // signed.
    uint32_t sum = 0;
    for (char16_t c : text)
        sum += c;
    return static_cast<int32_t>(sum);
}

std::string Koi8ToWin1251(std::string_view bytes) {
    // KOI8-R orders its letters by the Latin transliteration; entry i is the
    // Windows-1251 offset (from 0xC0 for capitals, 0xE0 for small letters) of
    // the KOI8-R letter 0xC0 + i (small) or 0xE0 + i (capital).
    static constexpr unsigned char order[32] = {
        30, 0,  1,  22, 4,  5,  20, 3, 21, 8,  9, 10, 11, 12, 13, 14,
        15, 31, 16, 17, 18, 19, 6,  2, 28, 27, 7, 24, 29, 25, 23, 26,
    };
    // The copy is rewritten byte by byte, so the length never changes.
    std::string out(bytes);
    for (char& ch : out) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 0xC0 && b <= 0xDF)
            ch = static_cast<char>(0xE0 + order[b - 0xC0]);
        else if (b >= 0xE0)
            ch = static_cast<char>(0xC0 + order[b - 0xE0]);
        else if (b == 0xA3)
            ch = static_cast<char>(0xB8);
        else if (b == 0xB3)
            ch = static_cast<char>(0xA8);
    }
    return out;
}

std::u16string DecodeCharset(const std::u16string& text, const std::u16string& charset) {
    std::string name;
    // A code unit outside ASCII becomes "?" in the charset name.
    for (char16_t c : charset)
        name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    // The text is narrowed back to its code-page bytes and decoded again with the declared
    // charset.
    return DeclaredCharsetToWide(WideToAnsi(text), name);
}

std::string Base64Encode(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes yields four characters, so 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    size_t rest = bytes.size() - i;
    // A tail of one byte gives two characters and "==", and a tail of two bytes gives three
    // characters and "="; for example, "M" encodes as "TQ==".
    if (rest > 0) {
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

int PosEx(std::string_view needle, std::string_view text, int start) {
    // Checking the sizes first also keeps text.size() - needle.size() below from wrapping.
    if (needle.empty() || start < 1 || needle.size() > text.size())
        return 0;
    size_t from = static_cast<size_t>(start) - 1;
    // For example, needle "ab" in text "xab" from start 3 gives from 2 > 1 and so 0, while start 2
    // finds the needle and returns 2.
    if (from > text.size() - needle.size())
        return 0;
    size_t found = text.find(needle, from);
    return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}
