/*
 * Tests text helpers: size text with one decimal and ties to even, the locale's decimal separator,
 * name and e-mail checks, random names, sums of UTF-16 code units, KOI8-R to windows-1251 byte
 * mapping, charset decoding of 8-bit text, Base64 without line breaks, and a 1-based substring
 * search. Several cases set the code page or locale variables for their scope through
 * ScopedCodePage and ScopedEnv.
 */
#include "core/TextUtils.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

// Below 1024 and for any negative value the bytes are printed as they are; from 1024 they are
// divided by 1024 into KB, and from 1048576 by 1048576 into MB. INT32_MAX / 1048576 = 2047.999999,
// which is 2048.0000 with four decimals, hence 2048.0 MB.
TEST(SizeToText, OneDecimalHalvesToEven) {
    struct Case {
        int32_t bytes;
        const char16_t* text;
    } cases[] = {
        {0, u"0 B"},
        {1, u"1 B"},
        {1023, u"1023 B"},
        {-1, u"-1 B"},
        {INT32_MIN, u"-2147483648 B"},
        {1024, u"1.0 KB"},
        {1280, u"1.2 KB"}, // 1.25: half goes to the even 2
        {1792, u"1.8 KB"}, // 1.75: half goes to the even 8
        {1331, u"1.3 KB"}, // 1.2998
        {1536, u"1.5 KB"},
        {10342, u"10.1 KB"},     // 10.0996
        {1048575, u"1024.0 KB"}, // 1023.9990 held with four decimals first
        {1048576, u"1.0 MB"},
        {1572864, u"1.5 MB"},
        {1310720, u"1.2 MB"}, // 1.25
        {1835008, u"1.8 MB"}, // 1.75
        {1205850, u"1.2 MB"}, // 1.149988 is 1.1500 with four decimals, a half again
        {INT32_MAX, u"2048.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(SizeToText(c.bytes, u".")), U8(c.text)) << c.bytes;
}

// The separator given is put in as it is, and 1024,0 shows that no thousands grouping is added.
TEST(SizeToText, UsesTheGivenSeparatorAndNoThousandsSeparator) {
    EXPECT_EQ(U8(SizeToText(1280, u",")), "1,2 KB");
    EXPECT_EQ(U8(SizeToText(1048575, u",")), "1024,0 KB");
    EXPECT_EQ(U8(SizeToText(999, u",")), "999 B");
}

// Each case sets or unsets LC_ALL, LC_NUMERIC and LANG; LC_ALL=C overrides the German LANG, and an
// uninstalled name falls back, so every case gives ".".
TEST(SizeToText, SeparatorComesFromTheNumericLocale) {
    struct Case {
        const char* all;
        const char* numeric;
        const char* lang;
    } cases[] = {
        {nullptr, nullptr, nullptr},
        {"C", nullptr, "de_DE.UTF-8"},
        {nullptr, "POSIX", nullptr},
        {nullptr, "C.UTF-8", nullptr},
        {nullptr, "xx_NOWHERE.UTF-8", nullptr}, // not installed: falls back
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.all ? std::optional<std::string>(c.all) : std::nullopt);
        ScopedEnv numeric("LC_NUMERIC",
                          c.numeric ? std::optional<std::string>(c.numeric) : std::nullopt);
        ScopedEnv lang("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        EXPECT_EQ(U8(LocaleDecimalSeparator()), ".");
        EXPECT_EQ(U8(SizeToText(1280)), "1.2 KB");
    }
}

TEST(TextChecks, IsValidName) {
    struct Case {
        const char16_t* name;
        bool valid;
    } cases[] = {
        {u"", false},    {u"   ", false},  {u"My mail", true}, {u" x ", true},
        {u"a;b", false}, {u"a\"b", false}, {u"a\\b", false},   {u"a/b", false},
        {u"a*b", false}, {u"a?b", false},  {u"a:b", false},    {u"a<b", false},
        {u"a>b", false}, {u"Почта", true}, {u"a|b,c@d", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidName(c.name), c.valid) << U8(c.name);
}

TEST(TextChecks, IsValidEMail) {
    struct Case {
        const char16_t* address;
        bool valid;
    } cases[] = {
        {u"a@b.c", true},
        {u"a@b.c.", false},  // ends with a dot
        {u"a@.cd", true},    // the dot may follow "@" directly
        {u"a@bc", false},    // too short and no dot
        {u"ab@cde", false},  // no dot after "@"
        {u"a.b@cde", false}, // the dot before "@" does not count
        {u"@ab.cd", false},  // starts with "@"
        {u"ab.cd", false},   // no "@"
        {u"a@b@c.d", false}, // two "@"
        {u"a@b.", false},    // four characters
        {u"a b@c.d", false}, // space
        {u"john.smith@mail.example.com", true},
        {u"x\"y@b.cd", false},
        {u"x\\y@b.cd", false},
        {u"x/y@b.cd", false},
        {u"x*y@b.cd", false},
        {u"x?y@b.cd", false},
        {u"x:y@b.cd", false},
        {u"x<y@b.cd", false},
        {u"x>y@b.cd", false},
        {u"x,y@b.cd", false},
        {u"x;y@b.cd", false},
        {u"x+tag@b.cd", true},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidEMail(c.address), c.valid) << U8(c.address);
}

// All 200 names must differ as well as be 30 ASCII letters or digits.
TEST(RandomName, ThirtyLettersAndDigitsThatDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string name = RandomName();
        ASSERT_EQ(name.size(), 30u);
        for (char c : name)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                << name;
        seen.insert(name);
    }
    // Calls in quick succession must not repeat (62^30 names).
    EXPECT_EQ(seen.size(), 200u);
}

// Code units are summed into int32 with wrap: 97+98 = 195; 32769*65535 = 2147516415 exceeds
// INT32_MAX and wraps to a negative value; an emoji counts as its two surrogates.
TEST(CodeUnitSum, SumsAndWraps) {
    struct Case {
        std::u16string text;
        int32_t sum;
    } cases[] = {
        {u"", 0},
        {u"ab", 195},
        {u"\uFFFF", 65535},
        {std::u16string(32769, u'\uFFFF'), static_cast<int32_t>(32769u * 65535u)}, // wraps
        {u"\U0001F600", 0xD83D + 0xDE00},                                          // code units
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeUnitSum(c.text), c.sum) << c.text.size();
    EXPECT_LT(CodeUnitSum(std::u16string(32769, u'\uFFFF')), 0);
}

// Expected bytes come from decoding every KOI8-R byte 0xC0..0xFF plus 0xA3 and 0xB3 with
// CharsetToWide and encoding the result as CP1251; equal sizes show one byte per letter, so the
// mapping can be checked byte by byte.
TEST(Koi8ToWin1251, EveryLetterMatchesIconv) {
    std::string koi;
    for (int b = 0xC0; b <= 0xFF; ++b)
        koi.push_back(static_cast<char>(b));
    koi += "\xA3\xB3";
    std::u16string letters;
    ASSERT_TRUE(CharsetToWide(koi, "KOI8-R", letters));
    std::string expected;
    ASSERT_TRUE(WideToCharset(letters, "CP1251", expected));
    ASSERT_EQ(expected.size(), koi.size());
    std::string mapped = Koi8ToWin1251(koi);
    for (size_t i = 0; i < koi.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(mapped[i]), static_cast<unsigned char>(expected[i]))
            << "KOI8-R byte " << std::hex << (static_cast<unsigned char>(koi[i]) + 0);
    EXPECT_EQ(Koi8ToWin1251("\xC1\xE1"), "\xE0\xC0");
}

// All other bytes below 0xC0 pass unchanged, as do an empty string and an embedded NUL, whose
// length of 3 is kept.
TEST(Koi8ToWin1251, KeepsEveryByteThatIsNotALetter) {
    for (int b = 0; b < 0xC0; ++b) {
        if (b == 0xA3 || b == 0xB3)
            continue;
        std::string in(1, static_cast<char>(b));
        EXPECT_EQ(Koi8ToWin1251(in), in) << b;
    }
    EXPECT_EQ(Koi8ToWin1251(""), "");
    EXPECT_EQ(Koi8ToWin1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// Under windows-1252, AnsiToWide turns each byte into one character, and DecodeCharset undoes that
// before decoding with the named charset; an empty or unknown name returns the text unchanged, and
// "utf8" is accepted too.
TEST(DecodeCharset, NamesAreCaseInsensitive) {
    ScopedCodePage cp("windows-1252");
    // "Grüße" and "привет" as an 8-bit reader saw them.
    std::u16string utf8Seen = AnsiToWide("Gr\xC3\xBC\xC3\x9F"
                                         "e");
    std::u16string koiSeen = AnsiToWide("\xD0\xD2\xC9\xD7\xC5\xD4");
    struct Case {
        std::u16string text;
        const char16_t* charset;
        std::u16string result;
    } cases[] = {
        {utf8Seen, u"utf-8", u"Grüße"},  {utf8Seen, u"UTF-8", u"Grüße"},
        {utf8Seen, u"Utf-8", u"Grüße"},  {koiSeen, u"koi8-r", u"привет"},
        {koiSeen, u"KOI8-R", u"привет"}, {utf8Seen, u"windows-1251", u"GrГјГџe"},
        {utf8Seen, u"", utf8Seen},       {utf8Seen, u"no-such-charset", utf8Seen},
        {utf8Seen, u"utf8", u"Grüße"},   {u"", u"utf-8", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(DecodeCharset(c.text, c.charset)), U8(c.result)) << U8(c.charset);
}

// With a different code page the 8-bit characters differ, yet decoding as KOI8-R must still reach
// the same letters, so DecodeCharset uses the page that produced them.
TEST(DecodeCharset, Koi8UnderTheRussianCodePage) {
    ScopedCodePage cp("windows-1251");
    std::u16string seen = AnsiToWide("\xF0\xD2\xC9\xD7\xC5\xD4, \xB3\xA3!");
    EXPECT_EQ(U8(DecodeCharset(seen, u"koi8-r")), U8(u"Привет, Ёё!"));
    // KOI8-R defines 0x98; no longer a replacement character.
    EXPECT_EQ(U8(DecodeCharset(AnsiToWide("\x98"), u"koi8-r")), U8(u"≤"));
}

// Standard vectors include padding of one and two "=" and the alphabet's last two characters "+"
// and "/"; 57 bytes give 76 characters and 300 give 400, with no CR or LF inserted.
TEST(Base64Encode, KnownVectors) {
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {std::string("\0", 1), "AA=="},
        {"\xFF\xFE\xFD", "//79"},
        {"\xFB\xEF\xBE", "++++"},
        {std::string(57, 'x'), // 76 characters, still no line break
         "eHh4"
         "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
    std::string longText = Base64Encode(std::string(300, 'x'));
    EXPECT_EQ(longText.size(), 400u);
    EXPECT_EQ(longText.find_first_of("\r\n"), std::string::npos);
}

// Positions are 1-based and 0 means no match: an empty needle, a start below 1, a start past the
// text and a needle longer than the text all give 0; "b" from 3 in "abcabc" gives 5.
TEST(PosEx, SearchesFromAPosition) {
    struct Case {
        const char* needle;
        const char* text;
        int start;
        int pos;
    } cases[] = {
        {"b", "abcabc", 1, 2},   {"b", "abcabc", 2, 2},    {"b", "abcabc", 3, 5},
        {"b", "abcabc", 6, 0},   {"bc", "abcabc", 5, 5},   {"bc", "abcabc", 6, 0},
        {"abc", "abcabc", 4, 4}, {"abc", "abcabc", 5, 0},  {"", "abc", 1, 0},
        {"a", "abc", 0, 0},      {"a", "abc", -5, 0},      {"a", "", 1, 0},
        {"abcd", "abc", 1, 0},   {"c", "abc", 3, 3},       {"c", "abc", 4, 0},
        {"x", "abc", 1, 0},      {"a", "abc", INT_MAX, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PosEx(c.needle, c.text, c.start), c.pos)
            << c.needle << " in " << c.text << " from " << c.start;
}
