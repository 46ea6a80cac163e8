#pragma once
// Whom a reply goes to: the mailboxes of the answered message's From field,
// taken apart by GMime as an RFC 5322 address list (a quoted display name
// keeps its commas, a group gives its members), not cut at every comma as
// the header model's lists are for the rows the viewer shows. The encoded
// words of a name are decoded as those rows decode them (DecodeHeaderWords),
// so the reply names the sender as the viewer shows them. Any thread.

#include "message/MyMsgAddresses.h"

#include <string>
#include <string_view>
#include <vector>

// The mailboxes of a From field's value, read as AddressFieldToWide reads
// its bytes and widened so (UTF-8, or 8-bit text in the code page). A name
// is empty when the mailbox has none; an address holding a control
// character (a quoted local part may) is passed over. Never throws; linear
// in the length.
TMyMsgAddresses SenderMailboxes(std::u16string_view fieldValue);

// SenderMailboxes of the From field in the header lines (8-bit, as received;
// the header ends at the first empty line, a folded field continues on lines
// beginning with a space or a tab; of several From fields the last, as
// TMyMessage reads it); none without a From field.
TMyMsgAddresses AnsweredSenderOf(const std::vector<std::string>& headerLines);

// The same from a stored message file; none when it is missing or can't be
// read.
TMyMsgAddresses AnsweredSenderOfFile(const std::u16string& path);
