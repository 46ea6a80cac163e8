/*
 * Runs the same typed read and write checks on two TCustomIniFileW stores, the in-memory
 * TMemIniFileW and the file-backed TIniFileW, each built fresh by Stores(). Values are written as
 * strings and read back through ReadInteger, ReadBool, the date, time and float readers and
 * ReadBinaryStream, so one table of parsing rules covers both stores. The file store hands values
 * back trimmed, so a few integer cases expect a different result there, and the trims flag chooses
 * which column applies.
 */
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/MemIniFileW.h"
#include "support/TestHelpers.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace {

struct Store {
    const char* name;
    // Whether values come back trimmed (read from the file, not from memory).
    bool trims;
    // Receives the test's TempDir so the file store writes inside it; the memory store ignores it
    // and gets an empty file name.
    std::function<std::unique_ptr<TCustomIniFileW>(const TempDir&)> make;
};

std::vector<Store> Stores() {
    return {
        {"TMemIniFileW", false, [](const TempDir&) { return std::make_unique<TMemIniFileW>(u""); }},
        {"TIniFileW", true,
         [](const TempDir& d) {
             // Each test makes its own TempDir, so this fixed name is never shared between tests.
             return std::make_unique<TIniFileW>(Utf8ToWide((d / "f.ini").string()));
         }},
    };
}

} // namespace

TEST(CustomIniFileW, ReadIntegerFollowsTheIntegerRules) {
    // Hex takes a 0x, 0X, $ or bare x prefix and is read as 32 bits, so 0xFFFFFFFF is -1 and
    // 0x80000000 is INT32_MIN while 0x100000000 gives the default; a minus negates the hex value,
    // so -$FFFFFFFF is -(-1) = 1.
    struct Case {
        std::u16string text;
        int32_t expected; // with default 77
        int32_t trimmed;  // as read back trimmed from a file
    } cases[] = {
        {u"0x1F", 31, 31},
        {u"0X1f", 31, 31},
        {u"$1F", 31, 31},
        {u"x1f", 31, 31},
        {u"0xFFFFFFFF", -1, -1},
        {u"0x80000000", INT32_MIN, INT32_MIN},
        {u"0x100000000", 77, 77},
        {u"$000000001", 1, 1},
        {u"-0x10", -16, -16},
        {u"-$FFFFFFFF", 1, 1},
        {u"0x", 77, 77},
        {u"$", 77, 77},
        {u"", 77, 77},
        {u"12abc", 77, 77},
        {u"1.5", 77, 77},
        {u"2147483648", 77, 77},
        {u"2147483647", INT32_MAX, INT32_MAX},
        {u"-2147483648", INT32_MIN, INT32_MIN},
        {u"-2147483649", 77, 77},
        {u"+5", 5, 5},
        {u"  42", 42, 42},
        {u"42 ", 77, 42},
        {u"- 4", 77, 77},
        {u"007", 7, 7},
        {u"0", 0, 0},
        {u"\u0661", 77, 77},
        {u"1e3", 77, 77},
        {u"0x1G", 77, 77},
    };
    for (const auto& store : Stores()) {
        TempDir dir;
        auto ini = store.make(dir);
        // Only the trailing space tells the stores apart: from memory "42 " is rejected, from the
        // file it is trimmed and read as 42; a leading space or plus is accepted by both.
        for (const auto& c : cases) {
            // Every case overwrites the same key, so nothing from the previous case can be read
            // back.
            ini->WriteString(u"S", u"k", c.text);
            EXPECT_EQ(ini->ReadInteger(u"S", u"k", 77), store.trims ? c.trimmed : c.expected)
                << store.name << " '" << U8(c.text) << "'";
        }
        // A key that was never written returns the caller's default.
        EXPECT_EQ(ini->ReadInteger(u"S", u"missing", -3), -3) << store.name;
        for (int32_t v : {-5, 0, 110, INT32_MIN, INT32_MAX}) {
            ini->WriteInteger(u"S", u"n", v);
            EXPECT_EQ(ini->ReadInteger(u"S", u"n", 1), v) << store.name;
        }
        ini->WriteInteger(u"S", u"n", -5);
        // WriteInteger stores plain decimal text.
        EXPECT_EQ(ini->ReadString(u"S", u"n", u""), u"-5") << store.name;
    }
}

// Text that parses as a nonzero integer is true and 0 or 0x0 is false; text that is no integer,
// such as true, yes or empty, returns the default.
TEST(CustomIniFileW, ReadBoolIsAnyNumberButZero) {
    struct Case {
        std::u16string text;
        bool defFalse, defTrue;
    } cases[] = {
        {u"1", true, true},   {u"2", true, true},     {u"-1", true, true},
        {u"0", false, false}, {u"true", false, true}, {u"yes", false, true},
        {u"", false, true},   {u"0x0", false, false}, {u"$10", true, true},
    };
    for (const auto& store : Stores()) {
        TempDir dir;
        auto ini = store.make(dir);
        for (const auto& c : cases) {
            ini->WriteString(u"S", u"b", c.text);
            EXPECT_EQ(ini->ReadBool(u"S", u"b", false), c.defFalse) << store.name << U8(c.text);
            EXPECT_EQ(ini->ReadBool(u"S", u"b", true), c.defTrue) << store.name << U8(c.text);
        }
        ini->WriteBool(u"S", u"b", true);
        EXPECT_EQ(ini->ReadString(u"S", u"b", u""), u"1");
        ini->WriteBool(u"S", u"b", false);
        EXPECT_EQ(ini->ReadString(u"S", u"b", u""), u"0");
    }
}

