/*
 * Tests DecodeHeaderWords, which decodes encoded words in header values, EncodeHeaderText, which
 * writes text for a header, and Base64DecodeText. Inputs are 8-bit strings turned into text with
 * AnsiToWide under a ScopedCodePage. Text outside words, and words in charsets iconv does not
 * know, follow that page, while labelled words follow their own charset. Encoding is checked both
 * by its exact output and by decoding that output back to the original text.
 */
#include "message/HeaderWords.h"
#include "core/CodePage.h"
#include "message/Base64Text.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
    const char* name;
    std::string value; // 8-bit, as a header holds it
    std::u16string expected;
};

// The value is read through the current code page before decoding, so each caller must set a
// ScopedCodePage first. Results are compared as UTF-8 so that failures print readable text.
void ExpectDecodes(const DecodeCase& c) {
    EXPECT_EQ(U8(DecodeHeaderWords(AnsiToWide(c.value))), U8(c.expected)) << c.name;
}

} // namespace

// The encoding letter may be upper or lower case, but a lower-case q word whose text starts with
// "=" stays as text. The result is trimmed of surrounding blanks and line ends. In Q text "_"
// becomes a space and only "=XX" is decoded, so "a_b=5F" gives "a b_", and "=" without two hex
// digits stays. An encoding other than a single B or Q passes its text through unchanged. Base64
// stops at "=", drops an incomplete last group and skips characters outside its alphabet. A new
// "=?" inside an unfinished word starts over there.
TEST(DecodeHeaderWords, DecodesWordsAsHeadersHoldThem) {
    ScopedCodePage cp("windows-1252");
    const DecodeCase cases[] = {
        {"utf-8 base64", "=?utf-8?B?0J/RgNC40LLQtdGC?=", u"Привет"},
        {"lower-case b", "=?utf-8?b?0J/RgNC40LLQtdGC?=", u"Привет"},
        {"upper-case charset", "=?UTF-8?B?0J/RgNC40LLQtdGC?=", u"Привет"},
        {"Q text starting with =", "=?utf-8?Q?=D0=9F?=", u"П"},
        {"lower-case q before = stays", "=?utf-8?q?=D0=9F?=", u"=?utf-8?q?=D0=9F?="},
        {"lower-case q otherwise decodes", "=?utf-8?q?a=D0=9F?=", u"aП"},
        {"space between words dropped",
         "=?utf-8?B?0J/RgNC40LLQtdGC?= =?utf-8?B?0LzQuNGA?=", u"Приветмир"},
        {"text around words", "Re: =?utf-8?B?0LzQuNGA?= end", u"Re: мир end"},
        {"trimmed", " \t plain text \r\n", u"plain text"},
        {"empty", "", u""},
        {"only blanks", " \t ", u""},
        {"iso-8859-1 by its charset", "=?iso-8859-1?Q?caf=E9_au_lait?=", u"café au lait"},
        {"underscore first, then hex", "=?x?Q?a_b=5F?=", u"a b_"},
        {"lower-case hex digits", "=?x?Q?caf=e9?=", u"café"},
        {"= without two hex digits stays", "=?x?Q?a=4?=", u"a=4"},
        {"= with one hex digit stays", "=?x?Q?a=4G?=", u"a=4G"},
        {"unknown encoding taken as it is", "=?x?X?a=41_b?=", u"a=41_b"},
        {"two-letter encoding is unknown", "=?x?BB?YWJj?=", u"YWJj"},
        {"base64 one pad", "=?x?B?YWI=?=", u"ab"},
        {"base64 two pads", "=?x?B?YQ==?=", u"a"},
        {"base64 pad ends the data", "=?x?B?YQ=Jj?=", u"a"},
        {"base64 incomplete group dropped", "=?x?B?YWJjZA?=", u"abc"},
        {"base64 other characters skipped", "=?x?B?Y W.J-j?=", u"abc"},
        {"empty encoded text",
         "=?utf-8?B?"
         "?=",
         u""},
        {"too short to be a word", "=?abc?=", u"=?abc?="},
        {"no closing", "=?utf-8?B?0LzQuNGA", u"=?utf-8?B?0LzQuNGA"},
        {"end too early in the word", "=?a?=bcdefgh", u"=?a?=bcdefgh"},
        {"no question mark inside", "=?abcdef?=x", u"=?abcdef?=x"},
        {"one question mark inside", "=?abcdef?x?=", u"=?abcdef?x?="},
        {"word start inside a word", "=?x=?utf-8?B?0LzQuNGA?=", u"=?xмир"},
        {"second word after a broken one", "=?x =?x?Q?ok?=", u"=?x ok"},
        {"pieces as they are", "a=?b?Q?c", u"a=?b?Q?c"},
    };
    for (const DecodeCase& c : cases)
        ExpectDecodes(c);
}

