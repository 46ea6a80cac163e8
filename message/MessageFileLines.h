#pragma once
// The header lines of a stored message file as 8-bit text.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The lines of the file's text up to and including its first empty line (the
// rest is body, which nobody here reads). The text is 8-bit as received when
// the file has no byte-order mark; a file with the UTF-16 (either order) or
// UTF-8 mark is decoded and its lines turned into 8-bit text through the code
// page. Lines end at CR LF, CR, LF or U+2028 (CR, LF and U+2028 in a row are
// one line end); a NUL ends the text.
std::vector<std::string> MessageHeaderLines(std::string_view fileBytes);

// The header lines of the message file at path, as MessageHeaderLines gives
// them for the whole file, reading only as far as the first empty line: the
// messages opened are often many megabytes, their header a few kilobytes.
// False when the file can't be read.
bool ReadMessageHeaderLines(const std::filesystem::path& path, std::vector<std::string>& lines);
