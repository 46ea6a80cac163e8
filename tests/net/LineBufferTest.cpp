#include "net/LineBuffer.h"
#include "net/NetError.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

std::vector<std::string> TakeAll(TLineBuffer& b) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        auto l = b.TakeLine();
        if (!l)
            break;
        lines.push_back(*l);
    }
    return lines;
}

struct TSplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::size_t rest; // bytes left without a line end
};

inline void PrintTo(const TSplitCase& c, std::ostream* os) {
    *os << c.name;
}

const TSplitCase kSplitCases[] = {
    {"crlf", "+OK a\r\n+OK b\r\n", {"+OK a", "+OK b"}, 0},
    {"bare_lf", "one\ntwo\n", {"one", "two"}, 0},
    {"mixed_ends", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}, 0},
    {"empty_lines", "\r\n\n\r\n", {"", "", ""}, 0},
    {"inner_cr_kept", "a\rb\r\n", {"a\rb"}, 0},
    {"double_cr_keeps_one", "a\r\r\n", {"a\r"}, 0},
    {"unfinished_tail", "done\r\nhalf", {"done"}, 4},
    {"cr_without_lf_waits", "x\r", {}, 2},
    {"nul_bytes_pass", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}, 0},
};

class LineBufferSplit : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(LineBufferSplit, SameLinesWhateverTheReadBoundaries) {
    const TSplitCase& c = GetParam();
    // Whole, then cut at every point into two reads.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        TLineBuffer b(100);
        b.Append(c.bytes.substr(0, cut));
        std::vector<std::string> lines = TakeAll(b);
        b.Append(c.bytes.substr(cut));
        for (auto& l : TakeAll(b))
            lines.push_back(l);
        EXPECT_EQ(lines, c.lines) << "cut at " << cut;
        EXPECT_EQ(b.Pending(), c.rest) << "cut at " << cut;
    }
    // One byte per read.
    TLineBuffer b(100);
    std::vector<std::string> lines;
    for (char ch : c.bytes) {
        b.Append(std::string(1, ch));
        for (auto& l : TakeAll(b))
            lines.push_back(l);
    }
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineBufferSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct TBoundCase {
    const char* name;
    std::string bytes;
    bool tooLong;
};

inline void PrintTo(const TBoundCase& c, std::ostream* os) {
    *os << c.name;
}

const TBoundCase kBoundCases[] = {
    {"exactly_at_bound", std::string(8, 'x') + "\r\n", false},
    {"bound_with_bare_lf", std::string(8, 'x') + "\n", false},
    {"one_over_with_end", std::string(9, 'x') + "\r\n", true},
    {"over_without_end", std::string(20, 'x'), true},
    {"at_bound_cr_pending", std::string(8, 'x') + "\r", false},
};

class LineBufferBound : public ::testing::TestWithParam<TBoundCase> {};

TEST_P(LineBufferBound, LongLinesAreRefused) {
    const TBoundCase& c = GetParam();
    TLineBuffer b(8);
    b.Append(c.bytes);
    if (c.tooLong) {
        try {
            b.TakeLine();
            FAIL() << "no error";
        } catch (const ENetError& e) {
            EXPECT_EQ(e.Kind(), TNetErrorKind::TooLong);
        }
    } else {
        EXPECT_NO_THROW(b.TakeLine());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineBufferBound, ::testing::ValuesIn(kBoundCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LineBuffer, ManyLinesInOneReadKeepTheirOrder) {
    TLineBuffer b(100);
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += std::to_string(i) + "\r\n";
    b.Append(bytes);
    const auto lines = TakeAll(b);
    ASSERT_EQ(lines.size(), 1000u); // TakeAll's own bound
    EXPECT_EQ(lines.front(), "0");
    EXPECT_EQ(lines.back(), "999");
    b.Append("tail\r\n");
    std::vector<std::string> rest;
    for (int round = 0; round < 10; ++round)
        for (auto& l : TakeAll(b))
            rest.push_back(l);
    ASSERT_EQ(rest.size(), 4001u);
    EXPECT_EQ(rest.front(), "1000");
    EXPECT_EQ(rest.back(), "tail");
}

} // namespace
