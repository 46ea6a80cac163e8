/*
 * Walks HTML from one "<" to the next, filling one THtmlTag for each and calling back. The search
 * resumes at that tag's End, so comment bodies and the raw text of style, script and title never
 * produce tags. TagAttributes separately parses the text of a single tag. Both stop quietly at the
 * end of unterminated input.
 */
#include "reading/HtmlScan.h"

namespace {

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

bool StartsWithNoCase(std::u16string_view s, std::size_t at, std::u16string_view lowerPrefix) {
    // `at` is a position inside `s`, so the subtraction cannot wrap.
    if (s.size() - at < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (LowerAscii(s[at + i]) != lowerPrefix[i])
            return false;
    return true;
}

// One past the ">" of the tag that starts at `lt`, with quoted attribute
// values skipped; the end of the text when it is not closed.
std::size_t TagEndAt(std::u16string_view s, std::size_t lt) {
    char16_t quote = 0;
    // Quotes are tracked only so that a ">" inside a quoted value does not end the tag. For
    // example, <a title="x>y"> ends after its last ">".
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
    // Every "<" after `from` is tried, and the match returns the end of the closing tag. The
    // closing tag is therefore part of the opener's End and is never reported on its own.
    for (std::size_t i = s.find(u'<', from); i != std::u16string_view::npos;
         i = s.find(u'<', i + 1))
        if (StartsWithNoCase(s, i, lowerClose))
            return TagEndAt(s, i);
    return s.size();
}

} // namespace

void ScanHtmlTags(std::u16string_view html, const std::function<void(const THtmlTag&)>& onTag) {
    THtmlTag tag;
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find(u'<', i);
        if (lt == std::u16string_view::npos)
            return;
        tag.Begin = lt;
        tag.Name.clear();
        tag.Closing = false;
        tag.Comment = StartsWithNoCase(html, lt, u"<!--");
        if (tag.Comment) {
            const std::size_t close = html.find(u"-->", lt + 4);
            // An unclosed comment runs to the end of the text. "<!-- x" is one comment that ends
            // at the text's end.
            tag.TagEnd = tag.End = close == std::u16string_view::npos ? html.size() : close + 3;
        } else {
            std::size_t n = lt + 1;
            tag.Closing = n < html.size() && html[n] == u'/';
            if (tag.Closing)
                ++n;
            // The name holds only letters and digits, up to 16 of them. "<h1>" gives "h1", while
            // "<!DOCTYPE" gives an empty name because "!" stops it at once.
            while (n < html.size() && IsNameChar(html[n]) && tag.Name.size() < 16)
                tag.Name.push_back(LowerAscii(html[n++]));
            tag.TagEnd = tag.End = TagEndAt(html, lt);
            // Only start tags skip raw text; a lone "</style>" is reported as an ordinary tag.
            if (!tag.Closing &&
                (tag.Name == u"style" || tag.Name == u"script" || tag.Name == u"title"))
                tag.End = SkipRawText(html, tag.TagEnd,
                                      tag.Name == u"style"    ? u"</style"
                                      : tag.Name == u"script" ? u"</script"
                                                              : u"</title");
        }
        onTag(tag);
        // End always lies past the "<" it started from, so every turn of the loop moves forward.
        i = tag.End;
    }
}

std::vector<std::pair<std::u16string, std::u16string>> TagAttributes(std::u16string_view tag) {
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    // Position 0 is the tag's "<".
    std::size_t i = 1;
    // The tag's own name.
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != u'>' && tag[i] != u'/')
        ++i;
    while (i < tag.size()) {
        // Slashes are skipped like spaces, so "<br/>" and "<img src=x />" yield no stray
        // attribute.
        while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == u'/'))
            ++i;
        if (i >= tag.size() || tag[i] == u'>')
            break;
        std::u16string name;
        while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != u'=' && tag[i] != u'>' &&
               tag[i] != u'/')
            name.push_back(LowerAscii(tag[i++]));
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        std::u16string value;
        if (i < tag.size() && tag[i] == u'=') {
            ++i;
            while (i < tag.size() && IsSpace(tag[i]))
                ++i;
            // A quoted value runs to the matching quote, and the step after it moves past that
            // quote. When the value is unclosed, the step goes past the end and the loop stops.
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const char16_t quote = tag[i++];
                while (i < tag.size() && tag[i] != quote)
                    value.push_back(tag[i++]);
                ++i;
            } else {
                // An unquoted value stops only at a space or ">", so "href=a/b" keeps "a/b". For
                // example, <a HREF='x' hidden> gives ("href", "x") and ("hidden", "").
                while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != u'>')
                    value.push_back(tag[i++]);
            }
        }
        if (name.empty()) {
            // A stray quote or "=" where a name belongs: skip one character.
            ++i;
            continue;
        }
        attributes.emplace_back(std::move(name), std::move(value));
    }
    return attributes;
}
