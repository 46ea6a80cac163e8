#pragma once
// Names of message parts as the attachment list shows them. Encoded words
// are decoded by DecodeEncodedWords only (never also by the MIME library);
// names in the RFC 2231 form are decoded by the charset they declare, and
// only names that declare none (or one iconv does not know) are read through
// the code page.

#include <string>
#include <string_view>

// From raw (unfolded) header values: the disposition's "filename", else the
// content type's "name"; empty when neither is there.
std::u16string PartFileName(std::string_view rawDisposition, std::string_view rawContentType);
// The content type's "name" parameter alone.
std::u16string PartName(std::string_view rawContentType);
