/*
 * Tests code-page choice and conversion: locale tags to a page, the order in which locale
 * variables are read, switching the current page, and converting between page bytes, UTF-16, UTF-8
 * and any charset iconv accepts. ScopedCodePage sets a page for one scope so that conversions done
 * with the current page do not leak into later tests. Failed or lossy conversions are expected to
 * keep the current page, substitute ? or U+FFFD, or return false.
 */
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(CodePage, LanguageTableFollowsWindowsAnsiChoice) {
    struct Case {
        const char* tag;
        const char* page;
    } cases[] = {
        {"ru_RU.UTF-8", "WINDOWS-1251"}, {"uk_UA", "WINDOWS-1251"}, {"pl_PL.UTF-8", "WINDOWS-1250"},
        {"el_GR", "WINDOWS-1253"},       {"tr_TR", "WINDOWS-1254"}, {"he_IL", "WINDOWS-1255"},
        {"ar_EG", "WINDOWS-1256"},       {"lt_LT", "WINDOWS-1257"}, {"vi_VN", "WINDOWS-1258"},
        {"en_US.UTF-8", "WINDOWS-1252"}, {"C", "WINDOWS-1252"},     {"", "WINDOWS-1252"},
    };
    // A tag whose language is not listed, such as C or the empty tag, gets WINDOWS-1252.
    for (const auto& c : cases)
        EXPECT_EQ(CodePageForLanguage(c.tag), c.page) << c.tag;
}

TEST(CodePage, LocaleVariablesAreReadInPosixOrder) {
    // With LC_ALL unset, LC_CTYPE outranks LANG, so the expected 1251 comes from the ru tag and
    // not from pl.
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv ctype("LC_CTYPE", "ru_RU.UTF-8");
    ScopedEnv lang("LANG", "pl_PL.UTF-8");
    EXPECT_EQ(DefaultCodePageForLocale(), "WINDOWS-1251");
}

TEST(CodePage, UnknownNameKeepsCurrentPage) {
    ScopedCodePage cp("windows-1252");
    // The call reports failure and the page set by cp stays, upper-cased as CodePage returns
    // names.
    EXPECT_FALSE(SetCodePage("no-such-charset"));
    EXPECT_EQ(CodePage(), "WINDOWS-1252");
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    for (const char* page : {"WINDOWS-1252", "WINDOWS-1251", "WINDOWS-1250"}) {
        ScopedCodePage cp(page);
        std::string all;
        // All 256 byte values, NUL and the high half included, must come back unchanged from one
        // round trip.
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all) << page;
    }
}

// Plain ASCII bytes skip iconv only where the page reads them as themselves.
TEST(CodePage, AsciiBytesReadAsThePageSays) {
    struct Case {
        const char* page;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"WINDOWS-1252", "From: Anna <a@x>", u"From: Anna <a@x>"},
        {"WINDOWS-1251", "Re: \xC0", u"Re: \u0410"},
        {"IBM037", "A\xC1\x81", u"\u00A0Aa"}, // EBCDIC: "A" is not 0x41 there
        {"WINDOWS-1252", "A", u"A"},          // and back on a page that keeps ASCII
    };
    // The cases run in order, so a page without ASCII is followed by one with it; the shortcut
    // must be decided per page and not carried over.
    for (const auto& c : cases) {
        ScopedCodePage cp(c.page);
        EXPECT_EQ(AnsiToWide(c.bytes), c.text) << c.page;
    }
}

TEST(CodePage, ConvertsLettersOfThePage) {
    ScopedCodePage cp("windows-1251");
    EXPECT_EQ(AnsiToWide("\xC0\xE0\xA8"), u"\u0410\u0430\u0401");
    // Each character the page lacks becomes one ?; the emoji is a surrogate pair in UTF-16 yet
    // yields a single ?.
    EXPECT_EQ(WideToAnsi(u"\u0410\u00E9\U0001F600x"), "\xC0??x");
}

TEST(CodePage, Utf8RoundTripAndInvalidSequences) {
    std::u16string text = u"a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    // A two-byte lead cut off at the end decodes to one U+FFFD.
    EXPECT_EQ(Utf8ToWide("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\uFFFD");   // encoded surrogate
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong
}

TEST(CodePage, AnyIconvCharset) {
    std::u16string out;
    // The charset is named per call, apart from the current page, and the result goes into out
    // only on success.
    ASSERT_TRUE(CharsetToWide("\xE1\xE2", "koi8-r", out));
    EXPECT_EQ(out, u"\u0410\u0411");
    EXPECT_FALSE(CharsetToWide("x", "x-unknown", out));
    std::string bytes;
    ASSERT_TRUE(WideToCharset(u"\u0104z", "ISO-8859-2", bytes));
    EXPECT_EQ(bytes, "\xA1z");
}

TEST(CodePage, ExactConversionOnlyWhenTheCharsetHoldsEveryCharacter) {
    struct Case {
        std::u16string text;
        const char* charset;
        bool held;
        std::string bytes;
    };
    // Empty text is held by any known charset and gives no bytes, while an unknown charset fails
    // even for plain ASCII.
    const Case cases[] = {
        {u"Caf\u00e9 ?", "iso-8859-1", true, "Caf\xE9 ?"},
        {u"\u0416", "iso-8859-1", false, ""},
        {u"a\U0001F600", "windows-1252", false, ""},
        {u"\u20ac", "windows-1252", true, "\x80"},
        {u"\u0416\U0001F600", "utf-8", true, "\xD0\x96\xF0\x9F\x98\x80"},
        {u"x", "x-unknown", false, ""},
        {u"", "koi8-r", true, ""},
    };
    for (const auto& c : cases) {
        // out starts non-empty so each case checks that it is overwritten, and left empty when the
        // charset cannot hold the text.
        std::string out = "stale";
        EXPECT_EQ(WideToCharsetExact(c.text, c.charset, out), c.held) << c.charset;
        EXPECT_EQ(out, c.bytes) << c.charset;
    }
}
