#pragma once
// The per-account file of identifiers already seen ("UIDs" + N + ".dat"):
// UTF-16LE with the mark FF FE, one identifier per line, each ended by CR LF.
// It is only ever appended to, in place, while it exists.

#include <cstdint>
#include <string>
#include <vector>

std::u16string UidFileName(const std::u16string& userDataDir, int32_t acntNo);

// The seen list. The byte-order mark decides the encoding (UTF-16LE, UTF-8,
// UTF-16BE; no mark: the 8-bit code page). In a UTF-16LE file only lines
// ended by a line feed count: a last line without its CR LF is the trace of
// an append that was cut off and is not taken as seen, so the message it
// belonged to is reported again rather than lost. A missing file reads empty;
// one that can't be read, or is no regular file (a FIFO, a folder), throws
// std::runtime_error "Unable to read <file>: <why>" without waiting on it.
// Worker thread.
std::vector<std::u16string> ReadUidFile(const std::u16string& fileName);
// The same rules over the file's bytes.
std::vector<std::u16string> ParseUidFileBytes(const std::string& bytes);

// The UID file held open for appending during one check. Opening creates a
// missing file with the mark, cuts an interrupted last line back to the end
// of the last complete one (so the file says exactly what ReadUidFile took as
// seen), and rewrites a file in another encoding as UTF-16LE through a
// temporary file (owner-only). Only a regular file is opened, without
// waiting. Failures throw std::runtime_error "Unable to write to <file>" (or
// ReadUidFile's error when the file can't be read).
class TUidFile {
public:
    TUidFile() = default;
    explicit TUidFile(const std::u16string& fileName) { Open(fileName); }
    ~TUidFile();
    TUidFile(const TUidFile&) = delete;
    TUidFile& operator=(const TUidFile&) = delete;

    // Worker thread.
    void Open(const std::u16string& fileName);
    // Worker thread. Appends the identifier and CR LF in one write at the end of the file.
    void Append(const std::u16string& uid);
    // Worker thread. Appends each identifier and CR LF, all in one write.
    void AppendLines(const std::vector<std::u16string>& uids);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    [[noreturn]] void Fail() const;
    void WriteAll(const std::string& bytes);
    std::u16string fileName_;
    std::string path_;
    int fd_ = -1;
};
