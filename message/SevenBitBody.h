#pragma once
// A message for a server that does not offer 8BITMIME: its 8-bit body goes
// out quoted-printable instead of as bytes the server may strip to 7 bits or
// refuse. Any thread.

#include "message/OutgoingMessage.h"

// When the body of a single-part text message (no Content-Type, or a "text/"
// one) holds a byte above 127 or a line longer than 998 bytes, and its
// Content-Transfer-Encoding is none, "7bit" or "8bit": the body lines become
// quoted-printable and the header's Content-Transfer-Encoding field (with
// its folded lines) gives way to "Content-Transfer-Encoding:
// quoted-printable" at the end of the header. Returns true when it did so;
// any other message is left as it is. Linear in the size of the content.
bool MakeBodySevenBit(TOutgoingMessage& message);
