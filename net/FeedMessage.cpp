#include "net/FeedMessage.h"

#include "core/CodePage.h"
#include "core/TextUtils.h"

#include <algorithm>
#include <optional>
#include <vector>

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

// Header values are single lines: a line break inside a feed's text must not
// end the header early or start a field of its own.
std::u16string OneLine(std::u16string text) {
    std::replace(text.begin(), text.end(), u'\r', u' ');
    std::replace(text.begin(), text.end(), u'\n', u' ');
    return text;
}

// Link captions come from the language file, not the feed, so they don't
// decide the file's charset: a character the charset lacks goes in as a
// numeric reference, which reads the same in any charset.
std::string CaptionBytes(const std::u16string& caption, const std::string& charset) {
    std::string out;
    if (WideToCharsetExact(caption, charset, out))
        return out;
    out.clear();
    ForEachCodePoint(caption, [&](std::u16string_view unit, char32_t c) {
        std::string piece;
        if (WideToCharsetExact(unit, charset, piece))
            out += piece;
        else
            out += NumericReference(c);
    });
    return out;
}

// The item's texts in the charset, or nothing when one of them holds a
// character the charset lacks.
std::optional<std::vector<std::string>> TextsInCharset(const std::vector<std::u16string>& texts,
                                                       const std::string& charset) {
    std::vector<std::string> bytes(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!WideToCharsetExact(texts[i], charset, bytes[i]))
            return std::nullopt;
    }
    return bytes;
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
    enum { kAuthor, kTitle, kDate, kDescription, kLink, kComments };
    const std::vector<std::u16string> texts{
        OneLine(author),  OneLine(item.Title), OneLine(item.PubDate),
        item.Description, item.Link,           item.Comments};
    // A feed without a declaration is read as Latin-1 whatever it holds, and
    // a declared charset may lack a character of a numeric reference: such a
    // file is written in UTF-8, which holds everything, rather than with
    // characters lost to "?".
    std::string charset = FeedFileCharset(feedCharset);
    std::optional<std::vector<std::string>> bytes = TextsInCharset(texts, charset);
    if (!bytes) {
        charset = "utf-8";
        bytes = TextsInCharset(texts, charset);
    }
    const std::vector<std::string>& b = *bytes;
    const std::string encodedWordStart = "=?" + Upper(charset) + "?B?";
    std::string out;
    auto line = [&out](const std::string& text) {
        out += text;
        out += "\r\n";
    };

    if (!author.empty())
        line("From: " + encodedWordStart + Base64Encode(b[kAuthor]) + "?=");
    if (!item.Title.empty())
        line("Subject: " + encodedWordStart + Base64Encode(b[kTitle]) + "?=");
    line("Content-Type: text/html; charset=\"" + charset + "\"");
    if (!item.PubDate.empty())
        line("Date: " + b[kDate]);
    line("");
    line("<html>");
    line("");
    line(b[kDescription]);
    line("");
    if (!item.Link.empty() || !item.Comments.empty())
        line("<br><br><hr>");
    if (!item.Link.empty())
        line("<a href=\"" + b[kLink] + "\">" + CaptionBytes(captions.OnLineVer, charset) +
             "</a><br>");
    if (!item.Comments.empty())
        line("<a href=\"" + b[kComments] + "\">" + CaptionBytes(captions.Comments, charset) +
             "</a><br>");
    line("");
    line("</html>");
    line("");
    return out;
}
