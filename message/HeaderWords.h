#pragma once
// Encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") in the subject,
// the organisation and the address lists read by TMyMessage, and the form in
// which TMyMessage writes its own header texts.

#include <string>
#include <string_view>
#include <vector>

// The value trimmed (codes 32 and below) with every well-formed encoded word
// replaced by its text; malformed words stay as they are. Spaces, tabs and
// line breaks between two decoded words are dropped, as RFC 2047 has it
// ("=?x?Q?Ann?= =?x?Q?a?=" is "Anna"); between a word and other text they
// stay. The value is 8-bit header text already widened through the code
// page; each word's bytes are decoded by the charset it declares
// (DeclaredCharsetToWide), so only text outside the words depends on the
// code page. Time is linear in the length of the value.
std::u16string DecodeHeaderWords(std::u16string_view value);

// The 7-bit form of a header text: plain ASCII as it is, anything else as one
// "=?UTF-8?B?...?=" word. A line break also forces the encoded form, so that a
// text taken from a received message can't add header lines of its own.
std::string EncodeHeaderText(std::u16string_view text);

// The header line label + EncodeHeaderText(text) + after, as one line. When
// that line would pass the 998 bytes SMTP takes, the text goes instead as a
// run of UTF-8 encoded words of at most 72 characters, the first after the
// label, every further one on a line of its own that begins with a space (a
// reader joins adjacent encoded words without the space); `after` ends the
// last line.
std::vector<std::string> HeaderTextLines(std::string_view label, std::u16string_view text,
                                         std::string_view after = {});
