#include "net/FeedMessage.h"

#include "core/CodePage.h"
#include "core/TextUtils.h"

#include <algorithm>

namespace {

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string NumericReference(char32_t c) {
    return "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
}

// Splits wide text into code points, keeping surrogate pairs together.
template <typename F> void ForEachCodePoint(std::u16string_view text, F f) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            f(text.substr(i, 2),
              0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            f(text.substr(i, 1), static_cast<char32_t>(c));
        }
    }
}

// Text -> bytes of the charset. In HTML a character the charset can't hold
// is written as a numeric character reference, which every charset can
// carry; in a header it becomes "?".
std::string ToBytes(std::u16string_view text, const std::string& charset, bool html) {
    std::string out;
    WideToCharset(text, charset, out);
    if (!html)
        return out;
    const auto questionMarks = std::count(text.begin(), text.end(), u'?');
    if (std::count(out.begin(), out.end(), '?') == questionMarks)
        return out;
    // Some character did not fit: convert one code point at a time.
    out.clear();
    ForEachCodePoint(text, [&](std::u16string_view unit, char32_t c) {
        std::string piece;
        WideToCharset(unit, charset, piece);
        if (c != U'?' && piece == "?")
            out += NumericReference(c);
        else
            out += piece;
    });
    return out;
}

// Header values are single lines: a line break inside a feed's text must not
// end the header early or start a field of its own.
std::u16string OneLine(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\r', u' ');
    std::replace(text.begin(), text.end(), u'\n', u' ');
    return text;
}

// Link captions come from the language file; outside UTF-8 files they go in
// as ASCII with references, which read the same in any charset.
std::string CaptionBytes(const std::u16string& caption, const std::string& charset) {
    if (Lower(charset) == "utf-8")
        return WideToUtf8(caption);
    std::string out;
    ForEachCodePoint(caption, [&](std::u16string_view, char32_t c) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += NumericReference(c);
    });
    return out;
}

} // namespace

std::string FeedFileCharset(const std::string& feedCharset) {
    const std::string lower = Lower(feedCharset);
    for (const char* wide :
         {"utf-16", "utf16", "utf-32", "utf32", "ucs-2", "ucs2", "ucs-4", "ucs4"}) {
        if (lower.rfind(wide, 0) == 0)
            return "utf-8";
    }
    std::string probe;
    if (feedCharset.empty() || !WideToCharset(u"a", feedCharset, probe))
        return "utf-8";
    return feedCharset;
}

std::string BuildFeedMessage(const TRSSItem& item, const std::u16string& author,
                             const std::string& feedCharset, const TFeedCaptions& captions) {
    const std::string charset = FeedFileCharset(feedCharset);
    const std::string encodedWordStart = "=?" + Upper(charset) + "?B?";
    std::string out;
    auto line = [&out](const std::string& bytes) {
        out += bytes;
        out += "\r\n";
    };
    auto header = [&](const std::u16string& text) {
        return ToBytes(OneLine(text), charset, false);
    };
    auto html = [&](const std::u16string& text) { return ToBytes(text, charset, true); };

    if (!author.empty())
        line("From: " + encodedWordStart + Base64Encode(header(author)) + "?=");
    if (!item.Title.empty())
        line("Subject: " + encodedWordStart + Base64Encode(header(item.Title)) + "?=");
    line("Content-Type: text/html; charset=\"" + charset + "\"");
    if (!item.PubDate.empty())
        line("Date: " + header(item.PubDate));
    line("");
    line("<html>");
    line("");
    line(html(item.Description));
    line("");
    if (!item.Link.empty() || !item.Comments.empty())
        line("<br><br><hr>");
    if (!item.Link.empty())
        line("<a href=\"" + html(item.Link) + "\">" + CaptionBytes(captions.OnLineVer, charset) +
             "</a><br>");
    if (!item.Comments.empty())
        line("<a href=\"" + html(item.Comments) + "\">" + CaptionBytes(captions.Comments, charset) +
             "</a><br>");
    line("");
    line("</html>");
    line("");
    return out;
}
