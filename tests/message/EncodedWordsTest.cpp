/*
 * Tests DecodeEncodedWords, which turns encoded words in part names into text, and JisToShiftJis,
 * which converts the double-byte runs between JIS escapes into Shift_JIS bytes. Every case runs
 * under a code page set by ScopedCodePage, because text outside words, and words whose charset
 * iconv does not know, are read through that page. The cases fix which words are accepted, how
 * adjacent words join, the order in which charset prefixes are searched, how undefined bytes map,
 * and that inputs with 50000 word starts still give the expected text.
 */
#include "message/EncodedWords.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One input byte string, the text it must decode to, and a name printed with any failure.
struct Case {
    const char* name;
    std::string text;
    std::u16string expected;
};

// Sets the code page once for all cases. It compares UTF-8 copies so that a failure prints
// readable text instead of UTF-16 units.
void ExpectCases(const std::string& codePage, std::initializer_list<Case> cases) {
    ScopedCodePage cp(codePage);
    for (const Case& c : cases)
        EXPECT_EQ(U8(DecodeEncodedWords(c.text)), U8(c.expected)) << c.name << " in " << codePage;
}

} // namespace

// The encoding letter is the first character after the second question mark, and an empty letter
// means base64. In Q text, "=" stays as it is unless two hex digits follow. A space or tab inside
// a word, a charset off the recognised list such as GB2312, or a missing closing "?=" keeps the
// whole word as text. A listed charset that iconv lacks, such as "ISO", is read through the code
// page. NUL characters are removed, whether they come from the input or from a decoded word.
TEST(DecodeEncodedWords, DecodesTheWordsOfPartNames) {
    ExpectCases(
        "windows-1252",
        {
            {"q iso", "=?iso-8859-1?q?caf=E9?=", u"café"},
            {"b iso", "=?iso-8859-1?b?Y2Fm6Q==?=", u"café"},
            {"q underscore", "=?ISO-8859-1?Q?a_b.txt?=", u"a b.txt"},
            {"q lower-case hex", "=?ISO-8859-1?Q?caf=e9?=", u"café"},
            {"q = with one character left", "=?ISO-8859-1?Q?ab=4?=", u"ab=4"},
            {"q = last", "=?ISO-8859-1?Q?ab=?=", u"ab="},
            {"q = with non-hex kept", "=?ISO-8859-1?Q?a=ZZb=4Gc?=", u"a=ZZb=4Gc"},
            {"q empty",
             "=?ISO-8859-1?Q?"
             "?=",
             u""},
            {"encoding letter is the first character", "=?ISO-8859-1?Quux?caf=E9?=", u"café"},
            {"no encoding letter means base64", "=?ISO-8859-1??YWJj?=", u"abc"},
            {"text after a word stays", "=?windows-1252?Q?Report?= final.doc", u"Report final.doc"},
            {"text before a word stays", "File: =?windows-1252?Q?x?=", u"File: x"},
            {"unlisted charset stays", "=?GB2312?B?xOO6ww==?=", u"=?GB2312?B?xOO6ww==?="},
            {"koi8-u by its charset", "=?KOI8-U?Q?=A4?=", u"є"},
            {"space inside stays", "=?UTF-8?Q?a b?=", u"=?UTF-8?Q?a b?="},
            {"tab inside the charset stays", "=?ISO\t8859-1?Q?a?=", u"=?ISO\t8859-1?Q?a?="},
            {"no second question mark", "=?ISO-8859-1?abc", u"=?ISO-8859-1?abc"},
            {"no closing", "=?ISO-8859-1?Q?abc", u"=?ISO-8859-1?Q?abc"},
            {"charset unknown to iconv: the code page", "=?ISO?Q?x=E9?=", u"xé"},
            {"utf-8 outside the code page", "=?UTF-8?B?0J/RgNC40LLQtdGC?=", u"Привет"},
            {"utf-8 inside the code page", "=?utf-8?Q?Gr=C3=BC=C3=9Fe?=", u"Grüße"},
            {"windows-1251 outside the code page", "=?windows-1251?B?zvL3uPI=?=", u"Отчёт"},
            {"iso-8859-5", "=?ISO-8859-5?Q?=BF=E0=D8?=", u"При"},
            {"iso-8859-2", "=?ISO-8859-2?Q?=A3=F3d=BC?=", u"Łódź"},
            {"text outside words in the code page", "\xC9t\xE9 =?UTF-8?Q?=D0=AF?=", u"Été Я"},
            {"no words", "plain name.txt", u"plain name.txt"},
            {"nul removed", std::string("a\0b\0", 4), u"ab"},
            {"nul from a word removed", "=?ISO-8859-1?Q?a=00b?=", u"ab"},
            {"empty", "", u""},
        });
}

