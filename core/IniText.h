#pragma once
// The text rules shared by both INI classes: how names are compared, what is
// trimmed, how the bytes of a file become text and how that text falls into
// lines.

#include <cstddef>
#include <string>
#include <string_view>

// Only "a".."z" become "A".."Z"; every other character is compared as it is.
char16_t FoldChar(char16_t c);
std::u16string FoldName(std::u16string_view s);
bool SameName(std::u16string_view a, std::u16string_view b);

// Characters up to and including the space are trimmed: tabs and every other
// control character as well.
inline bool IsIniBlank(char16_t c) {
    return c <= 32;
}
std::u16string_view TrimIni(std::u16string_view s);

enum class IniEncoding { Utf16Le, Utf16Be, Utf8, Ansi };

struct IniDecodedText {
    IniEncoding Encoding = IniEncoding::Ansi;
    // Everything behind the byte-order mark, a NUL and what follows it included;
    // the line splitter stops at the NUL.
    std::u16string Text;
    // A UTF-16 file with an odd number of bytes: the last one is not part of Text.
    bool OddTrailingByte = false;
};

// FF FE: UTF-16LE; FE FF: UTF-16BE; EF BB BF: UTF-8; otherwise 8-bit text in
// the configured code page (a file of 0 or 1 bytes included).
IniDecodedText DecodeIniBytes(std::string_view bytes);

// FF FE followed by the text as UTF-16LE.
std::string EncodeIniUtf16Le(std::u16string_view text);
void AppendUtf16Le(std::string& out, std::u16string_view text);

// One line of text: [Start, End) is its content, [End, Next) its line end
// (empty for a last line without one).
struct IniLineSpan {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::size_t Next = 0;
};

inline bool IsIniLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n' || c == u'\u2028';
}

// Characters a written name or value never holds: the ones that end a line
// for this reader (CR, LF, U+2028) or for other readers of the same file
// (NEL U+0085, U+2029), and NUL, which ends the text. A record's texts come
// from strangers (a subject, a feed title, a mailbox name); kept as they are,
// they would become lines of their own, new sections and keys included.
inline bool IsIniUnsafeChar(char16_t c) {
    return c == 0 || c == u'\r' || c == u'\n' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}
// The text with every unsafe character replaced by a space.
std::u16string IniSafeText(std::u16string_view s);
// The same, added to the end of `out`.
void AppendIniSafeText(std::u16string& out, std::u16string_view s);

// Length of the line end starting at pos: CR, then LF, then U+2028, each
// optional, together one line end. 0 when pos holds no line end.
std::size_t IniLineEndLength(std::u16string_view text, std::size_t pos);

// Where the text ends for the parser: at its first NUL, or its length.
std::size_t IniTextEnd(std::u16string_view text);

// Calls onLine(IniLineSpan) for every line starting at from (which must be the
// start of a line) up to end. A line end at the very end starts no further line.
template <typename F>
void ForEachIniLine(std::u16string_view text, std::size_t from, std::size_t end, F&& onLine) {
    std::size_t pos = from;
    while (pos < end) {
        IniLineSpan span;
        span.Start = pos;
        while (pos < end && !IsIniLineBreak(text[pos]))
            ++pos;
        span.End = pos;
        std::size_t len = pos < end ? IniLineEndLength(text.substr(0, end), pos) : 0;
        pos += len;
        span.Next = pos;
        onLine(span);
    }
}

// A line's content without the blanks around it: [Begin, End).
struct IniLineContent {
    std::size_t Begin = 0;
    std::size_t End = 0;
};
IniLineContent IniContentOf(std::u16string_view text, const IniLineSpan& span);

// The lines of a text as the parser meets them, untrimmed.
std::u16string_view IniLineText(std::u16string_view text, const IniLineSpan& span);
