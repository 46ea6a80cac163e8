#pragma once
// Encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") in the subject,
// the organisation and the address lists read by TMyMessage, and the form in
// which TMyMessage writes its own header texts.

#include <string>
#include <string_view>

// The value trimmed (codes 32 and below) with every well-formed encoded word
// replaced by its text; malformed words stay as they are. The value is 8-bit
// header text already widened through the code page; the bytes of each word
// are read through the code page and then decoded by its charset
// (DecodeCharset). Time is linear in the length of the value.
std::u16string DecodeHeaderWords(std::u16string_view value);

// The 7-bit form of a header text: plain ASCII as it is, anything else as one
// "=?UTF-8?B?...?=" word. A line break also forces the encoded form, so that a
// text taken from a received message can't add header lines of its own.
std::string EncodeHeaderText(std::u16string_view text);
