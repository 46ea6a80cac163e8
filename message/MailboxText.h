#pragma once
// Mailbox addresses as bytes on the wire, and back. Nothing of an address
// goes through the code page: a local part beyond ASCII is UTF-8 (it can
// only go to a server that offers SMTPUTF8), a domain beyond ASCII is its
// IDNA form ("xn--..."), which every server takes. Any thread.

#include <string>
#include <string_view>

// The address as it goes into a header field and the envelope: an ASCII
// address unchanged, byte for byte; otherwise the local part (up to the last
// "@") in UTF-8 and the domain after it in IDNA2008 (UTS #46,
// non-transitional, libidn2). A domain IDNA refuses stays UTF-8.
std::string MailboxBytes(std::u16string_view address);

// The value of a From, To, Cc, Bcc or Reply-To field as it came: UTF-8
// (RFC 6532) when the bytes are valid UTF-8 with a byte above 127, else 8-bit
// text in the code page. Never throws.
std::u16string AddressFieldToWide(std::string_view bytes);

// True when no byte is above 127.
bool IsAsciiText(std::string_view bytes);
