#pragma once
// Base64 decoding of the text of encoded header words, which mail programs
// often break or pad badly: it must never fail, only yield what it can.

#include <string>
#include <string_view>

// Letters, digits, "+" and "/" carry six bits each, every other character is
// skipped, the first "=" ends the data; each full group of four values gives
// three bytes, a group ended by "=" in its third place gives one byte, in its
// fourth place two, and an incomplete last group gives nothing.
std::string Base64DecodeText(std::string_view text);
