/*
 * Implements the shared INI text rules: ASCII-only case folding for names, trimming of blanks,
 * replacing line-breaking characters in written texts, and turning file bytes into UTF-16 and
 * back. Decoding picks the encoding from a byte-order mark. The line helpers give the parser
 * positions into that decoded text rather than copies.
 */
#include "core/IniText.h"

#include "core/CodePage.h"

// Subtracting 32 maps 'a' (97) to 'A' (65); letters outside ASCII keep their case, so 'é' and 'É'
// stay different names.
char16_t FoldChar(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

std::u16string FoldName(std::u16string_view s) {
    std::u16string r(s);
    for (char16_t& c : r)
        c = FoldChar(c);
    return r;
}

// Folding never changes length, so unequal sizes fail at once; "Main" and "MAIN" match, "Main "
// and "Main" do not.
bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i]))
            return false;
    return true;
}

std::u16string IniSafeText(std::u16string_view s) {
    std::u16string r;
    AppendIniSafeText(r, s);
    return r;
}

// Scanning only from the old end leaves what out already held untouched, even unsafe characters in
// it.
void AppendIniSafeText(std::u16string& out, std::u16string_view s) {
    const std::size_t from = out.size();
    out.append(s);
    for (std::size_t i = from; i < out.size(); ++i)
        if (IsIniUnsafeChar(out[i]))
            out[i] = u' ';
}

// Both ends move inward within the span, so an all-blank line gives Begin == End, an empty
// content.
IniLineContent IniContentOf(std::u16string_view text, const IniLineSpan& span) {
    IniLineContent c{span.Start, span.End};
    while (c.Begin < c.End && IsIniBlank(text[c.Begin]))
        ++c.Begin;
    while (c.End > c.Begin && IsIniBlank(text[c.End - 1]))
        --c.End;
    return c;
}

std::u16string_view TrimIni(std::u16string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsIniBlank(s[b]))
        ++b;
    while (e > b && IsIniBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

IniDecodedText DecodeIniBytes(std::string_view bytes) {
    IniDecodedText r;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 &&
        ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        bool little = byte(0) == 0xFF;
        r.Encoding = little ? IniEncoding::Utf16Le : IniEncoding::Utf16Be;
        // Example: a 7-byte UTF-16 file is the 2-byte mark plus 5 bytes, giving 2 units and one
        // odd byte that is dropped.
        std::size_t units = (bytes.size() - 2) / 2;
        r.OddTrailingByte = (bytes.size() - 2) % 2 != 0;
        r.Text.resize(units);
        for (std::size_t i = 0; i < units; ++i) {
            unsigned a = byte(2 + 2 * i), b = byte(3 + 2 * i);
            r.Text[i] = little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        }
        return r;
    }
    // The UTF-8 mark is tested only after the UTF-16 ones fail, and its three bytes are cut off
    // before conversion.
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        r.Encoding = IniEncoding::Utf8;
        r.Text = Utf8ToWide(bytes.substr(3));
        return r;
    }
    r.Encoding = IniEncoding::Ansi;
    r.Text = AnsiToWide(bytes);
    return r;
}

// Low byte first: u'A' (0x0041) becomes the bytes 41 00.
void AppendUtf16Le(std::string& out, std::u16string_view text) {
    std::size_t at = out.size();
    out.resize(at + 2 * text.size());
    for (char16_t c : text) {
        out[at++] = static_cast<char>(c & 0xFF);
        out[at++] = static_cast<char>(c >> 8);
    }
}

std::string EncodeIniUtf16Le(std::u16string_view text) {
    std::string out("\xFF\xFE", 2);
    out.reserve(2 + 2 * text.size());
    AppendUtf16Le(out, text);
    return out;
}

// The order is fixed: CR LF U+2028 gives 3, but LF CR gives 1, so the CR then starts an empty line
// of its own.
std::size_t IniLineEndLength(std::u16string_view text, std::size_t pos) {
    std::size_t p = pos;
    if (p < text.size() && text[p] == u'\r')
        ++p;
    if (p < text.size() && text[p] == u'\n')
        ++p;
    if (p < text.size() && text[p] == u'\u2028')
        ++p;
    return p - pos;
}

std::size_t IniTextEnd(std::u16string_view text) {
    std::size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text.size() : nul;
}

std::u16string_view IniLineText(std::u16string_view text, const IniLineSpan& span) {
    return text.substr(span.Start, span.End - span.Start);
}
