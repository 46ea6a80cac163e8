#include "message/EncodedWords.h"
#include "message/HexDigit.h"

#include "core/CodePage.h"
#include "message/Base64Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

namespace {

constexpr auto npos = std::u16string::npos;

// In the order they are searched for.
constexpr std::array<std::string_view, 4> kPrefixes = {"=?ISO", "=?WINDOWS", "=?KOI8", "=?UTF-8"};

char16_t Upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool IsWhite(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool PrefixAt(const std::u16string& text, size_t pos, std::string_view prefix) {
    if (text.size() - pos < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Upper(text[pos + i]) != static_cast<char16_t>(prefix[i]))
            return false;
    return true;
}

// Where each charset prefix occurs in the working text. The decoder rewrites
// the text in place, so the index is updated for the rewritten stretch only;
// every search is then a lookup instead of a scan over the rest of the text.
class WordStarts {
public:
    void Add(const std::u16string& text, size_t from, size_t to) {
        for (size_t p = from; p < to && p + 1 < text.size(); ++p) {
            if (text[p] != u'=' || text[p + 1] != u'?')
                continue;
            for (size_t k = 0; k < kPrefixes.size(); ++k)
                if (PrefixAt(text, p, kPrefixes[k]))
                    at_[k].insert(p);
        }
    }

    void Remove(size_t from, size_t to) {
        for (auto& set : at_)
            set.erase(set.lower_bound(from), set.lower_bound(to));
    }

    void Reset(const std::u16string& text) {
        for (auto& set : at_)
            set.clear();
        Add(text, 0, text.size());
    }

    // The first prefix of the list that occurs at or after from wins, wherever
    // the others are.
    size_t First(size_t from) const {
        for (const auto& set : at_) {
            auto it = set.lower_bound(from);
            if (it != set.end())
                return *it;
        }
        return npos;
    }

private:
    std::array<std::set<size_t>, kPrefixes.size()> at_;
};

// A "=" with two characters that are not both hexadecimal digits is kept
// with those characters: a damaged file name stays readable.
std::string DecodeQ(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < encoded.size()) {
            if (IsHexDigit(encoded[i + 1]) && IsHexDigit(encoded[i + 2]))
                out += static_cast<char>(HexDigitValue(encoded[i + 1]) * 16 +
                                         HexDigitValue(encoded[i + 2]));
            else
                out.append(encoded.substr(i, 3));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

struct WordShape {
    enum Kind { Accepted, BrokenAt, NoneFurther } kind = NoneFurther;
    size_t charsetEnd = 0;  // first "?"
    size_t encodingEnd = 0; // second "?"
    size_t close = 0;       // the closing "?="
    size_t white = 0;       // for BrokenAt: the white space met
};

// Reads the word starting at s. White space anywhere in it rejects it, and
// so every word starting up to that white space; a missing "?" or "?=" means
// no later start can hold a word either. Both let the caller skip ahead
// instead of reading the same stretch again for every start in it.
WordShape ShapeAt(const std::u16string& text, size_t s) {
    WordShape w;
    size_t i = s + 5;
    for (int mark = 0; mark < 2; ++mark) {
        while (i < text.size() && text[i] != u'?') {
            if (IsWhite(text[i])) {
                w.kind = WordShape::BrokenAt;
                w.white = i;
                return w;
            }
            ++i;
        }
        if (i >= text.size())
            return w;
        (mark == 0 ? w.charsetEnd : w.encodingEnd) = i;
        ++i;
    }
    while (i + 1 < text.size() && !(text[i] == u'?' && text[i + 1] == u'=')) {
        if (IsWhite(text[i])) {
            w.kind = WordShape::BrokenAt;
            w.white = i;
            return w;
        }
        ++i;
    }
    if (i + 1 >= text.size())
        return w;
    w.close = i;
    w.kind = WordShape::Accepted;
    return w;
}

} // namespace

std::u16string DecodeEncodedWords(std::string_view input) {
    std::u16string text = AnsiToWide(input);
    std::u16string out;
    out.reserve(text.size());
    WordStarts starts;
    starts.Reset(text);

    size_t unwritten = 0; // text before this is in out (or skipped)
    bool inRun = false;   // the last word met was decoded
    size_t runEnd = 0;    // where the bytes of that word end
    size_t searchFrom = 0;
    for (;;) {
        const size_t s = starts.First(searchFrom);
        if (s == npos)
            break;
        const WordShape w = ShapeAt(text, s);
        if (w.kind == WordShape::NoneFurther)
            break;
        if (w.kind == WordShape::BrokenAt) {
            inRun = false;
            searchFrom = w.white + 1;
            continue;
        }

        // The frame is ASCII; the encoded text goes back to the bytes it was.
        const std::string charset =
            WideToAnsi(std::u16string_view(text).substr(s + 2, w.charsetEnd - s - 2));
        const char16_t encoding = text[w.charsetEnd + 1];
        const std::string encoded = WideToAnsi(
            std::u16string_view(text).substr(w.encodingEnd + 1, w.close - w.encodingEnd - 1));
        const std::u16string decoded = DeclaredCharsetToWide(
            (encoding == u'Q' || encoding == u'q') ? DecodeQ(encoded) : Base64DecodeText(encoded),
            charset);

        // Adjacent words join: white space alone between them is dropped.
        const bool joined = inRun && s >= runEnd &&
                            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(runEnd),
                                        text.begin() + static_cast<std::ptrdiff_t>(s), IsWhite);
        const size_t keepUntil = joined ? runEnd : s;
        out.append(text, unwritten, keepUntil - unwritten);

        size_t wordEnd = w.close + 2;
        size_t at;
        if (decoded.size() <= wordEnd - s) {
            // The decoded text takes the tail of the word's place, so the
            // text after the word does not move.
            at = wordEnd - decoded.size();
            std::copy(decoded.begin(), decoded.end(),
                      text.begin() + static_cast<std::ptrdiff_t>(at));
            starts.Remove(at, wordEnd);
            starts.Add(text, at, wordEnd);
        } else {
            // A charset that makes more characters than the word has bytes.
            text = decoded + text.substr(wordEnd);
            starts.Reset(text);
            at = 0;
            wordEnd = decoded.size();
        }
        unwritten = at;
        inRun = true;
        runEnd = wordEnd;
        // The next search starts right after the word's first decoded character.
        searchFrom = at + 1;
    }
    out.append(text, unwritten);
    std::erase(out, u'\0');
    return out;
}

std::string JisToShiftJis(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    bool twoByte = false;
    size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\x1b') {
            if (bytes.substr(i + 1, 2) == "$B")
                twoByte = true;
            else if (bytes.substr(i + 1, 2) == "(B")
                twoByte = false;
            i += 3;
            continue;
        }
        if (!twoByte) {
            out += bytes[i++];
            continue;
        }
        if (i + 1 >= bytes.size())
            break;
        const auto c1 = static_cast<std::uint8_t>(bytes[i]);
        const auto c2 = static_cast<std::uint8_t>(bytes[i + 1]);
        const unsigned s1 = (c1 + 1u) / 2u + (c1 <= 0x5E ? 0x70u : 0xB0u);
        unsigned s2;
        if (c1 % 2 == 0)
            s2 = c2 + 0x7Eu;
        else
            s2 = c2 + (c2 < 0x60 ? 0x1Fu : 0x20u);
        out += static_cast<char>(s1 & 0xFF);
        out += static_cast<char>(s2 & 0xFF);
        i += 2;
    }
    return out;
}
