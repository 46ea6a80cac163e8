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

// What a reply takes of a signature file at most, and what the account
// editor shows: a signature is a few lines, and a file of megabytes put there
// by mistake must neither become the reply nor hold the window.
constexpr std::size_t kReplySignatureCap = 64 * 1024;

// What a capped read of a signature file found.
enum class TSignatureRead {
    Missing,       // no such file: no signature
    Whole,         // a regular file read to its end
    Cut,           // a regular file longer than the cap
    NoRegularFile, // a FIFO, a device, a folder: not read
    Unreadable,    // there, but it could not be opened or read
};

struct TSignatureFileRead {
    TSignatureRead Outcome = TSignatureRead::Missing;
    // Whole: every line; Cut: the whole lines within the cap (the last, cut
    // one is dropped); otherwise none.
    std::vector<std::u16string> Lines;
};

// Any thread; never waits for anything but a regular file (opening a FIFO
// does not wait for a writer), and reads at most maxBytes + 1 bytes of it.
// The lines as ReadSignatureLines gives them.
TSignatureFileRead ReadSignatureFile(const std::u16string& fileName, std::size_t maxBytes);

// Any thread; meant for a worker, so that a slow disk never holds a window.
// The lines of ReadSignatureFile when it is Whole or Cut; nullopt otherwise
// (no file, no regular file, unreadable: no signature).
std::optional<std::vector<std::u16string>> ReadSignatureLinesCapped(const std::u16string& fileName,
                                                                    std::size_t maxBytes);

// The signature of account acntNo as a reply takes it:
// ReadSignatureLinesCapped of its file with kReplySignatureCap. A line end at
// the very end starts no further line; CR LF, CR and LF each end a line.
std::optional<std::vector<std::u16string>> ReadSignatureLines(int32_t acntNo);

// The signature file of account acntNo in the folder userDataDir.
std::u16string SignatureFileIn(const std::u16string& userDataDir, int32_t acntNo);

// Writes the lines, each followed by CR LF, after FF FE (so no lines leave
// the mark alone). The file is replaced whole through a temporary file, so a
// failure leaves the old one; UserDataDir is created when missing. A failure
// throws EIniFileWException ("Unable to write to <file>").
void WriteSignatureLines(int32_t acntNo, const std::vector<std::u16string>& lines);

// The lines of a signature file's bytes, as ReadSignatureLines reads them.
std::vector<std::u16string> SignatureLinesFromBytes(std::string_view bytes);