// Words separated only by spaces, tabs or a CRLF are joined with nothing between them, while other
// text between words keeps its spacing. A word rejected for holding a space stays as text and ends
// the run, so the spaces around it remain.
TEST(DecodeEncodedWords, JoinsAdjacentWords) {
    ExpectCases(
        "windows-1251",
        {
            {"two words joined", "=?UTF-8?B?0J/RgNC40LLQtdGC?= =?UTF-8?B?0LzQuNGA?=", u"Приветмир"},
            {"line break and tab between", "=?ISO-8859-1?Q?a?=\r\n\t=?ISO-8859-1?Q?b?=", u"ab"},
            {"other text between stays", "=?ISO-8859-1?Q?a?= x =?ISO-8859-1?Q?b?=", u"a x b"},
            {"a rejected word breaks the run",
             "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?x y?= =?ISO-8859-1?Q?b?=",
             u"a =?ISO-8859-1?Q?x y?= b"},
            {"three in a row", "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=  =?ISO-8859-1?Q?c?=", u"abc"},
            {"windows-1251 with a word after", "=?windows-1251?B?zvL3uPI=?= report",
             u"Отчёт report"},
            {"koi8-r by its charset", "=?koi8-r?B?8NLJ18XU?=", u"Привет"},
            {"KOI8-R q", "=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", u"Привет"},
            {"iso-8859-1 is not the code page", "=?ISO-8859-1?Q?caf=E9?=", u"café"},
        });
}

// Charset prefixes are searched in turn, ISO and WINDOWS before UTF-8 and WINDOWS before KOI8. A
// word that lies before an already decoded word of a prefix searched earlier stays as text.
TEST(DecodeEncodedWords, SearchesCharsetsInPrefixOrder) {
    ExpectCases(
        "windows-1252",
        {
            {"utf-8 before iso stays",
             "=?UTF-8?B?0LzQuNGA?= =?ISO-8859-1?Q?caf=E9?=", u"=?UTF-8?B?0LzQuNGA?= café"},
            {"koi8 before windows stays",
             "=?KOI8-R?Q?a?= =?WINDOWS-1252?Q?b?=", u"=?KOI8-R?Q?a?= b"},
            {"iso, utf-8, iso: the middle stays",
             "=?ISO-8859-1?Q?a?= =?UTF-8?Q?b?= =?ISO-8859-1?Q?c?=", u"a =?UTF-8?Q?b?= c"},
            {"windows then utf-8 after it", "=?WINDOWS-1252?Q?a?= =?UTF-8?Q?b?=", u"ab"},
            {"prefixes in any case", "=?wInDoWs-1252?Q?a?= =?uTf-8?Q?b?=", u"ab"},
            // What a word decodes to is read again from its second character on.
            {"decoded text read again", "=?ISO-8859-1?Q?a=3D=3FISO-8859-1=3FQ=3Fx=3F=3D?=", u"ax"},
            {"decoded text at the same place is not",
             "=?ISO-8859-1?Q?=3D=3FISO-8859-1=3FQ=3Fx=3F=3D?=", u"=?ISO-8859-1?Q?x?="},
        });
}

