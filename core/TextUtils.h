#pragma once
// Small text helpers shared by the whole program: sizes for display, checks of
// names and addresses typed by the user, random names, KOI8-R mapping, Base64.
// None of them keeps state; all may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

// "512 B", "1.2 KB", "3.5 MB": one decimal, halves to the even digit, no
// thousands separator. The decimal separator is the one of the user's
// LC_NUMERIC locale (LC_ALL, then LC_NUMERIC, then LANG), "." when none is set
// or the locale is not installed.
std::u16string SizeToText(int32_t bytes);
// The same with a given decimal separator.
std::u16string SizeToText(int32_t bytes, std::u16string_view decimalSeparator);
// The decimal separator SizeToText uses now.
std::u16string LocaleDecimalSeparator();

// Account, full and feed names: not blank, none of " \ / * ? : ; < >.
bool IsValidName(const std::u16string& name);
// A plausible single address: local part, "@", a domain holding a dot, no
// spaces or separators.
bool IsValidEMail(const std::u16string& address);

// 30 random ASCII letters and digits, for temporary folder names and
// placeholder message identifiers.
std::string RandomName();

// Sum of the UTF-16 code units, wrapping around like a 32-bit signed integer.
int32_t CodeUnitSum(const std::u16string& text);

// KOI8-R letters (and yo) -> the same letters of Windows-1251; every other
// byte is kept.
std::string Koi8ToWin1251(std::string_view bytes);

// Text that was read as 8-bit in the code page but is really in `charset`:
// its bytes decoded again by DeclaredCharsetToWide (any charset iconv knows,
// in any case); without a charset, or with one iconv does not know, the text
// stays as read.
std::u16string DecodeCharset(const std::u16string& text, const std::u16string& charset);

// Standard Base64 with padding and no line breaks.
std::string Base64Encode(std::string_view bytes);

// 1-based position of needle in text at or after `start`; 0 when none, when
// the needle is empty or when start is below 1 or too far for the needle.
int PosEx(std::string_view needle, std::string_view text, int start);
