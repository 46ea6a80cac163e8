/*
 * Converts between HTML and plain text. HtmlToPlainText works in two passes. The first copies the
 * HTML and drops tags, leaving a space only for those BreaksText accepts. It also decodes
 * references through DecodeReference, which writes code points via AppendCodePoint. The second
 * pass collapses each white-space run to one space and trims the ends. EscapeHtml goes the other
 * way, for text placed inside HTML.
 */
#include "net/FeedText.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

bool IsSpace(char16_t c) {
    // 0xA0 counts as space, so a decoded "&#160;" is collapsed like any blank.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == 0xA0;
}

void AppendCodePoint(std::u16string& out, uint32_t c) {
    // Zero, values past U+10FFFF and lone surrogate values all become U+FFFD, so the output stays
    // valid UTF-16.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out += u'\uFFFD';
    } else if (c >= 0x10000) {
        // Example: U+1F600 becomes 0xF600 here; 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600 &
        // 0x3FF is 0x200, giving 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// Whether a tag ("p", "/div", "br/", ...) stands between words, as block
// elements and line breaks do; inline ones ("b", "a") join what they hold.
bool BreaksText(std::u16string_view tag) {
    if (!tag.empty() && tag[0] == u'/')
        tag.remove_prefix(1);
    // The name ends at the first character that is neither a letter nor 1 to 6, so "br/" yields
    // "br", "p class=x" yields "p", and "h2" keeps its digit.
    size_t n = 0;
    while (n < tag.size() &&
           ((tag[n] >= u'a' && tag[n] <= u'z') || (tag[n] >= u'A' && tag[n] <= u'Z') ||
            (tag[n] >= u'1' && tag[n] <= u'6')))
        ++n;
    std::u16string name(tag.substr(0, n));
    for (char16_t& c : name) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    static constexpr std::array<std::u16string_view, 16> kBreaking{
        u"br", u"p",  u"div", u"li", u"ul", u"ol", u"tr", u"td",
        u"th", u"h1", u"h2",  u"h3", u"h4", u"h5", u"h6", u"hr"};
    for (std::u16string_view b : kBreaking) {
        if (name == b)
            return true;
    }
    return false;
}

// The reference starting at html[i] ("&..."): its length and what it stands
// for; length 0 when it is none that is known.
size_t DecodeReference(std::u16string_view html, size_t i, std::u16string& out) {
    const size_t semi = html.find(u';', i);
    // The ';' must lie within 10 units of the '&', so an '&' in running text does not swallow a
    // far-off semicolon; "&#x1F600;" has its ';' at i+8.
    if (semi == std::u16string_view::npos || semi - i > 10)
        return 0;
    const std::u16string_view name = html.substr(i + 1, semi - i - 1);
    if (name.size() >= 2 && name[0] == u'#') {
        const bool hex = name[1] == u'x' || name[1] == u'X';
        const std::u16string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        uint32_t value = 0;
        for (char16_t d : digits) {
            uint32_t v;
            if (d >= u'0' && d <= u'9')
                v = d - u'0';
            else if (hex && d >= u'a' && d <= u'f')
                v = d - u'a' + 10;
            else if (hex && d >= u'A' && d <= u'F')
                v = d - u'A' + 10;
            else
                return 0;
            value = value * (hex ? 16 : 10) + v;
            if (value > 0x10FFFF)
                value = 0x110000; // stays out of range, no overflow
        }
        AppendCodePoint(out, value);
        // The length covers '&' through ';'; for "&amp;" it is 5.
        return semi - i + 1;
    }
    static constexpr std::array<std::pair<std::u16string_view, char16_t>, 7> kNames{{
        {u"amp", u'&'},
        {u"lt", u'<'},
        {u"gt", u'>'},
        {u"quot", u'"'},
        {u"apos", u'\''},
        {u"nbsp", u' '},
        {u"mdash", u'\u2014'},
    }};
    for (const auto& [known, c] : kNames) {
        if (name == known) {
            out += c;
            return semi - i + 1;
        }
    }
    return 0;
}

} // namespace

std::u16string EscapeHtml(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::u16string HtmlToPlainText(std::u16string_view html) {
    std::u16string text;
    text.reserve(html.size());
    for (size_t i = 0; i < html.size();) {
        const char16_t c = html[i];
        if (c == u'<') {
            const size_t close = html.find(u'>', i);
            if (close == std::u16string_view::npos)
                break; // a tag cut off: nothing after it shows
            // Only the text between '<' and '>' is tested, so attributes ride along but are cut
            // off by BreaksText.
            if (BreaksText(html.substr(i + 1, close - i - 1)))
                text += u' ';
            i = close + 1;
            continue;
        }
        if (c == u'&') {
            // A zero length means no known reference here, so the '&' falls through and is copied
            // as written.
            if (const size_t n = DecodeReference(html, i, text)) {
                i += n;
                continue;
            }
        }
        text += c;
        ++i;
    }
    std::u16string out;
    out.reserve(text.size());
    bool space = false;
    for (char16_t c : text) {
        if (IsSpace(c)) {
            // A pending space is set only once something has been written, and it is written only
            // before the next non-space. For "  a \n b " this gives "a b".
            space = !out.empty();
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}
