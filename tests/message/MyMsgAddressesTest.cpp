#include "message/MyMsgAddresses.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    std::u16string name;
    std::u16string address;
    std::u16string display;
};

std::string Describe(const TMyMsgAddresses& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        const TMyMsgAddress a = list.Items(i);
        out += "[" + U8(a.Name) + "|" + U8(a.Address) + "|" + U8(a.Display) + "]";
    }
    return out;
}

std::string Describe(const std::vector<Entry>& entries) {
    std::string out;
    for (const Entry& e : entries)
        out += "[" + U8(e.name) + "|" + U8(e.address) + "|" + U8(e.display) + "]";
    return out;
}

} // namespace

TEST(TMyMsgAddresses, AddListReadsEachPieceLikeTheMessagesDo) {
    ScopedCodePage cp("windows-1252");
    const struct {
        const char* name;
        std::u16string text;
        std::vector<Entry> expected;
    } cases[] = {
        {"name and address",
         u"A B <ab@host.example>",
         {{u"A B", u"ab@host.example", u"A B <ab@host.example>"}}},
        {"bare address", u"ab@host.example", {{u"", u"ab@host.example", u"ab@host.example"}}},
        {"angle address only", u"<a@b.c>", {{u"", u"a@b.c", u"a@b.c"}}},
        {"comment dropped", u"a@b.c (A B)", {{u"", u"a@b.c", u"a@b.c"}}},
        {"comma inside quotes still cuts",
         u"\"X, Y\" <y@host.example>",
         {{u"X", u"", u"X"}, {u"Y", u"y@host.example", u"Y <y@host.example>"}}},
        {"group without members",
         u"undisclosed-recipients:;",
         {{u"undisclosed-recipients:", u"", u"undisclosed-recipients:"}}},
        {"group with a member", u"Group: A <a@b.c>;", {{u"A", u"a@b.c", u"A <a@b.c>"}}},
        {"escaped quotes",
         u"\"A \\\"Q\\\" B\" <q@x.example>",
         {{u"A Q B", u"q@x.example", u"A Q B <q@x.example>"}}},
        {"other backslashes stay",
         u"\"A\\B\" <q@x.example>",
         {{u"A\\B", u"q@x.example", u"A\\B <q@x.example>"}}},
        {"encoded name",
         u"=?utf-8?B?0J/RgNC40LLQtdGC?= <p@x.example>",
         {{u"Привет", u"p@x.example", u"Привет <p@x.example>"}}},
        {"quoted encoded name",
         u"\"=?utf-8?B?0LzQuNGA?=\" <m@x.example>",
         {{u"мир", u"m@x.example", u"мир <m@x.example>"}}},
        {"address used as name", u"\"a@b.c\" <a@b.c>", {{u"a@b.c", u"a@b.c", u"a@b.c <a@b.c>"}}},
        {"two entries",
         u"Ivanov <iv@x.example>, \"Petrov\" <pe@x.example>",
         {{u"Ivanov", u"iv@x.example", u"Ivanov <iv@x.example>"},
          {u"Petrov", u"pe@x.example", u"Petrov <pe@x.example>"}}},
        {"empty pieces dropped", u" , a@b.c ,, ", {{u"", u"a@b.c", u"a@b.c"}}},
        {"nothing", u"", {}},
        {"only separators and quotes", u",\"\",;, ", {}},
        {"< without > gives no name", u"Name <a@b.c", {{u"", u"a@b.c", u"a@b.c"}}},
        {"< without > and no address", u"Name <abc", {}},
        {"> before < is not a pair", u"Name > x <abc", {}},
        {"text without address is a name", u"Just A Name", {{u"Just A Name", u"", u"Just A Name"}}},
        {"name after the address", u"<a@b.c> Name", {{u"Name", u"a@b.c", u"Name <a@b.c>"}}},
        // Characters that end an address going backwards and forwards.
        {"backwards stops at :", u"mailto:joe@x.org", {{u"", u"joe@x.org", u"joe@x.org"}}},
        {"? ends backwards only",
         u"a?joe@x.org?subject",
         {{u"", u"joe@x.org?subject", u"joe@x.org?subject"}}},
        {"brackets", u"[joe@x.org]", {{u"", u"joe@x.org", u"joe@x.org"}}},
        {"parentheses backwards", u"(x)joe@x.org", {{u"", u"joe@x.org", u"joe@x.org"}}},
        {"slash backwards only", u"a/b@c.d/e", {{u"", u"b@c.d/e", u"b@c.d/e"}}},
        {"semicolon ends neither way", u"a;b@c.d;", {{u"", u"a;b@c.d;", u"a;b@c.d;"}}},
        {"# $ % & ' backwards", u"#1$2%3&4'joe@x.org", {{u"", u"joe@x.org", u"joe@x.org"}}},
        {"! ' * forwards", u"joe@x.org!a", {{u"", u"joe@x.org", u"joe@x.org"}}},
        {"{ | } both ways", u"{a|b}c@d.e}f", {{u"", u"c@d.e", u"c@d.e"}}},
        {"tab ends nothing", u"x\ty@z.example", {{u"", u"x\ty@z.example", u"x\ty@z.example"}}},
        {"first @ decides", u"a@b@c d@e.f", {{u"", u"a@b@c", u"a@b@c"}}},
        {"lone @", u"@", {{u"", u"@", u"@"}}},
        // The code page (windows-1252) holds no Cyrillic; a reply goes to this
        // very address all the same.
        {"address beyond the code page keeps its letters",
         u"Ж <ж@почта.рф>",
         {{u"Ж", u"ж@почта.рф", u"Ж <ж@почта.рф>"}}},
    };
    for (const auto& c : cases) {
        TMyMsgAddresses list;
        list.AddList(c.text);
        EXPECT_EQ(Describe(list), Describe(c.expected)) << c.name;
    }
}

