#pragma once
// Mail often wraps its whole body in a table of one cell, only to hold it
// together. The document view lays out a table in one piece, and every cell
// twice (once to measure it), while text outside tables is laid out a screen
// at a time as the view needs it: a 2 MB newsletter inside such a table kept
// the window frozen until all of it was laid out. A one-cell table that
// draws nothing of its own (no border, colour, background, fixed width or
// alignment its text would lose) therefore becomes a plain block; every
// other table stays as it is. Linear in the text's length; never fails; any
// thread.

#include <string>
#include <string_view>

std::u16string UnwrapPlainCellTables(std::u16string_view html);