TEST(CustomIniFileW, DatesTimesAndFloatsUseFixedTextForms) {
    TDateTime date, time, both;
    ASSERT_TRUE(TryEncodeDate(2026, 3, 9, date));
    ASSERT_TRUE(TryEncodeTime(7, 5, 0, 0, time));
    // TDateTime keeps the day in its integer part and the time in its fraction, so adding gives
    // that day at that time.
    both = date + time;
    for (const auto& store : Stores()) {
        TempDir dir;
        auto ini = store.make(dir);
        ini->WriteDate(u"S", u"d", date);
        ini->WriteTime(u"S", u"t", time);
        ini->WriteDateTime(u"S", u"dt", both);
        // A date-time with no time part is written as the date alone and reads back unchanged.
        ini->WriteDateTime(u"S", u"midnight", date);
        ini->WriteFloat(u"S", u"f", 0.1);
        EXPECT_EQ(ini->ReadString(u"S", u"d", u""), u"2026-03-09");
        EXPECT_EQ(ini->ReadString(u"S", u"t", u""), u"07:05:00");
        EXPECT_EQ(ini->ReadString(u"S", u"dt", u""), u"2026-03-09 07:05:00");
        EXPECT_EQ(ini->ReadString(u"S", u"midnight", u""), u"2026-03-09");
        // 0.1 is written in its shortest form rather than with every digit, yet reads back exactly
        // equal as a double.
        EXPECT_EQ(ini->ReadString(u"S", u"f", u""), u"0.1");
        EXPECT_EQ(ini->ReadDate(u"S", u"d", 0), date);
        EXPECT_NEAR(ini->ReadTime(u"S", u"t", 0), time, 1e-9);
        EXPECT_NEAR(ini->ReadDateTime(u"S", u"dt", 0), both, 1e-9);
        EXPECT_EQ(ini->ReadDateTime(u"S", u"midnight", 0), date);
        EXPECT_EQ(ini->ReadFloat(u"S", u"f", 0), 0.1);
        struct Bad {
            std::u16string text;
        } bad[] = {{u""}, {u"2026-02-30"}, {u"yesterday"}, {u"25:00"}, {u"1,5"}, {u"2026-03-09x"}};
        // Each bad text must give the default from every reader: an impossible day, hour 25, a
        // comma as decimal point and trailing characters are all rejected.
        for (const auto& b : bad) {
            ini->WriteString(u"S", u"x", b.text);
            EXPECT_EQ(ini->ReadDate(u"S", u"x", -1), -1) << U8(b.text);
            EXPECT_EQ(ini->ReadTime(u"S", u"x", -1), -1) << U8(b.text);
            EXPECT_EQ(ini->ReadDateTime(u"S", u"x", -1), -1) << U8(b.text);
            EXPECT_EQ(ini->ReadFloat(u"S", u"x", -1), -1) << U8(b.text);
        }
        // ReadFloat also accepts exponent form.
        ini->WriteString(u"S", u"x", u"-2.5e3");
        EXPECT_EQ(ini->ReadFloat(u"S", u"x", 0), -2500);
    }
}

TEST(CustomIniFileW, BinaryStreamsAreHexPairs) {
    for (const auto& store : Stores()) {
        TempDir dir;
        auto ini = store.make(dir);
        // The explicit length keeps the embedded NUL; seeking to 4 checks that only bytes from the
        // read position on are written.
        std::stringstream in(std::string("skip\x00\x7f\xff\x10", 8));
        in.seekg(4);
        ini->WriteBinaryStream(u"S", u"bin", in);
        // Each byte becomes two upper-case hex digits.
        EXPECT_EQ(ini->ReadString(u"S", u"bin", u""), u"007FFF10");

        std::stringstream out("0123456789");
        // Decoding writes at the put position and overwrites in place, keeping bytes before and
        // after; the return value is the byte count, 4.
        out.seekp(2);
        EXPECT_EQ(ini->ReadBinaryStream(u"S", u"bin", out), 4);
        EXPECT_EQ(out.str(), std::string("01\x00\x7f\xff\x10"
                                         "6789",
                                         10));

        std::stringstream untouched("abc");
        // A missing key writes nothing and returns 0.
        EXPECT_EQ(ini->ReadBinaryStream(u"S", u"missing", untouched), 0);
        EXPECT_EQ(untouched.str(), "abc");

        ini->WriteString(u"S", u"bad", u"41zz42");
        std::stringstream partial;
        // Decoding stops at the first bad pair: 41 gives A, zz ends it, so the count is 1 and the
        // later 42 is not reached.
        EXPECT_EQ(ini->ReadBinaryStream(u"S", u"bad", partial), 1);
        EXPECT_EQ(partial.str(), "A");
    }
}
