#pragma once
// The text of a body part as Unicode. A part that declares its charset is
// decoded by that charset (UTF-8, KOI8-R, windows-1251, ISO-8859-2,
// Shift_JIS, GB18030, ... any name iconv knows, in any case); the message's
// own charset stands in when the part declares none. Only text that declares
// no charset, one iconv does not know, or "us-ascii" (often 8-bit all the
// same; every code page holds ASCII) is read through the configured
// 8-bit code page. Any thread.

#include <string>
#include <string_view>

std::u16string DecodeBodyText(std::string_view bytes, std::string_view partCharset,
                              std::string_view messageCharset);
