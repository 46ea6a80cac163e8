#pragma once
// The signature of a mail account, "signature" + N + ".dat" in UserDataDir:
// UTF-16LE text after the byte-order mark FF FE, every line followed by CR LF.
// Files that begin with the UTF-8 or the UTF-16 big-endian mark are read as
// well, and a file without a mark as 8-bit text in the configured code page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file's lines; nullopt when it is missing or can't be read (no
// signature). A line end at the very end starts no further line; CR LF, CR
// and LF each end a line.
std::optional<std::vector<std::u16string>> ReadSignatureLines(int32_t acntNo);

// What a reply takes of a signature file at most: a signature is a few lines,
// and a file of megabytes put there by mistake must not become the reply.
constexpr std::size_t kReplySignatureCap = 64 * 1024;

// Any thread; meant for a worker, so that a slow disk never holds a window.
// The lines as ReadSignatureLines gives them, read without waiting for
// anything but a regular file: nullopt when the file is missing, is no
// regular file (a FIFO, a device, a folder: opening one does not wait) or
// can't be read. Of a file longer than maxBytes only its first maxBytes are
// read, and of them the whole lines only (the last, cut one is dropped).
std::optional<std::vector<std::u16string>> ReadSignatureLinesCapped(const std::u16string& fileName,
                                                                    std::size_t maxBytes);

// The signature file of account acntNo in the folder userDataDir.
std::u16string SignatureFileIn(const std::u16string& userDataDir, int32_t acntNo);

// Writes the lines, each followed by CR LF, after FF FE (so no lines leave
// the mark alone). The file is replaced whole through a temporary file, so a
// failure leaves the old one; UserDataDir is created when missing. A failure
// throws EIniFileWException ("Unable to write to <file>").
void WriteSignatureLines(int32_t acntNo, const std::vector<std::u16string>& lines);

// The lines of a signature file's bytes, as ReadSignatureLines reads them.
std::vector<std::u16string> SignatureLinesFromBytes(std::string_view bytes);
