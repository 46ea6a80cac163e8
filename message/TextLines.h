#pragma once
// Line splitting of 8-bit text the way a list of strings takes a text: CR LF,
// LF and a lone CR each end a line, and a final line end adds no empty line.

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitLines(std::string_view text);
