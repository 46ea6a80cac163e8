#pragma once
// The signature of a mail account, "signature" + N + ".dat" in UserDataDir:
// UTF-16LE text after the byte-order mark FF FE, every line followed by CR LF.
// Files that begin with the UTF-8 or the UTF-16 big-endian mark are read as
// well, and a file without a mark as 8-bit text in the configured code page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file's lines; nullopt when it is missing or can't be read (no
// signature). A line end at the very end starts no further line; CR LF, CR
// and LF each end a line.
std::optional<std::vector<std::u16string>> ReadSignatureLines(int32_t acntNo);

// Writes the lines, each followed by CR LF, after FF FE (so no lines leave
// the mark alone). The file is replaced whole through a temporary file, so a
// failure leaves the old one; UserDataDir is created when missing. A failure
// throws EIniFileWException ("Unable to write to <file>").
void WriteSignatureLines(int32_t acntNo, const std::vector<std::u16string>& lines);

// The lines of a signature file's bytes, as ReadSignatureLines reads them.
std::vector<std::u16string> SignatureLinesFromBytes(std::string_view bytes);
