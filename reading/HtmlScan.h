#pragma once
// A tag-level scan of received HTML for the rewrites done before the
// document view parses it. It knows only what those rewrites need: where a
// tag starts and ends (quoted ">" skipped), its lower-case name, comments,
// and that the text of style, script and title is not markup. It never
// fails; an unclosed tag runs to the end of the text. Any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct THtmlTag {
    std::size_t Begin = 0;  // its "<"
    std::size_t TagEnd = 0; // one past its ">"
    // One past the tag, or past the raw text after style, script and title
    // up to their closing tag: the text a rewrite keeps or drops with it.
    std::size_t End = 0;
    std::u16string Name; // lower case, at most 16 characters
    bool Closing = false;
    bool Comment = false;
};

// Calls `onTag` for every tag and comment in order. What lies between one
// tag's End and the next tag's Begin is text.
void ScanHtmlTags(std::u16string_view html, const std::function<void(const THtmlTag&)>& onTag);

// The attributes of a start tag, names in lower case, values unquoted (an
// attribute without a value has an empty one).
std::vector<std::pair<std::u16string, std::u16string>> TagAttributes(std::u16string_view tag);
