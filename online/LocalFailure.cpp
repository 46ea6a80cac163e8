#include "online/LocalFailure.h"

#include "core/CodePage.h"
#include "online/IncomingStore.h"
#include "online/UidFile.h"

#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Less than this left and a write is as good as refused: one record, one
// header or one UID file rewrite may need as much.
constexpr uint64_t kFullBelow = 1024 * 1024;

enum class TEntry { Missing, Folder, File, Other };

TEntry EntryAt(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return TEntry::Missing;
    if (S_ISDIR(st.st_mode))
        return TEntry::Folder;
    return S_ISREG(st.st_mode) ? TEntry::File : TEntry::Other;
}

// The path an "Unable to write to PATH" or "Unable to read PATH: why" names.
std::string PathIn(const std::string& what) {
    for (const std::string_view prefix : {"Unable to write to ", "Unable to read "}) {
        if (what.starts_with(prefix)) {
            std::string path = what.substr(prefix.size());
            if (const std::size_t colon = path.find(": "); colon != std::string::npos)
                path.resize(colon);
            return path;
        }
    }
    return {};
}

} // namespace

TFailure LocalFailure(const std::u16string& userDataDir, int32_t acntNo, const std::string& what,
                      uint64_t freeBytes) {
    const std::string incoming = WideToUtf8(IncomingDir(userDataDir));
    const TEntry incomingEntry = EntryAt(incoming);
    if (incomingEntry != TEntry::Missing && incomingEntry != TEntry::Folder)
        return {TFailureKind::NotAFolder, incoming, 0, what};
    const std::string uidFile = WideToUtf8(UidFileName(userDataDir, acntNo));
    const TEntry uidEntry = EntryAt(uidFile);
    if (uidEntry != TEntry::Missing && uidEntry != TEntry::File)
        return {TFailureKind::NotAFile, uidFile, 0, what};
    if (freeBytes < kFullBelow)
        return {TFailureKind::DiskFull, WideToUtf8(userDataDir), 0, what};
    const std::string path = PathIn(what);
    return {TFailureKind::FileError, path.empty() ? WideToUtf8(userDataDir) : path, 0, what};
}

uint64_t FreeBytes(const std::u16string& path) {
    struct statvfs fs;
    if (::statvfs(WideToUtf8(path).c_str(), &fs) != 0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
}
