/*
 * Checks NewNumbers against a plain linear reference. Both must return the 1-based positions of
 * the server identifiers that match no seen line exactly. A table of edge cases is run through
 * both functions: empty lists, letter case, duplicates and the empty identifier. Then 50 seeded
 * random rounds compare the two on larger lists.
 */
#include "online/NewNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The rule as stated: an identifier is new when it equals no seen line.
std::vector<int32_t> LinearNewNumbers(const std::vector<std::u16string>& server,
                                      const std::vector<std::u16string>& seen) {
    std::vector<int32_t> out;
    // Positions are 1-based: for server {a, b, c} with a and c seen, only index 1 is new and is
    // reported as 2.
    for (size_t p = 0; p < server.size(); ++p)
        if (std::find(seen.begin(), seen.end(), server[p]) == seen.end())
            out.push_back(static_cast<int32_t>(p + 1));
    return out;
}

} // namespace

TEST(NewNumbers, Cases) {
    struct Case {
        const char* name;
        std::vector<std::u16string> server, seen;
        std::vector<int32_t> expected;
    } cases[] = {
        {"empty seen list: all new", {u"a", u"b", u"c"}, {}, {1, 2, 3}},
        {"a and c seen: only b", {u"a", u"b", u"c"}, {u"a", u"c"}, {2}},
        {"all seen", {u"a", u"b"}, {u"b", u"a", u"zz"}, {}},
        {"case matters", {u"A", u"a"}, {u"a"}, {1}},
        {"a second copy on the server is new too", {u"x", u"x", u"y"}, {u"y"}, {1, 2}},
        {"empty server list", {}, {u"a"}, {}},
        {"an empty seen line matches an empty identifier", {u"", u"q"}, {u""}, {2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NewNumbers(c.server, c.seen), c.expected) << c.name;
        EXPECT_EQ(LinearNewNumbers(c.server, c.seen), c.expected) << c.name;
    }
}

TEST(NewNumbers, SameResultAsTheLinearSearchOnRandomLists) {
    // A fixed seed makes any failing round repeatable, and the round number is streamed with the
    // failure.
    std::mt19937 rng(12345);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::u16string> server, seen;
        // The 60 server ids draw on 20 letters, so duplicates on the server are certain. Seen ids
        // draw on 26, so some seen lines match nothing on the server.
        for (int i = 0; i < 60; ++i)
            server.push_back(u"id" + std::u16string(1, char16_t(u'a' + rng() % 20)));
        for (int i = 0; i < 30; ++i)
            seen.push_back(u"id" + std::u16string(1, char16_t(u'a' + rng() % 26)));
        EXPECT_EQ(NewNumbers(server, seen), LinearNewNumbers(server, seen)) << round;
    }
}
