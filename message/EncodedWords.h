#pragma once
// Decoding of encoded words in the part names and file names that the MIME
// layer hands to the viewer. Only ISO-*, WINDOWS-*, KOI8-* and UTF-8 words are
// looked for; each is decoded by the charset it declares (DeclaredCharsetToWide),
// so a name reads the same whatever the code page; text outside the words is
// read through the code page. The MIME library's own decoding is not applied
// on top of this.

#include <string>
#include <string_view>

// 8-bit header text -> wide text. Words are searched in the order of the
// charset prefixes above, each search taking the first prefix that occurs
// anywhere after the current word, so a UTF-8 word standing before an ISO
// word in the same value stays encoded. Adjacent decoded words join without
// the white space between them; NUL characters are removed. Never throws;
// time linear in the text apart from re-reading what decoded words
// themselves produce.
std::u16string DecodeEncodedWords(std::string_view text);

// ISO-2022-JP -> Shift_JIS: ESC $ B starts and ESC ( B ends JIS X 0208 pairs;
// every other escape sequence is skipped; a lone last byte of a pair is dropped.
std::string JisToShiftJis(std::string_view bytes);
