#include "net/ModifiedUtf7.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int AlphabetIndex(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

bool IsDirect(char16_t c) {
    return c >= 0x20 && c <= 0x7e;
}

void AppendRun(std::u16string_view run, std::string& out) {
    out += '&';
    std::uint32_t bits = 0;
    int count = 0;
    for (char16_t unit : run) {
        bits = (bits << 16) | unit;
        count += 16;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 0x3f];
        }
        bits &= (1u << count) - 1;
    }
    if (count > 0)
        out += kAlphabet[(bits << (6 - count)) & 0x3f];
    out += '-';
}

} // namespace

std::string EncodeModifiedUtf7(std::u16string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const char16_t c = name[i];
        if (c == u'&') {
            out += "&-";
            ++i;
        } else if (IsDirect(c)) {
            out += static_cast<char>(c);
            ++i;
        } else {
            std::size_t end = i;
            while (end < name.size() && !IsDirect(name[end]))
                ++end;
            AppendRun(name.substr(i, end - i), out);
            i = end;
        }
    }
    return out;
}

std::optional<std::u16string> DecodeModifiedUtf7(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool lastWasRun = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c < 0x20 || c > 0x7e)
            return std::nullopt;
        if (c != '&') {
            out += static_cast<char16_t>(c);
            lastWasRun = false;
            ++i;
            continue;
        }
        const std::size_t dash = text.find('-', i + 1);
        if (dash == std::string_view::npos)
            return std::nullopt;
        if (dash == i + 1) {
            out += u'&';
            lastWasRun = false;
            i = dash + 1;
            continue;
        }
        // Two runs side by side should have been one.
        if (lastWasRun)
            return std::nullopt;
        std::uint32_t bits = 0;
        int count = 0;
        const std::size_t before = out.size();
        for (std::size_t k = i + 1; k < dash; ++k) {
            const int v = AlphabetIndex(text[k]);
            if (v < 0)
                return std::nullopt;
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            count += 6;
            if (count >= 16) {
                count -= 16;
                const char16_t unit = static_cast<char16_t>((bits >> count) & 0xffff);
                if (IsDirect(unit))
                    return std::nullopt;
                out += unit;
                bits &= (1u << count) - 1;
            }
        }
        // Leftover bits are padding: fewer than six, and all zero.
        if (count >= 6 || bits != 0 || out.size() == before)
            return std::nullopt;
        lastWasRun = true;
        i = dash + 1;
    }
    return out;
}
