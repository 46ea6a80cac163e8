#pragma once
// The store record of one mail message, built from its header lines.

#include "online/MailMsg.h"

#include <cstdint>
#include <string>
#include <vector>

class TMyMessage;

// Splits a header block ("line CR LF ...") into its lines.
std::vector<std::string> SplitHeaderLines(const std::string& header);

// Parses the header lines with `parse` and fills a record: From is each
// sender's display name (its address where the name is empty) joined with
// ", "; the date as date text; Size "0 B" unless the server gave one;
// Attach when the media type is multipart/mixed, in any case.
TMailMsg MailRecordFromHeader(TMyMessage& parse, const std::vector<std::string>& headerLines,
                              int32_t acntNo, const std::u16string& uid, bool sizeKnown,
                              int64_t size);
