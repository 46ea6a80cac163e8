#include "message/HeaderWords.h"
#include "message/HexDigit.h"

#include "core/CodePage.h"
#include "core/TextUtils.h"
#include "message/Base64Text.h"

#include <algorithm>

namespace {

constexpr auto npos = std::u16string_view::npos;

// The first occurrence of a needle at or after a position, remembering the
// last answer: the decoder asks with positions that only grow, so a long
// value without the needle is searched once, not once per question.
class ForwardFinder {
public:
    ForwardFinder(std::u16string_view text, std::u16string_view needle)
        : text_(text), needle_(needle) {}

    size_t Find(size_t from) {
        if (!known_ || from < from_ || (found_ != npos && found_ < from)) {
            found_ = text_.find(needle_, from);
            from_ = from;
            known_ = true;
        }
        return found_;
    }

private:
    std::u16string_view text_;
    std::u16string_view needle_;
    bool known_ = false;
    size_t from_ = 0;
    size_t found_ = npos;
};

// "_" is a space first; only then is "=XX" a byte, so "=5F" stays an underscore.
std::string DecodeQText(std::string bytes) {
    for (char& c : bytes)
        if (c == '_')
            c = ' ';
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '=' && i + 2 < bytes.size() && IsHexDigit(bytes[i + 1]) &&
            IsHexDigit(bytes[i + 2])) {
            out +=
                static_cast<char>(HexDigitValue(bytes[i + 1]) * 16 + HexDigitValue(bytes[i + 2]));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

std::u16string DecodeWord(std::u16string_view charset, std::u16string_view encoding,
                          std::u16string_view encoded) {
    std::string bytes = WideToAnsi(encoded);
    if (encoding == u"b" || encoding == u"B")
        bytes = Base64DecodeText(bytes);
    else if (encoding == u"q" || encoding == u"Q")
        bytes = DecodeQText(std::move(bytes));
    return DeclaredCharsetToWide(bytes, WideToAnsi(charset));
}

bool IsLinearWhite(std::u16string_view s) {
    for (char16_t c : s)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    return true;
}

std::u16string_view Trimmed(std::u16string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && s[b] <= 32)
        ++b;
    while (e > b && s[e - 1] <= 32)
        --e;
    return s.substr(b, e - b);
}

} // namespace

std::u16string DecodeHeaderWords(std::u16string_view value) {
    const std::u16string_view text = Trimmed(value);
    std::u16string out;
    if (text.empty())
        return out;
    out.reserve(text.size());

    ForwardFinder wordStart(text, u"=?");
    ForwardFinder wordEnd(text, u"?=");
    ForwardFinder qWordEnd(text, u"?=");
    ForwardFinder startInside(text, u"=?");
    ForwardFinder firstMark(text, u"?");
    ForwardFinder secondMark(text, u"?");

    size_t pos = 0;
    // The previous piece was a decoded word (RFC 2047 6.2: the white space
    // between two words, folding included, is not part of the text).
    bool afterWord = false;
    for (;;) {
        const size_t s = wordStart.Find(pos);
        if (s == npos || text.size() - s < 8)
            break;
        const std::u16string_view gap = text.substr(pos, s - pos);
        const size_t gapAt = out.size();
        out.append(gap);
        const size_t r = s + 2; // R, the rest after "=?"
        size_t end = wordEnd.Find(r);
        // Q text may itself begin with "=", as in "?Q?=D0=9F?=": the first
        // "?=" is then the one closing the encoding letter, not the word.
        if (end != npos && text[end - 2] == u'?' && text[end - 1] == u'Q')
            end = qWordEnd.Find(end + 1);

        bool accepted = false;
        size_t q1 = npos;
        size_t q2 = npos;
        if (end != npos && end >= r + 2) {
            const size_t inner = startInside.Find(r);
            q1 = firstMark.Find(r);
            if ((inner == npos || inner + 2 > end) && q1 != npos && q1 + 1 < end) {
                q2 = secondMark.Find(q1 + 1);
                accepted = q2 != npos && q2 < end;
            }
        }
        if (accepted) {
            if (afterWord && IsLinearWhite(gap))
                out.resize(gapAt);
            out += DecodeWord(text.substr(r, q1 - r), text.substr(q1 + 1, q2 - q1 - 1),
                              text.substr(q2 + 1, end - q2 - 1));
            pos = end + 2;
        } else {
            out += u"=?";
            pos = r;
        }
        afterWord = accepted;
    }
    out.append(text.substr(pos));
    return out;
}

std::string EncodeHeaderText(std::u16string_view text) {
    bool plain = true;
    for (char16_t c : text)
        if (c >= 128 || c == u'\r' || c == u'\n')
            plain = false;
    if (plain)
        return std::string(text.begin(), text.end());
    return "=?UTF-8?B?" + Base64Encode(WideToUtf8(text)) + "?=";
}

std::vector<std::string> HeaderTextLines(std::string_view label, std::u16string_view text,
                                         std::string_view after) {
    constexpr size_t MaxLine = 998;
    // 45 bytes make 60 characters of Base64, a word of 72 with its frame.
    constexpr size_t WordBytes = 45;
    std::string line = std::string(label) + EncodeHeaderText(text) + std::string(after);
    if (line.size() <= MaxLine)
        return {std::move(line)};
    const std::string bytes = WideToUtf8(text);
    std::vector<std::string> lines{std::string(label)};
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = std::min(bytes.size(), start + WordBytes);
        // A character's bytes stay in one word.
        while (end < bytes.size() && end > start + 1 &&
               (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        const std::string word =
            "=?UTF-8?B?" + Base64Encode(bytes.substr(start, end - start)) + "?=";
        if (start == 0)
            lines.back() += word;
        else
            lines.push_back(" " + word);
        start = end;
    }
    lines.back() += after;
    return lines;
}
