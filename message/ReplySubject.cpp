#include "message/ReplySubject.h"

#include <cstdint>
#include <string_view>

namespace {

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool StartsLower(std::u16string_view s, std::u16string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(s[i]) != prefix[i])
            return false;
    return true;
}

// The digits as a number; 0 when they are not all decimal digits or the
// number does not fit in 32 bits.
int64_t DecimalOrZero(std::u16string_view digits) {
    if (digits.empty())
        return 0;
    int64_t n = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c - u'0');
        if (n > INT32_MAX)
            return 0;
    }
    return n;
}

std::u16string Number(int64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

std::u16string ReplySubject(const std::u16string& subject) {
    if (subject.empty())
        return u"Re:";
    std::u16string_view s = subject;
    while (!s.empty() && s.front() == u' ')
        s.remove_prefix(1);
    if (s.size() < 3)
        return u"Re: " + std::u16string(s);
    if (StartsLower(s, u"re:")) {
        return u"Re[2]:" + std::u16string(s.substr(3));
    }
    if (StartsLower(s, u"re[")) {
        // The count runs from the fourth character up to the first "]:".
        const size_t close = s.find(u"]:");
        if (close != std::u16string_view::npos && close > 3) {
            const int64_t n = DecimalOrZero(s.substr(3, close - 3));
            if (n > 1)
                return u"Re[" + Number(n + 1) + u"]:" + std::u16string(s.substr(close + 2));
        }
    }
    return u"Re: " + std::u16string(s);
}