// Decoded by iconv to Unicode, no longer to Shift_JIS bytes in the code page.
TEST(DecodeEncodedWords, Iso2022JpByItsCharset) {
    // ISO-2022-JP words decode straight to Unicode, and text after the word, such as ".txt", is
    // kept.
    ExpectCases(
        "windows-1252",
        {
            {"b", "=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=.txt", u"こんにちは.txt"},
            {"lower-case charset", "=?iso-2022-jp?B?GyRCJDMkcyRLJEEkTxsoQg==?=", u"こんにちは"},
        });
}

// A byte the declared charset does not define keeps the code page's rule:
// the character of the same value.
TEST(DecodeEncodedWords, UndefinedBytesBecomeTheCharacterOfTheSameValue) {
    // Windows-1251 leaves 0x98 undefined, so it becomes U+0098, and a lone 0xE9 in UTF-8 becomes
    // é. KOI8-R defines 0x98, so that byte maps to KOI8-R's own character.
    ExpectCases("windows-1251", {
                                    {"windows-1251 0x98", "=?windows-1251?Q?a=98b?=", u"a\u0098b"},
                                    {"utf-8 stray byte", "=?UTF-8?Q?caf=E9?=", u"café"},
                                    {"koi8-r 0x98 is defined", "=?KOI8-R?Q?=98?=", u"≤"},
                                });
}

TEST(DecodeEncodedWords, LongTextsTakeOnePass) {
    ScopedCodePage cp("windows-1252");
    // Starts that never close, and many words after a start of a later
    // prefix: each search is answered from the index, not by a new scan.
    std::string open;
    // The string is 5 × 50000 = 250000 characters of unclosed starts. It must come back as the
    // same text, and EXPECT_TRUE with == keeps a failure from printing both strings.
    for (int i = 0; i < 50000; ++i)
        open += "=?ISO";
    EXPECT_TRUE(DecodeEncodedWords(open) == AnsiToWide(open));

    // The leading UTF-8 word lies before WINDOWS-1252 words, so it stays as text together with its
    // space. Each later word decodes to "w", the spaces between those words are dropped, and the
    // final space after the last word stays.
    std::string words = "=?UTF-8?Q?u?= ";
    std::u16string expected = AnsiToWide(words);
    for (int i = 0; i < 50000; ++i) {
        words += "=?WINDOWS-1252?Q?w?= ";
        expected += u"w";
    }
    expected += u" ";
    EXPECT_TRUE(DecodeEncodedWords(words) == expected);
}

// Each byte pair between ESC $ B and ESC ( B becomes one Shift_JIS pair, and bytes outside those
// escapes are copied. Any other escape, or one cut off at the end, is dropped. A lone last byte in
// double-byte mode is dropped, and that mode lasts to the end when no closing escape comes.
TEST(JisToShiftJis, ConvertsPairsBetweenEscapes) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"hiragana", "\x1b$B$3$s$K$A$O\x1b(B", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD"},
        {"kanji, katakana, punctuation", "\x1b$BF|K\\8l%F%-%9%H!\"4A;z\x1b(B",
         "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67\x81\x41\x8A\xBF\x8E\x9A"},
        {"ascii around", "a\x1b$B$3\x1b(Bb",
         "a\x82\xB1"
         "b"},
        {"ascii kept outside", "plain", "plain"},
        {"other escapes skipped", "a\x1b(Jb\x1b$@c", "abc"},
        {"escape at the end", "a\x1b$", "a"},
        {"lone last byte dropped", "\x1b$B$3$", "\x82\xB1"},
        {"mode stays on to the end", "\x1b$B$3", "\x82\xB1"},
        {"row above 0x5e", "\x1b$Bp!\x1b(B", "\xE8\x9F"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JisToShiftJis(c.in), c.out) << c.name;
}
