#pragma once
// One name or subject in many charsets, as senders label them, for the tests
// that follow header text from a received message to what Ostrel stores and
// shows: the record of a check, the viewer's header rows and attachment list,
// and the reply's recipient. Read under the Western code page windows-1252,
// where a Cyrillic word in windows-1251 once came out as "Ïðîòîêîë".

#include "core/TextUtils.h"

#include <string>
#include <vector>

struct THeaderCharsetCase {
    const char* Name;
    // Empty for unlabelled 8-bit text, read through the code page.
    std::string Charset;
    std::string Bytes; // the text in Charset
    char Encoding;     // 'B' or 'Q' for the encoded word
    std::u16string Text;

    // The header form: an encoded word, or the bytes as they are.
    std::string Word() const {
        if (Charset.empty())
            return Bytes;
        if (Encoding == 'B')
            return "=?" + Charset + "?B?" + Base64Encode(Bytes) + "?=";
        std::string q;
        for (unsigned char c : Bytes) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                q += static_cast<char>(c);
            else
                q += Escaped('=', c);
        }
        return "=?" + Charset + "?Q?" + q + "?=";
    }

    // The RFC 2231 form of a file name parameter; unlabelled text is quoted.
    std::string FileNameParameter(const std::string& extension) const {
        if (Charset.empty())
            return "filename=\"" + Bytes + extension + "\"";
        std::string value;
        for (unsigned char c : Bytes + extension) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.')
                value += static_cast<char>(c);
            else
                value += Escaped('%', c);
        }
        return "filename*=" + Charset + "''" + value;
    }

private:
    static std::string Escaped(char mark, unsigned char c) {
        static constexpr char hex[] = "0123456789ABCDEF";
        return {mark, hex[c >> 4], hex[c & 15]};
    }
};

inline std::vector<THeaderCharsetCase> HeaderCharsetCases() {
    return {
        {"windows-1251", "windows-1251",
         "\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB \xF1\xEE\xE2\xE5\xF9\xE0\xED\xE8\xFF", 'B',
         u"Протокол совещания"},
        {"KOI8-R", "KOI8-R",
         "\xF0\xD2\xCF\xD4\xCF\xCB\xCF\xCC \xD3\xCF\xD7\xC5\xDD\xC1\xCE\xC9\xD1", 'Q',
         u"Протокол совещания"},
        {"ISO-8859-5", "ISO-8859-5",
         "\xBF\xE0\xDE\xE2\xDE\xDA\xDE\xDB \xE1\xDE\xD2\xD5\xE9\xD0\xDD\xD8\xEF", 'B',
         u"Протокол совещания"},
        {"ISO-8859-2", "iso-8859-2", "Zaj\xEA\x63ia w \xA3\xF3\x64zi", 'Q', u"Zajęcia w Łódzi"},
        {"Shift_JIS", "Shift_JIS", "\x83\x65\x83\x58\x83\x67", 'B', u"テスト"},
        {"UTF-8 beyond the BMP", "UTF-8", "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x91\x8B", 'Q',
         u"Grüße 👋"},
        {"charset iconv does not know", "x-no-such-charset", "Caf\xE9", 'Q', u"Café"},
        {"unlabelled 8-bit", "", "Caf\xE9", 'B', u"Café"},
        {"byte windows-1251 leaves undefined", "windows-1251", "\xCE\x98", 'B', u"О\u0098"},
    };
}
