#pragma once
// Names of message parts as the attachment list shows them: 8-bit text in
// the configured code page. Encoded words are decoded by DecodeEncodedWords
// only (never also by the MIME library); names in the RFC 2231 form are
// converted from their charset.

#include <string>
#include <string_view>

// From raw (unfolded) header values: the disposition's "filename", else the
// content type's "name"; empty when neither is there.
std::string PartFileName(std::string_view rawDisposition, std::string_view rawContentType);
// The content type's "name" parameter alone.
std::string PartName(std::string_view rawContentType);
