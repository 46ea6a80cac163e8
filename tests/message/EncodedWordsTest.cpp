#include "message/EncodedWords.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string text;
    std::string expected; // 8-bit, in the code page of the test
};

void ExpectCases(const std::string& codePage, std::initializer_list<Case> cases) {
    ScopedCodePage cp(codePage);
    for (const Case& c : cases)
        EXPECT_EQ(DecodeEncodedWords(c.text), c.expected) << c.name << " in " << codePage;
}

} // namespace

TEST(DecodeEncodedWords, DecodesTheWordsOfPartNames) {
    ExpectCases(
        "windows-1252",
        {
            {"q iso", "=?iso-8859-1?q?caf=E9?=", "caf\xE9"},
            {"b iso", "=?iso-8859-1?b?Y2Fm6Q==?=", "caf\xE9"},
            {"q underscore", "=?ISO-8859-1?Q?a_b.txt?=", "a b.txt"},
            {"q lower-case hex", "=?ISO-8859-1?Q?caf=e9?=", "caf\xE9"},
            {"q = with one character left", "=?ISO-8859-1?Q?ab=4?=", "ab=4"},
            {"q = last", "=?ISO-8859-1?Q?ab=?=", "ab="},
            {"q = with non-hex kept", "=?ISO-8859-1?Q?a=ZZb=4Gc?=", "a=ZZb=4Gc"},
            {"q empty",
             "=?ISO-8859-1?Q?"
             "?=",
             ""},
            {"encoding letter is the first character", "=?ISO-8859-1?Quux?caf=E9?=", "caf\xE9"},
            {"no encoding letter means base64", "=?ISO-8859-1??YWJj?=", "abc"},
            {"text after a word stays", "=?windows-1252?Q?Report?= final.doc", "Report final.doc"},
            {"text before a word stays", "File: =?windows-1252?Q?x?=", "File: x"},
            {"unlisted charset stays", "=?GB2312?B?xOO6ww==?=", "=?GB2312?B?xOO6ww==?="},
            {"koi8-u taken as it is", "=?KOI8-U?Q?=E1?=", "\xE1"},
            {"space inside stays", "=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?="},
            {"tab inside the charset stays", "=?ISO\t8859-1?Q?a?=", "=?ISO\t8859-1?Q?a?="},
            {"no second question mark", "=?ISO-8859-1?abc", "=?ISO-8859-1?abc"},
            {"no closing", "=?ISO-8859-1?Q?abc", "=?ISO-8859-1?Q?abc"},
            {"charset mark only after five", "=?ISO?Q?x?=", "x"},
            {"utf-8 outside the code page", "=?UTF-8?B?0J/RgNC40LLQtdGC?=", "??????"},
            {"utf-8 inside the code page", "=?utf-8?Q?Gr=C3=BC=C3=9Fe?=",
             "Gr\xFC\xDF"
             "e"},
            {"no words", "plain name.txt", "plain name.txt"},
            {"nul removed", std::string("a\0b\0", 4), "ab"},
            {"nul from a word removed", "=?ISO-8859-1?Q?a=00b?=", "ab"},
            {"empty", "", ""},
        });
}

TEST(DecodeEncodedWords, JoinsAdjacentWords) {
    ExpectCases(
        "windows-1251",
        {
            {"two words joined", "=?UTF-8?B?0J/RgNC40LLQtdGC?= =?UTF-8?B?0LzQuNGA?=",
             "\xCF\xF0\xE8\xE2\xE5\xF2\xEC\xE8\xF0"},
            {"line break and tab between", "=?ISO-8859-1?Q?a?=\r\n\t=?ISO-8859-1?Q?b?=", "ab"},
            {"other text between stays", "=?ISO-8859-1?Q?a?= x =?ISO-8859-1?Q?b?=", "a x b"},
            {"a rejected word breaks the run",
             "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?x y?= =?ISO-8859-1?Q?b?=",
             "a =?ISO-8859-1?Q?x y?= b"},
            {"three in a row", "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=  =?ISO-8859-1?Q?c?=", "abc"},
            {"windows-1251 with a word after", "=?windows-1251?B?zvL3uPI=?= report",
             "\xCE\xF2\xF7\xB8\xF2 report"},
            {"koi8-r becomes windows-1251", "=?koi8-r?B?8NLJ18XU?=", "\xCF\xF0\xE8\xE2\xE5\xF2"},
            {"KOI8-R q", "=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        });
}

TEST(DecodeEncodedWords, SearchesCharsetsInPrefixOrder) {
    ExpectCases(
        "windows-1252",
        {
            {"utf-8 before iso stays",
             "=?UTF-8?B?0LzQuNGA?= =?ISO-8859-1?Q?caf=E9?=", "=?UTF-8?B?0LzQuNGA?= caf\xE9"},
            {"koi8 before windows stays",
             "=?KOI8-R?Q?a?= =?WINDOWS-1252?Q?b?=", "=?KOI8-R?Q?a?= b"},
            {"iso, utf-8, iso: the middle stays",
             "=?ISO-8859-1?Q?a?= =?UTF-8?Q?b?= =?ISO-8859-1?Q?c?=", "a =?UTF-8?Q?b?= c"},
            {"windows then utf-8 after it", "=?WINDOWS-1252?Q?a?= =?UTF-8?Q?b?=", "ab"},
            {"prefixes in any case", "=?wInDoWs-1252?Q?a?= =?uTf-8?Q?b?=", "ab"},
            // What a word decodes to is read again from its second byte on.
            {"decoded text read again", "=?ISO-8859-1?Q?a=3D=3FISO-8859-1=3FQ=3Fx=3F=3D?=", "ax"},
            {"decoded text at the same place is not",
             "=?ISO-8859-1?Q?=3D=3FISO-8859-1=3FQ=3Fx=3F=3D?=", "=?ISO-8859-1?Q?x?="},
        });
}

TEST(DecodeEncodedWords, Iso2022JpBecomesShiftJis) {
    ExpectCases("windows-1252",
                {
                    {"b", "=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=.txt",
                     "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD.txt"},
                    {"lower-case charset", "=?iso-2022-jp?B?GyRCJDMkcyRLJEEkTxsoQg==?=",
                     "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD"},
                });
}

TEST(DecodeEncodedWords, LongTextsTakeOnePass) {
    ScopedCodePage cp("windows-1252");
    // Starts that never close, and many words after a start of a later
    // prefix: each search is answered from the index, not by a new scan.
    std::string open;
    for (int i = 0; i < 50000; ++i)
        open += "=?ISO";
    EXPECT_TRUE(DecodeEncodedWords(open) == open);

    std::string words = "=?UTF-8?Q?u?= ";
    std::string expected = words;
    for (int i = 0; i < 50000; ++i) {
        words += "=?WINDOWS-1252?Q?w?= ";
        expected += "w";
    }
    expected += " ";
    EXPECT_TRUE(DecodeEncodedWords(words) == expected);
}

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