// Found with real Cyrillic mail: under a Western code page a KOI8-R word was
// readable while the same text in windows-1251 came out as "Ïðîòîêîë".
TEST(DecodeHeaderWords, WordsAreDecodedByTheirCharsetWhateverTheCodePage) {
    // The same labelled words must decode identically under Western, Cyrillic and Central European
    // pages, and SCOPED_TRACE names the page in every failure. A language tag after "*" in the
    // charset is ignored.
    for (const char* page : {"windows-1252", "windows-1251", "windows-1250"}) {
        ScopedCodePage cp(page);
        SCOPED_TRACE(page);
        const DecodeCase cases[] = {
            {"koi8-r", "=?koi8-r?B?8NLJ18XU?=", u"Привет"},
            {"KOI8-R q", "=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", u"Привет"},
            {"windows-1251", "=?windows-1251?B?z/Du8u7q7usg8e7i5fng7ej/?=", u"Протокол совещания"},
            {"iso-8859-5", "=?ISO-8859-5?Q?=BF=E0=DE=E2=DE=DA=DE=DB?=", u"Протокол"},
            {"iso-8859-2", "=?ISO-8859-2?Q?=A3=F3d=BC?=", u"Łódź"},
            {"shift_jis", "=?Shift_JIS?B?g2WDWINn?=", u"テスト"},
            {"iso-2022-jp", "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", u"テスト"},
            {"gb2312", "=?GB2312?B?xOO6ww==?=", u"你好"},
            {"rfc 2231 language ignored", "=?UTF-8*ru?Q?=D0=AF?=", u"Я"},
            {"us-ascii is 7-bit", "=?us-ascii?Q?plain?=", u"plain"},
            // A byte the charset leaves undefined: the character of its value.
            {"windows-1251 0x98", "=?windows-1251?Q?a=98b?=", u"a\u0098b"},
            {"utf-8 stray byte", "=?UTF-8?Q?caf=E9?=", u"café"},
            {"koi8-r 0x98 is defined", "=?KOI8-R?Q?=98?=", u"≤"},
        };
        for (const DecodeCase& c : cases)
            ExpectDecodes(c);
    }
}

// What no charset names goes through the code page: the text outside the
// words, and words whose charset iconv does not know.
TEST(DecodeHeaderWords, UnlabelledTextFollowsTheCodePage) {
    // The byte 0xC0 appears outside any word, in a word whose charset iconv lacks, and in a
    // us-ascii word, and all three go through the code page: À under windows-1252, А under
    // windows-1251. The space between the two words is dropped.
    const std::string value = "\xC0 =?x-unknown?Q?=C0?= =?us-ascii?Q?=C0?=";
    {
        ScopedCodePage cp("windows-1252");
        ExpectDecodes({"western", value, u"À ÀÀ"});
    }
    {
        ScopedCodePage cp("windows-1251");
        ExpectDecodes({"cyrillic", value, u"А АА"});
    }
}

// "=?UTF-8?Q?Ann?= =?UTF-8?Q?a?=" once showed as "Ann a": the white space
// between two encoded words, a folded line's included, was kept as text. A
// sender's space lives inside a word ("_" or "=20"); the space between a word
// and plain text is the text's own.
TEST(DecodeHeaderWords, WhiteSpaceBetweenTwoWordsIsDropped) {
    // Only blanks between two words that both decode are dropped. A broken word such as "=?bad"
    // counts as text, so the spaces on both of its sides stay.
    ScopedCodePage cp("windows-1252");
    const DecodeCase cases[] = {
        {"a space", "=?UTF-8?Q?Ann?= =?UTF-8?Q?a?=", u"Anna"},
        {"a folded line", "=?UTF-8?Q?Ann?=\r\n =?UTF-8?Q?a?=", u"Anna"},
        {"a folded line with a tab", "=?UTF-8?Q?Ann?=\r\n\t=?UTF-8?Q?a?=", u"Anna"},
        {"spaces and tabs", "=?UTF-8?Q?Ann?= \t  =?UTF-8?Q?a?=", u"Anna"},
        {"no space at all", "=?UTF-8?Q?Ann?==?UTF-8?Q?a?=", u"Anna"},
        {"three words", "=?x?Q?a?= =?x?Q?b?=\r\n =?x?Q?c?=", u"abc"},
        {"the space inside a word stays", "=?UTF-8?Q?Anna_?= =?UTF-8?Q?Berg?=", u"Anna Berg"},
        {"encoded space", "=?UTF-8?Q?Anna?= =?UTF-8?Q?=20Berg?=", u"Anna Berg"},
        {"two charsets", "=?ISO-8859-1?Q?caf=E9?= =?UTF-8?B?0LzQuNGA?=", u"caféмир"},
        {"word then text", "=?UTF-8?Q?Anna?= Berg", u"Anna Berg"},
        {"text then word", "Anna =?UTF-8?Q?Berg?=", u"Anna Berg"},
        {"text between words", "=?x?Q?a?= and =?x?Q?b?=", u"a and b"},
        {"text then words", "Re: =?x?Q?a?= =?x?Q?b?= end", u"Re: ab end"},
        {"a broken word between", "=?x?Q?a?= =?bad =?x?Q?b?=", u"a =?bad b"},
        {"a broken word after", "=?x?Q?a?= =?x?Q?b", u"a =?x?Q?b"},
        {"a name and an address", "=?UTF-8?Q?Ann?= =?UTF-8?Q?a?= <anna@example.org>",
         u"Anna <anna@example.org>"},
    };
    for (const DecodeCase& c : cases)
        ExpectDecodes(c);
}

