#include "core/PasswordCode.h"

#include "core/CodePage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex2(std::string& out, uint8_t v) {
    out.push_back(kHexDigits[v >> 4]);
    out.push_back(kHexDigits[v & 0x0F]);
}

std::optional<uint8_t> HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return static_cast<uint8_t>(c - u'0');
    if (c >= u'A' && c <= u'F')
        return static_cast<uint8_t>(c - u'A' + 10);
    if (c >= u'a' && c <= u'f')
        return static_cast<uint8_t>(c - u'a' + 10);
    return std::nullopt;
}

std::optional<uint8_t> PairValue(char16_t high, char16_t low) {
    auto h = HexDigitValue(high);
    auto l = HexDigitValue(low);
    if (!h || !l)
        return std::nullopt;
    return static_cast<uint8_t>(*h << 4 | *l);
}

// The sum of (c[k] + k) over every k, modulo 256; the sum over every k other
// than j is this minus (c[j] + j), so each step below costs the same.
uint8_t TotalOf(const std::vector<uint8_t>& c) {
    uint8_t total = 0;
    for (size_t k = 0; k < c.size(); ++k)
        total = static_cast<uint8_t>(total + c[k] + k);
    return total;
}

// For j = 0 up: c[j] += the sum over every other k of (c[k] + k), current values.
void AddOthers(std::vector<uint8_t>& c) {
    uint8_t total = TotalOf(c);
    for (size_t j = 0; j < c.size(); ++j) {
        const uint8_t others = static_cast<uint8_t>(total - c[j] - j);
        total = static_cast<uint8_t>(total + others); // c[j] grows by `others`
        c[j] = static_cast<uint8_t>(c[j] + others);
    }
}

// The inverse, from the last entry down.
void SubtractOthers(std::vector<uint8_t>& d) {
    uint8_t total = TotalOf(d);
    for (size_t i = d.size(); i-- > 0;) {
        const uint8_t others = static_cast<uint8_t>(total - d[i] - i);
        total = static_cast<uint8_t>(total - others);
        d[i] = static_cast<uint8_t>(d[i] - others);
    }
}

} // namespace

std::u16string EncodePassword(const std::u16string& password) {
    const std::string bytes = WideToAnsi(password);
    if (bytes.empty())
        return {};

    std::string a; // the bytes in reverse order, as hexadecimal text
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
        AppendHex2(a, static_cast<uint8_t>(*it));

    std::string s; // neighbour sums of A's character codes, then A's last code alone
    for (size_t i = 0; i + 1 < a.size(); ++i)
        AppendHex2(s, static_cast<uint8_t>(a[i] + a[i + 1]));
    AppendHex2(s, static_cast<uint8_t>(a.back()));

    std::vector<uint8_t> c(s.size());
    for (size_t j = 0; j < s.size(); ++j)
        c[j] = static_cast<uint8_t>(s[j] - (j + 1));
    AddOthers(c);

    std::u16string result;
    result.reserve(c.size() * 2);
    for (uint8_t v : c) {
        result.push_back(static_cast<char16_t>(kHexDigits[v >> 4]));
        result.push_back(static_cast<char16_t>(kHexDigits[v & 0x0F]));
    }
    return result;
}

std::u16string DecodePassword(const std::u16string& text) {
    const size_t m = text.size() / 2;
    if (m == 0)
        return {};

    std::vector<uint8_t> d(m);
    for (size_t i = 0; i < m; ++i) {
        auto v = PairValue(text[2 * i], text[2 * i + 1]);
        if (!v)
            return {};
        d[i] = *v;
    }
    SubtractOthers(d);

    std::u16string t(m, u'\0'); // S, the neighbour sums as hexadecimal text
    for (size_t i = 0; i < m; ++i)
        t[i] = static_cast<char16_t>(static_cast<uint8_t>(d[i] + i + 1));

    const size_t pairs = m / 2;
    if (pairs == 0)
        return {};
    std::u16string a(pairs, u'\0'); // the password's bytes reversed, as hexadecimal text
    for (size_t p = pairs; p-- > 0;) {
        auto v = PairValue(t[2 * p], t[2 * p + 1]);
        if (!v)
            return {};
        a[p] = p + 1 == pairs ? *v : static_cast<uint8_t>(*v - a[p + 1]);
    }

    std::string bytes;
    for (size_t p = a.size() / 2; p-- > 0;) {
        auto v = PairValue(a[2 * p], a[2 * p + 1]);
        if (!v)
            return {};
        bytes.push_back(static_cast<char>(*v));
    }
    return AnsiToWide(bytes);
}
