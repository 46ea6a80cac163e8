#include "net/MultiLineReply.h"
#include "net/NetError.h"
#include "support/FakeLineStream.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TCase {
    const char* name;
    std::string server;
    std::vector<std::string> lines;
};

inline void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.name;
}

const TCase kCases[] = {
    {"empty", ".\r\n", {}},
    {"plain", "a\r\nb\r\n.\r\n", {"a", "b"}},
    {"stuffed_dot_line", "..\r\n.\r\n", {"."}},
    {"stuffed_text", "..hidden\r\n...\r\n.\r\n", {".hidden", ".."}},
    {"single_leading_dot_kept", ".x\r\n.\r\n", {".x"}},
    {"empty_line_inside", "Subject: a\r\n\r\n.\r\n", {"Subject: a", ""}},
    {"bare_lf", "a\nb\n.\n", {"a", "b"}},
    {"dot_with_space_is_data", ". \r\n.\r\n", {". "}},
};

class MultiLine : public ::testing::TestWithParam<TCase> {};

TEST_P(MultiLine, ReadsUpToTheDotAndUnstuffs) {
    const TCase& c = GetParam();
    TFakeLineStream s({{c.server + "after\r\n"}});
    EXPECT_EQ(ReadMultiLineList(s, {}), c.lines);
    EXPECT_EQ(s.ReadLine(), "after"); // nothing past the dot was taken
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiLine, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MultiLine, TextJoinsWithCrLf) {
    TFakeLineStream s({{"a\r\n..b\r\n\r\n.\r\n"}});
    EXPECT_EQ(ReadMultiLineText(s, {}), "a\r\n.b\r\n\r\n");
}

struct TLimitCase {
    const char* name;
    TMultiLineLimits limits;
    bool fits;
};

inline void PrintTo(const TLimitCase& c, std::ostream* os) {
    *os << c.name;
}

// "abc" and "de" cost 5 and 4 bytes with their line ends.
const TLimitCase kLimitCases[] = {
    {"bytes_exact", {9, 10}, true},
    {"bytes_over", {8, 10}, false},
    {"lines_exact", {100, 2}, true},
    {"lines_over", {100, 1}, false},
};

class MultiLineLimit : public ::testing::TestWithParam<TLimitCase> {};

TEST_P(MultiLineLimit, StopsPastTheCallersCap) {
    const TLimitCase& c = GetParam();
    TFakeLineStream s({{"abc\r\nde\r\n.\r\n"}});
    if (c.fits) {
        EXPECT_EQ(ReadMultiLineList(s, c.limits).size(), 2u);
        return;
    }
    try {
        ReadMultiLineList(s, c.limits);
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::TooLong);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiLineLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MultiLine, ConnectionDroppedBeforeTheDot) {
    TFakeLineStream s({{"a\r\nb\r\n"}});
    try {
        ReadMultiLineList(s, {});
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::ClosedByPeer);
    }
}

} // namespace
