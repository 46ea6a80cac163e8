#include "reading/AttachmentFiles.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/ReplaceFile.h"
#include "core/TextUtils.h"
#include "reading/AttachmentRules.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

std::u16string WriteAttachmentForOpening(std::string_view content, const std::u16string& fileName,
                                         const std::u16string& tempRoot) {
    if (!ForcePrivateDirectoriesW(tempRoot))
        return {};
    const std::u16string folder = UniqueFolderName(tempRoot + u"/" + Utf8ToWide(RandomName()));
    // mkdir itself, not ForceDirectories: a folder that appeared meanwhile is
    // never shared with someone else's files.
    const std::string nativeFolder = WideToUtf8(folder);
    if (::mkdir(nativeFolder.c_str(), 0700) != 0)
        return {};
    (void)::chmod(nativeFolder.c_str(), 0700); // in case the umask is unusual

    const std::u16string path = folder + u"/" + AttachmentDiskName(fileName);
    const std::string native = WideToUtf8(path);
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, content);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(native.c_str());
        return {};
    }
    return path;
}

bool SaveAttachmentFile(std::string_view content, const std::u16string& target) {
    if (target.empty())
        return false;
    try {
        ReplaceFileContents(WideToUtf8(target), content);
    } catch (const std::exception&) {
        return false;
    }
    // The replaced file kept the old one's permissions; a read-only one is
    // made writable again, as overwriting it asked for.
    SetFileAttrW(target, faArchive);
    return true;
}
