#pragma once
// The body of a multi-line reply (POP3, SMTP data): lines up to the one that
// holds only ".", a line that begins with two dots losing the first.

#include "net/LineStream.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TMultiLineLimits {
    std::size_t maxBytes = 64 * 1024 * 1024; // line bytes plus two per line end
    std::size_t maxLines = 10 * 1000 * 1000;
};

// Reads the lines and hands each one over, unstuffed. Throws
// ENetError(TooLong) past a limit; the rest of the reply is left unread, so
// the session can't go on after that.
void ReadMultiLine(ILineStream& stream, const TMultiLineLimits& limits,
                   const std::function<void(std::string_view line)>& onLine);

std::vector<std::string> ReadMultiLineList(ILineStream& stream, const TMultiLineLimits& limits);

// The lines joined, each followed by CR LF.
std::string ReadMultiLineText(ILineStream& stream, const TMultiLineLimits& limits);
