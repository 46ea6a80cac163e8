/*
 * Checks how SplitLines breaks text into lines. CRLF, LF and CR each end one line, and a final
 * terminator adds no empty line after it. LF followed by CR, or CR followed by CRLF, leaves an
 * empty line between. An embedded NUL byte stays inside its line.
 */
#include "message/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TextLines, Split) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {std::string("nul\0inside\n", 11), {std::string("nul\0inside", 10)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}
