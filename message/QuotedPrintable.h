#pragma once
// Quoted-printable body text (RFC 2045), for a message whose lines are too
// long for SMTP or whose 8-bit bytes a server can't take. Any thread.

#include <string>
#include <vector>

// The lines (bytes, without line ends) as quoted-printable lines: each line
// ends where the input line ended, long lines are broken with soft line
// breaks ("=" at the end) so that no line passes 76 characters, and bytes
// above 126, "=" and spaces or tabs before a line end are written as "=XX".
// GMime's encoder.
std::vector<std::string> QuotedPrintableLines(const std::vector<std::string>& lines);

// True when a line holds a byte above 127.
bool HasEightBitByte(const std::vector<std::string>& lines);
// True when a line is longer than SMTP takes (998 bytes before its CR LF).
bool HasOverlongLine(const std::vector<std::string>& lines);
