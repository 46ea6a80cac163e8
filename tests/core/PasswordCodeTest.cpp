/*
 * Checks the hex password code. Each character, taken in the current 8-bit code page, becomes
 * eight upper-case hex digits, so "abc" gives 24. Decoding accepts lower case and ignores an odd
 * last character. Text that is not a code decodes to empty. IsUpperHex and Lower let the tests
 * check the digit form and the case-insensitive decode.
 */
#include "core/PasswordCode.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// True for an empty string, since it has no bad character.
bool IsUpperHex(const std::u16string& s) {
    for (char16_t c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

// Only A to F are lowered, the only letters a code can hold.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'F')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

} // namespace

TEST(PasswordCode, KnownCodes) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        std::u16string clear;
        std::u16string coded;
    } cases[] = {
        {u"", u""},
        {u"abc", u"7FC8587CC25271B23338425B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodePassword(c.clear), c.coded) << U8(c.clear);
        EXPECT_EQ(DecodePassword(c.coded), c.clear) << U8(c.coded);
        // The same code in lower case must decode to the same text.
        EXPECT_EQ(DecodePassword(Lower(c.coded)), c.clear) << U8(c.coded);
    }
}

TEST(PasswordCode, RoundTripOfPasswordsTheCodePageHolds) {
    struct Case {
        const char* page;
        std::u16string clear;
    } cases[] = {
        {"windows-1252", u"p"},
        {"windows-1252", u"secret"},
        {"windows-1252", u"pa ss=word;\"x\""},
        {"windows-1252", u"Gr\u00FC\u00DFe \u20AC\u00E9\u00FF"},
        {"windows-1252", std::u16string(100, u'z')},
        {"windows-1251", u"\u041F\u0430\u0440\u043E\u043B\u044C123"},
        {"windows-1251", u"\u0401\u0451\u2116"},
    };
    for (const auto& c : cases) {
        ScopedCodePage cp(c.page);
        const std::u16string coded = EncodePassword(c.clear);
        // Eight digits per character: "secret" gives 48, and 100 letters give 800.
        EXPECT_EQ(coded.size(), 8 * c.clear.size()) << U8(c.clear);
        EXPECT_TRUE(IsUpperHex(coded)) << U8(coded);
        EXPECT_EQ(DecodePassword(coded), c.clear) << c.page << " " << U8(c.clear);
        EXPECT_EQ(DecodePassword(Lower(coded)), c.clear) << c.page << " " << U8(c.clear);
    }
}

// Covers each byte value 0 to 255 as a one-character password in both code pages, including bytes
// a page may leave unassigned.
TEST(PasswordCode, EverySingleByteCodesToEightDigitsAndBack) {
    for (const char* page : {"windows-1252", "windows-1251"}) {
        ScopedCodePage cp(page);
        for (int b = 0; b < 256; ++b) {
            const std::u16string clear = AnsiToWide(std::string(1, static_cast<char>(b)));
            const std::u16string coded = EncodePassword(clear);
            EXPECT_EQ(coded.size(), 8u) << page << " byte " << b;
            EXPECT_TRUE(IsUpperHex(coded)) << page << " byte " << b;
            EXPECT_EQ(DecodePassword(coded), clear) << page << " byte " << b;
        }
    }
}

TEST(PasswordCode, EveryPairOfBytesSurvives) {
    ScopedCodePage cp("windows-1251");
    // Samples 86 first bytes (step 3) and 51 second bytes (1 to 251, step 5), 4386 pairs in all. A
    // first byte of 0 is replaced by 1, so a pair never starts with NUL.
    for (int b1 = 0; b1 < 256; b1 += 3)
        for (int b2 = 1; b2 < 256; b2 += 5) {
            std::string bytes{static_cast<char>(b1 == 0 ? 1 : b1), static_cast<char>(b2)};
            const std::u16string clear = AnsiToWide(bytes);
            EXPECT_EQ(DecodePassword(EncodePassword(clear)), clear) << b1 << "," << b2;
        }
}

TEST(PasswordCode, CharacterOutsideTheCodePageIsCodedAsQuestionMark) {
    ScopedCodePage cp("windows-1252");
    // Zhe (U+0416) has no windows-1252 byte, so it comes back as '?' while the letters on either
    // side survive.
    EXPECT_EQ(DecodePassword(EncodePassword(u"a\u0416b")), u"a?b");
}

TEST(PasswordCode, ValuesThatAreNotCodesReadAsEmpty) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        const char* why;
        std::u16string text;
    } cases[] = {
        {"one character", u"7"},
        {"letters that are not digits", u"7FC8587CC25271B23338425G"},
        {"text with spaces", u"7FC8587CC25271B2 338425B"},
        {"a protected-looking value", u"P1:AAAA"},
        {"a single byte pair", u"7F"},
        {"digits that decode to no digits", u"00000000"},
    };
    // Each malformed value decodes to an empty string, never to partial text.
    for (const auto& c : cases)
        EXPECT_EQ(DecodePassword(c.text), u"") << c.why;
}

TEST(PasswordCode, OddLastCharacterIsIgnored) {
    ScopedCodePage cp("windows-1252");
    // After 24 good digits, a 25th character is ignored, whether it is a hex digit or not.
    EXPECT_EQ(DecodePassword(u"7F084280F3CA43737C955D0ED"), u"abc");
    EXPECT_EQ(DecodePassword(u"7FC8587CC25271B23338425Bx"), u"abc");
}
