#include "reading/BodyCharset.h"

#include "core/CodePage.h"

namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"'))
        s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::u16string DecodeBodyText(std::string_view bytes, std::string_view partCharset,
                              std::string_view messageCharset) {
    std::string_view charset = Trimmed(partCharset);
    if (charset.empty())
        charset = Trimmed(messageCharset);
    // Text labelled ASCII is often 8-bit all the same; every code page holds
    // ASCII, so the code page reads the honest ones alike and the others best.
    if (EqualNoCase(charset, "us-ascii") || EqualNoCase(charset, "ascii"))
        return AnsiToWide(bytes);
    std::u16string text;
    if (!charset.empty() && CharsetToWide(bytes, charset, text))
        return text;
    return AnsiToWide(bytes);
}
