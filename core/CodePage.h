#pragma once
// The one configurable 8-bit code page through which 8-bit text (message
// headers and bodies, files without a byte-order mark, password coding) meets
// wide text, and the exact UTF-8 <-> UTF-16 conversions.

#include <string>
#include <string_view>

// Names the 8-bit code page by its iconv name ("WINDOWS-1252", "CP1251", ...).
// Returns false and keeps the current one when iconv does not know the name.
// Called once at start-up, before any worker thread runs.
bool SetCodePage(const std::string& name);
const std::string& CodePage();

// The code page a Windows system would pick as its ANSI code page for the
// user's locale (LC_ALL, then LC_CTYPE, then LANG).
std::string DefaultCodePageForLocale();
std::string CodePageForLanguage(std::string_view languageTag);

// 8-bit text in the code page -> wide text. Bytes the code page leaves
// undefined become the character of the same value, so every byte survives
// the round trip through WideToAnsi.
std::u16string AnsiToWide(std::string_view bytes);
// Wide text -> 8-bit text; a character the code page can't hold becomes "?".
std::string WideToAnsi(std::u16string_view text);

// Exact UTF conversions; an invalid sequence becomes U+FFFD.
std::u16string Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::u16string_view text);

// Bytes in any charset iconv knows -> wide text. Returns false (and leaves
// out empty) when the charset is unknown; undecodable bytes become U+FFFD.
bool CharsetToWide(std::string_view bytes, std::string_view charset, std::u16string& out);
// Bytes that declare their charset (an encoded word, an RFC 2231 value) ->
// wide text, by that charset whatever the code page. A byte the charset leaves
// undefined becomes the character of the same value, as AnsiToWide does for
// the code page, so a name reads the same whichever way it came. Bytes
// without a charset, labelled "us-ascii" (often 8-bit all the same) or in a
// charset iconv does not know are read through the code page. An RFC 2231
// language after "*" ("utf-8*en") is ignored, and so is the name's case.
std::u16string DeclaredCharsetToWide(std::string_view bytes, std::string_view charset);
// Wide text -> bytes in any charset iconv knows; unmappable characters become "?".
bool WideToCharset(std::u16string_view text, std::string_view charset, std::string& out);
// The same, but only when the charset holds every character of the text:
// false (out empty) for an unknown charset or a character it lacks.
bool WideToCharsetExact(std::u16string_view text, std::string_view charset, std::string& out);
