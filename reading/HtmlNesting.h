#pragma once
// Received HTML can nest tables deeper than the document view can lay out:
// each level is laid out inside its parent, recursively, and more than once,
// so the time doubles with every level (a cell nested 12 deep took 0.37 s,
// 16 deep 4.9 s, 20 deep a minute) and ten thousand levels exhaust the
// stack. The tags of tables nested deeper than MaxTableDepth are dropped, so
// their text flows into the deepest table kept; real mail nests far less.
// Linear in the text's length; never fails; any thread.

#include <string>
#include <string_view>

constexpr int MaxTableDepth = 10;

std::u16string CapTableNesting(std::u16string_view html, int maxDepth = MaxTableDepth);