TEST(TMyMsgAddresses, AddListKeepsExistingEntries) {
    ScopedCodePage cp("windows-1252");
    TMyMsgAddresses list;
    list.Add(u"A", u"a@x.example");
    list.AddList(u"b@x.example, C <c@x.example>");
    EXPECT_EQ(U8(list.DisplayText()), "A <a@x.example>, b@x.example, C <c@x.example>");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.DisplayText(), u"");
}

TEST(TMyMsgAddresses, AddBuildsTheDisplayAndSkipsEmptyEntries) {
    const struct {
        std::u16string name, address, display;
        int count;
    } cases[] = {
        {u"N", u"n@x.example", u"N <n@x.example>", 1},
        {u"N", u"", u"N", 1},
        {u"", u"n@x.example", u"n@x.example", 1},
        {u"", u"", u"", 0},
        {u" ", u"", u" ", 1},
    };
    for (const auto& c : cases) {
        TMyMsgAddresses list;
        list.Add(c.name, c.address);
        ASSERT_EQ(list.Count(), c.count) << U8(c.name) << "|" << U8(c.address);
        EXPECT_EQ(list.Items(0).Display, c.display);
        EXPECT_EQ(list.DisplayText(), c.display);
    }
}

TEST(TMyMsgAddresses, ItemsOutOfRangeAreEmpty) {
    TMyMsgAddresses list;
    list.Add(u"A", u"a@x.example");
    list.Add(u"B", u"b@x.example");
    for (int i : {-1, 2, 100, -100}) {
        const TMyMsgAddress a = list.Items(i);
        EXPECT_TRUE(a.Name.empty() && a.Address.empty() && a.Display.empty()) << i;
    }
    EXPECT_EQ(list.Items(1).Name, u"B");
    EXPECT_EQ(U8(list.DisplayText()), "A <a@x.example>, B <b@x.example>");
}

TEST(TMyMsgAddresses, LongListsTakeOnePass) {
    ScopedCodePage cp("windows-1252");
    std::u16string text;
    for (int i = 0; i < 20000; ++i)
        text += u"User " + Utf8ToWide(std::to_string(i)) + u" <u" + Utf8ToWide(std::to_string(i)) +
                u"@x.example>,";
    TMyMsgAddresses list;
    list.AddList(text);
    ASSERT_EQ(list.Count(), 20000);
    EXPECT_EQ(U8(list.Items(19999).Display), "User 19999 <u19999@x.example>");
}
