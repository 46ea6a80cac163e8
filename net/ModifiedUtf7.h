#pragma once
// Mailbox names in IMAP's modified UTF-7: printable ASCII stands for itself
// ("&" as "&-"), every other run of UTF-16 code units is "&", their base64
// with "," for "/" and no padding, and "-".

#include <optional>
#include <string>
#include <string_view>

std::string EncodeModifiedUtf7(std::u16string_view name);
// nullopt when the text is not modified UTF-7: a byte outside printable
// ASCII, an unterminated or badly padded run, a run that encodes printable
// ASCII, or two runs next to each other.
std::optional<std::u16string> DecodeModifiedUtf7(std::string_view text);
