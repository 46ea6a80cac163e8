#include "reading/HtmlNesting.h"

#include <array>

namespace {

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool StartsWithNoCase(std::u16string_view s, std::size_t at, std::u16string_view lowerPrefix) {
    if (s.size() - at < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (LowerAscii(s[at + i]) != lowerPrefix[i])
            return false;
    return true;
}

// The tags that make up a table; outside a table they mean nothing either.
constexpr std::array<std::u16string_view, 9> TableTags = {
    u"table", u"tr", u"td", u"th", u"tbody", u"thead", u"tfoot", u"caption", u"colgroup"};

bool IsTableTag(std::u16string_view lowerName) {
    for (std::u16string_view t : TableTags)
        if (t == lowerName)
            return true;
    return lowerName == u"col";
}

// The end of a tag that starts at `lt`: one past its ">", with quoted
// attribute values skipped; the end of the text when it is not closed.
std::size_t TagEnd(std::u16string_view s, std::size_t lt) {
    char16_t quote = 0;
    for (std::size_t i = lt + 1; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return s.size();
}

// One past the end of `lowerClose` (e.g. "</style") after `from`, or the end.
std::size_t SkipRawText(std::u16string_view s, std::size_t from, std::u16string_view lowerClose) {
    for (std::size_t i = s.find(u'<', from); i != std::u16string_view::npos;
         i = s.find(u'<', i + 1))
        if (StartsWithNoCase(s, i, lowerClose))
            return TagEnd(s, i);
    return s.size();
}

} // namespace

std::u16string CapTableNesting(std::u16string_view html, int maxDepth) {
    std::u16string out;
    out.reserve(html.size());
    int depth = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find(u'<', i);
        if (lt == std::u16string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        if (StartsWithNoCase(html, lt, u"<!--")) {
            const std::size_t close = html.find(u"-->", lt + 4);
            const std::size_t end = close == std::u16string_view::npos ? html.size() : close + 3;
            out.append(html.substr(lt, end - lt));
            i = end;
            continue;
        }
        std::size_t n = lt + 1;
        const bool closing = n < html.size() && html[n] == u'/';
        if (closing)
            ++n;
        std::u16string name;
        while (n < html.size() && IsNameChar(html[n]) && name.size() < 16)
            name.push_back(LowerAscii(html[n++]));
        const std::size_t end = TagEnd(html, lt);
        std::size_t copyEnd = end;
        bool keep = true;
        if (name == u"table") {
            if (closing) {
                keep = depth <= maxDepth;
                if (depth > 0)
                    --depth;
            } else {
                ++depth;
                keep = depth <= maxDepth;
            }
        } else if (IsTableTag(name)) {
            keep = depth <= maxDepth;
        } else if (!closing && (name == u"style" || name == u"script" || name == u"title")) {
            // Their text is not markup: a "<table>" inside counts for nothing.
            copyEnd = SkipRawText(html, end,
                                  name == u"style"    ? u"</style"
                                  : name == u"script" ? u"</script"
                                                      : u"</title");
        }
        if (keep)
            out.append(html.substr(lt, copyEnd - lt));
        i = copyEnd;
    }
    return out;
}
