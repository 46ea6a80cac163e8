#pragma once
// Finds the links of one line of plain message text: e-mail addresses and
// web names ("https://", "http://", "ftp://", "www."). An address reaches
// back from its "@" to the nearest separating character; a link ends at the
// first link-ending character (a full stop does not end one). Every piece of
// the line, the text before a cut included, is searched, so one line can hold
// any number of links. Linear in the line's length; any thread.

#include <cstddef>
#include <string_view>
#include <vector>

struct TTextRun {
    std::size_t Start = 0;
    std::size_t Length = 0;
    bool Link = false;

    bool operator==(const TTextRun&) const = default;
};

// The line as runs in order, covering it exactly; adjacent runs of plain
// text are joined. An empty line gives no runs.
std::vector<TTextRun> SplitLinks(std::u16string_view line);

bool IsLinkSeparator(char16_t c);
bool IsLinkEnding(char16_t c);
