/*
 * Tests TStringHashW, a string-to-int map with a rotate-and-xor hash, and THashedStringListW, a
 * string list whose name and whole-string lookups go through indexes. The indexes are built by
 * BuildIndexes or on the first lookup after a change, and every change marks them invalid.
 * IndexBuilds counts rebuilds, so a test can show that reads alone never rebuild.
 */
#include "core/StringHashW.h"
#include "core/HashedStringListW.h"

#include "support/TestHelpers.h"

#include <functional>
#include <gtest/gtest.h>

// Starting from 0, each unit does h = rotl32(h, 2) ^ unit: "AB" is 0x41<<2 = 0x104, ^0x42 = 0x146;
// "MAIN" goes 0x4D, 0x175, 0x59D, 0x163A; 0xC000 then 9 rotations moves its bits 18 places, past
// bit 31, to 0x3.
TEST(StringHashW, HashRotatesLeftByTwoAndXorsEachCodeUnit) {
    struct Case {
        std::u16string key;
        uint32_t hash;
    } cases[] = {
        {u"", 0},
        {u"A", 0x41},
        {u"AB", 0x146},
        {u"MAIN", 0x163A},
        // 16 rotations bring the first unit's bits round to where they began.
        {u"\x8001" + std::u16string(16, u'\0'), 0x8001},
        {u"\xC000" + std::u16string(9, u'\0'), 0x00000003},
    };
    TStringHashW h(256);
    for (const auto& c : cases)
        EXPECT_EQ(h.HashOf(c.key), c.hash) << c.key.size();
    // Low eight bits of the hashes: 0x41 = 65, 0x146 % 256 = 0x46 = 70, 0x163A % 256 = 0x3A = 58.
    EXPECT_EQ(h.HashOf(u"A") % 256, 65u);
    EXPECT_EQ(h.HashOf(u"AB") % 256, 70u);
    EXPECT_EQ(h.HashOf(u"MAIN") % 256, 58u);
}

// A second Add of "KEY" makes lookups give its later value 3; lookups are case-sensitive, and -1
// means no key.
TEST(StringHashW, LastAddedEqualKeyWinsAndKeysCompareExactly) {
    TStringHashW h(256);
    h.Add(u"KEY", 1);
    h.Add(u"OTHER", 2);
    h.Add(u"KEY", 3);
    EXPECT_EQ(h.ValueOf(u"KEY"), 3);
    EXPECT_EQ(h.ValueOf(u"OTHER"), 2);
    EXPECT_EQ(h.ValueOf(u"key"), -1);
    EXPECT_EQ(h.ValueOf(u"MISSING"), -1);
    // Keys sharing a bucket ("A" and 0x41 + 256 apart) stay apart.
    h.Add(u"A", 7);
    // Unit 0x141 hashes to 0x141, which leaves the same remainder 0x41 as "A" modulo 256.
    h.Add(std::u16string(1, char16_t(0x41 + 256)), 8);
    EXPECT_EQ(h.ValueOf(u"A"), 7);
    // Clear drops every key, including both that shared a bucket.
    h.Clear();
    EXPECT_EQ(h.ValueOf(u"KEY"), -1);
    EXPECT_EQ(h.ValueOf(u"A"), -1);
}

// Entries are name=value; a string with no '=' has no name, so "bare" is found only by IndexOf,
// which compares whole strings with the same ASCII-only case folding: "ä" and "Ä" stay apart.
TEST(HashedStringListW, LookupsFoldOnlyAsciiLettersAndLastEqualItemWins) {
    THashedStringListW list;
    list.Add(u"Key=1");
    list.Add(u"bare");
    list.Add(u"KEY=2");
    list.Add(u"\u00e4=3");
    struct Case {
        std::u16string name;
        int index;
    } names[] = {{u"key", 2},    {u"KEY", 2},     {u"bare", -1},
                 {u"\u00e4", 3}, {u"\u00c4", -1}, {u"", -1}};
    for (const auto& c : names)
        EXPECT_EQ(list.IndexOfName(c.name), c.index) << U8(c.name);
    EXPECT_EQ(list.IndexOf(u"BARE"), 1);
    EXPECT_EQ(list.IndexOf(u"key=1"), 0);
    EXPECT_EQ(list.IndexOf(u"Key"), -1);
}

// One list is carried through all changes in order: add gives a,b,c; insert z,a,b,c; put y,a,b,c;
// exchange a,y,b,c; delete y,b,c; clear empties it; set gives q,b, hence each expected index.
TEST(HashedStringListW, EveryChangeMakesTheNextLookupRebuild) {
    THashedStringListW list;
    list.Add(u"a=1");
    list.Add(u"b=2");
    struct Change {
        const char* name;
        std::function<void(THashedStringListW&)> apply;
        std::u16string lookup;
        int expected;
    } changes[] = {
        {"add", [](THashedStringListW& l) { l.Add(u"c=3"); }, u"c", 2},
        {"insert", [](THashedStringListW& l) { l.Insert(0, u"z=0"); }, u"a", 1},
        {"put", [](THashedStringListW& l) { l.Put(0, u"y=0"); }, u"y", 0},
        {"exchange", [](THashedStringListW& l) { l.Exchange(0, 1); }, u"a", 0},
        {"delete", [](THashedStringListW& l) { l.Delete(0); }, u"b", 1},
        {"clear", [](THashedStringListW& l) { l.Clear(); }, u"b", -1},
        {"set",
         [](THashedStringListW& l) {
             l.SetStrings({u"q=1", u"b=2"});
         },
         u"b", 1},
    };
    for (auto& c : changes) {
        // Valid indexes before each change make the check below show that this change alone
        // invalidated them.
        list.BuildIndexes();
        EXPECT_TRUE(list.IndexesValid());
        c.apply(list);
        EXPECT_FALSE(list.IndexesValid()) << c.name;
        // The lookup must see the changed list, so a read after invalidation rebuilds.
        EXPECT_EQ(list.IndexOfName(c.lookup), c.expected) << c.name;
    }
}

// Names repeat kA..kZ over 1000 entries, so "KA" matches only through case folding; 200 lookups
// after BuildIndexes must leave the build counter as it was.
TEST(HashedStringListW, ReadsAfterBuildIndexesNeverRebuild) {
    THashedStringListW list;
    for (int i = 0; i < 1000; ++i)
        list.Add(u"k" + std::u16string(1, char16_t(u'A' + i % 26)) + u"=" +
                 char16_t(u'0' + i % 10));
    list.BuildIndexes();
    uint64_t builds = list.IndexBuilds();
    for (int i = 0; i < 100; ++i) {
        list.IndexOfName(u"KA");
        list.IndexOf(u"kb=1");
    }
    EXPECT_EQ(list.IndexBuilds(), builds);
}

// Switching to case-sensitive after the Add still applies to existing entries: "KEY" no longer
// matches "Key".
TEST(HashedStringListW, CaseSensitiveListComparesExactly) {
    THashedStringListW list;
    list.Add(u"Key=1");
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOfName(u"KEY"), -1);
    EXPECT_EQ(list.IndexOfName(u"Key"), 0);
}
