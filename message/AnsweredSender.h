#pragma once
// Whom a reply goes to: the mailboxes of the answered message's From field,
// taken apart by GMime as an RFC 5322 address list (a quoted display name
// keeps its commas, encoded words are decoded, a group gives its members),
// not cut at every comma as the header model's lists are for the rows the
// viewer shows. Any thread.

#include "message/MyMsgAddresses.h"

#include <string>
#include <string_view>
#include <vector>

// The mailboxes of a From field's value, read as AddressFieldToWide reads
// its bytes and widened so (UTF-8, or 8-bit text in the code page). A name
// is empty when the mailbox has none. Never throws; linear in the length.
TMyMsgAddresses SenderMailboxes(std::u16string_view fieldValue);

// SenderMailboxes of the From field in the header lines (8-bit, as received;
// the header ends at the first empty line, a folded field continues on lines
// beginning with a space or a tab; of several From fields the last, as
// TMyMessage reads it); none without a From field.
TMyMsgAddresses AnsweredSenderOf(const std::vector<std::string>& headerLines);

// The same from a stored message file; none when it is missing or can't be
// read.
TMyMsgAddresses AnsweredSenderOfFile(const std::u16string& path);
