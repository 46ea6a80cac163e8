#pragma once
// SMTP replies: a three-digit code and one or more lines of text. Lines
// "250-text" go on, the line "250 text" (or "250" alone) ends the reply.

#include "net/LineStream.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSmtpReplyLine {
    int code = 0;
    bool last = true;
    std::string_view text; // after the code and its separator
};

struct TSmtpReply {
    int code = 0;
    std::vector<std::string> lines; // the text of each line, code taken off

    bool Positive() const { return code >= 200 && code < 400; }
};

// One line of a reply; nullopt when the line is no reply line (no code of
// three digits from 200 to 599, or another character than ' ' or '-' after it).
std::optional<TSmtpReplyLine> ParseSmtpReplyLine(std::string_view line);

// Reads a whole reply. Throws ENetError(BadReply) on a line that is no reply
// line or whose code differs from the first line's, ENetError(TooLong) past
// maxLines, and whatever the stream throws.
TSmtpReply ReadSmtpReply(ILineStream& stream, std::size_t maxLines);