// 20000 unclosed "=?a" starts must come back unchanged, and 20000 adjacent words must each give
// "w". EXPECT_TRUE with == keeps a failure from printing strings of tens of thousands of
// characters.
TEST(DecodeHeaderWords, LongValuesTakeOnePass) {
    ScopedCodePage cp("windows-1252");
    // Many starts without an end, and many ends without a start: each is
    // answered from what was found before.
    std::string starts;
    for (int i = 0; i < 20000; ++i)
        starts += "=?a";
    // The result goes back through WideToAnsi and is compared byte for byte, so a change anywhere
    // in the text fails, not only inside words.
    EXPECT_TRUE(WideToAnsi(DecodeHeaderWords(AnsiToWide(starts))) == starts);

    std::string words;
    std::u16string expected;
    for (int i = 0; i < 20000; ++i) {
        words += "=?x?Q?w?=";
        expected += u"w";
    }
    EXPECT_TRUE(DecodeHeaderWords(AnsiToWide(words)) == expected);
}

// ASCII text with no line break stays as it is, even at 300 characters or as DEL (0x7F). Other
// text, including ASCII that holds a CR or LF, becomes one base64 UTF-8 word.
TEST(EncodeHeaderText, PlainAsciiStaysOtherTextIsOneUtf8Word) {
    ScopedCodePage cp("windows-1252");
    const std::u16string longAscii(300, u'x');
    const struct {
        std::u16string text;
        std::string expected;
    } cases[] = {
        {u"", ""},
        {u"Hello, world", "Hello, world"},
        {longAscii, std::string(300, 'x')},
        {u"Иван Петров", "=?UTF-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?="},
        {u"Ñandú", "=?UTF-8?B?w5FhbmTDug==?="},
        {u"\u007f", "\x7f"},
        // A line break would start a header line of its own.
        {u"x\r\nBcc: y@z.example", "=?UTF-8?B?eA0KQmNjOiB5QHouZXhhbXBsZQ==?="},
        {u"x\ny", "=?UTF-8?B?eAp5?="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeHeaderText(c.text), c.expected) << U8(c.text);

    // 300 letters plus one é still give a single word. It starts at offset 0 with "=?UTF-8?B?",
    // its first "?=" after offset 10 is the last two characters, and it holds no CR, LF or space,
    // so it is not folded.
    std::u16string longText(300, u'x');
    longText += u"é";
    const std::string encoded = EncodeHeaderText(longText);
    EXPECT_EQ(encoded.rfind("=?UTF-8?B?", 0), 0u);
    EXPECT_EQ(encoded.find("?=", 10), encoded.size() - 2);
    EXPECT_EQ(encoded.find_first_of("\r\n "), std::string::npos);
}

TEST(EncodeHeaderText, DecodesBackToTheSameText) {
    ScopedCodePage cp("windows-1252");
    // Each encoded text, read back through the code page and decoded, must equal the original,
    // line break included.
    for (const std::u16string text : {u"Ответ: тест", u"naïve", u"日本語", u"a\r\nb"})
        EXPECT_EQ(U8(DecodeHeaderWords(AnsiToWide(EncodeHeaderText(text)))), U8(text));
}

// With k characters of a group read before "=", k − 1 bytes come out: "YW=Jj" gives "a" and
// "YWJ=Jj" gives "ab". Nothing after the "=" is read, and a leading "=" gives nothing. An
// incomplete last group without "=", such as the lone "Y", is dropped. Characters outside the
// alphabet are skipped, and "AAAA" gives three NUL bytes, so the result may hold zeros.
TEST(Base64DecodeText, FollowsTheLenientRules) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"YWJj", "abc"},
        {"YWJjZA==", "abcd"},
        {"YWJjZGU=", "abcde"},
        {"YWJjZGU=ZZZZ", "abcde"},
        {"YW=Jj", "a"},
        {"YWJ=Jj", "ab"},
        {"=YWJj", ""},
        {"Y", ""},
        {"YWJjZ", "abc"},
        {"Y\r\nW J\tj", "abc"},
        {"Y*W?J!j", "abc"},
        {"+/+/", "\xfb\xff\xbf"},
        {"AAAA", std::string(3, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64DecodeText(c.in), c.out) << c.in;
}
