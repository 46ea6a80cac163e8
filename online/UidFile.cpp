#include "online/UidFile.h"

#include "core/CodePage.h"
#include "core/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void FailRead(const std::string& path, const char* why) {
    throw std::runtime_error("Unable to read " + path + ": " + why);
}

// The file's bytes; a missing file has none. Opened without waiting and
// read only when it is a regular file: a FIFO in its place would hold the
// worker for ever, a device would never end.
std::string ReadAll(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        FailRead(path, std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        FailRead(path, "not a regular file");
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            FailRead(path, std::strerror(err));
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        out.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return out;
}

// Lines as a hand-edited text file has them: CR LF, LF or CR end a line, and
// the last line counts even without an end.
std::vector<std::u16string> SplitAnyBreaks(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.emplace_back(text, start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text, start);
    return lines;
}

// Lines of a file this program writes: each ends with a line feed (its CR is
// dropped); whatever follows the last line feed was cut off.
std::vector<std::u16string> SplitCompleteLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n')
            continue;
        size_t end = i;
        if (end > start && text[end - 1] == u'\r')
            --end;
        lines.emplace_back(text, start, end - start);
        start = i + 1;
    }
    return lines;
}

bool HasUtf16LeMark(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xFE;
}

std::string Utf16LeBytes(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::vector<std::u16string> LinesOfBytes(const std::string& bytes) {
    if (HasUtf16LeMark(bytes))
        return SplitCompleteLines(Utf16Units(std::string_view(bytes).substr(2), false));
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        return SplitAnyBreaks(Utf16Units(std::string_view(bytes).substr(2), true));
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return SplitAnyBreaks(Utf8ToWide(std::string_view(bytes).substr(3)));
    // A lone FF is a mark whose second byte was never written.
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) == 0xFF)
        return {};
    return SplitAnyBreaks(AnsiToWide(bytes));
}

// Offset just past the last complete line of a UTF-16LE file (at least the mark).
off_t CompleteLength(const std::string& bytes) {
    off_t end = 2;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == '\n' && bytes[i + 1] == '\0')
            end = static_cast<off_t>(i + 2);
    return end;
}

} // namespace

std::u16string UidFileName(const std::u16string& userDataDir, int32_t acntNo) {
    return userDataDir + u"/UIDs" + Utf8ToWide(std::to_string(acntNo)) + u".dat";
}

std::vector<std::u16string> ReadUidFile(const std::u16string& fileName) {
    return LinesOfBytes(ReadAll(WideToUtf8(fileName)));
}

std::vector<std::u16string> ParseUidFileBytes(const std::string& bytes) {
    return LinesOfBytes(bytes);
}

TUidFile::~TUidFile() {
    Close();
}

void TUidFile::Fail() const {
    throw std::runtime_error("Unable to write to " + path_);
}

void TUidFile::Open(const std::u16string& fileName) {
    Close();
    fileName_ = fileName;
    path_ = WideToUtf8(fileName);
    std::string bytes = ReadAll(path_);
    const bool empty = bytes.empty() || (bytes.size() == 1 && (unsigned char)bytes[0] == 0xFF);
    if (!empty && !HasUtf16LeMark(bytes)) {
        // Edited by hand in another encoding: rewrite it as UTF-16LE first so
        // that appended identifiers don't end up in a second encoding.
        std::string text = "\xFF\xFE";
        for (const auto& line : LinesOfBytes(bytes))
            text += Utf16LeBytes(line + u"\r\n");
        try {
            ReplaceFileContents(path_, text, TFileAccess::OwnerOnly);
        } catch (const std::system_error&) {
            Fail();
        }
        bytes = text;
    }
    // Not waiting and not following a FIFO or a device put in the file's
    // place since it was read: only a regular file is appended to.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0)
        Fail();
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        Fail();
    }
    if (empty) {
        if (::ftruncate(fd_, 0) != 0)
            Fail();
        WriteAll("\xFF\xFE");
        return;
    }
    const off_t keep = CompleteLength(bytes);
    if (keep != static_cast<off_t>(bytes.size()) && ::ftruncate(fd_, keep) != 0)
        Fail();
    if (::lseek(fd_, 0, SEEK_END) < 0)
        Fail();
}

void TUidFile::WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail();
        done += static_cast<size_t>(n);
    }
}

void TUidFile::Append(const std::u16string& uid) {
    if (fd_ < 0)
        Fail();
    WriteAll(Utf16LeBytes(uid + u"\r\n"));
}

void TUidFile::AppendLines(const std::vector<std::u16string>& uids) {
    if (fd_ < 0)
        Fail();
    if (uids.empty())
        return;
    std::u16string text;
    for (const auto& uid : uids) {
        text += uid;
        text += u"\r\n";
    }
    WriteAll(Utf16LeBytes(text));
}

void TUidFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
