/*
 * Reads and writes per-account signature files. A read opens the file without blocking, refuses
 * anything but a regular file, and reads at most one byte past the cap to learn whether there is
 * more. It then decodes the bytes with DecodeIniBytes and splits them with LinesOf; a cut read
 * loses its last partial line. A write joins the lines with CR LF, encodes them and replaces the
 * file owner-only through ReplaceFileContents, turning its std::system_error into
 * EIniFileWException.
 */
#include "core/SignatureFile.h"

#include "core/AccountKeys.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileWException.h"
#include "core/IniText.h"
#include "core/ReplaceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// CR LF, a lone CR and a lone LF each end one line, and a break at the very end starts none:
// u"a\r\nb\rc\n" gives a, b and c, while u"\n\n" gives two empty lines.
std::vector<std::u16string> LinesOf(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.emplace_back(text, pos, end - pos);
        if (end < text.size() && text[end] == u'\r')
            ++end;
        if (end < text.size() && text[end] == u'\n')
            ++end;
        pos = end;
    }
    return lines;
}

} // namespace

std::vector<std::u16string> SignatureLinesFromBytes(std::string_view bytes) {
    return LinesOf(DecodeIniBytes(bytes).Text);
}

std::optional<std::vector<std::u16string>> ReadSignatureLines(int32_t acntNo) {
    return ReadSignatureLinesCapped(SignatureFileName(acntNo), kReplySignatureCap);
}

std::u16string SignatureFileIn(const std::u16string& userDataDir, int32_t acntNo) {
    return userDataDir + u"/signature" + AccountNumberText(acntNo) + u".dat";
}

TSignatureFileRead ReadSignatureFile(const std::u16string& fileName, std::size_t maxBytes) {
    const std::string path = WideToUtf8(fileName);
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // ENOENT or ENOTDIR mean there is no file at this path, so the signature is missing; any other
    // error, such as EACCES, means the file is there but unreadable.
    if (fd < 0)
        return {errno == ENOENT || errno == ENOTDIR ? TSignatureRead::Missing
                                                    : TSignatureRead::Unreadable,
                {}};
    struct stat st {};
    // Checked on the open descriptor, so it is the very file that was opened that must be regular.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {TSignatureRead::NoRegularFile, {}};
    }
    // Room for one byte past the cap: with maxBytes 65536, a 70000-byte file stops at 65537 bytes,
    // which marks it as cut.
    std::string bytes(maxBytes + 1, '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed)
        return {TSignatureRead::Unreadable, {}};
    const bool cut = got > maxBytes;
    bytes.resize(cut ? maxBytes : got);
    std::u16string text = DecodeIniBytes(bytes).Text;
    if (cut) {
        // Drops the partial last line; when there is no break at all, nothing remains and Lines is
        // empty.
        const std::size_t lastBreak = text.find_last_of(u"\r\n");
        text.resize(lastBreak == std::u16string::npos ? 0 : lastBreak + 1);
    }
    return {cut ? TSignatureRead::Cut : TSignatureRead::Whole, LinesOf(text)};
}

std::optional<std::vector<std::u16string>> ReadSignatureLinesCapped(const std::u16string& fileName,
                                                                    std::size_t maxBytes) {
    TSignatureFileRead read = ReadSignatureFile(fileName, maxBytes);
    // Missing, NoRegularFile and Unreadable all read as no signature.
    if (read.Outcome != TSignatureRead::Whole && read.Outcome != TSignatureRead::Cut)
        return std::nullopt;
    return std::move(read.Lines);
}

void WriteSignatureLines(int32_t acntNo, const std::vector<std::u16string>& lines) {
    const std::u16string fileName = SignatureFileName(acntNo);
    std::u16string text;
    for (const std::u16string& line : lines)
        text += line + u"\r\n";
    EnsureUserDataDir(); // when it fails, the write below reports it
    try {
        ReplaceFileContents(WideToUtf8(fileName), EncodeIniUtf16Le(text), TFileAccess::OwnerOnly);
    } catch (const std::system_error&) {
        throw EIniFileWException(fileName);
    }
}
