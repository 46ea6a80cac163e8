/*
 * Replaces a file's content by writing a hidden temporary file next to it and renaming that over
 * the target. The steps run in a fixed order: write all pieces, set the mode, try to restore the
 * owner, flush, close, rename, then flush the folder. Every failure before the rename closes and
 * deletes the temporary file and throws std::system_error carrying the errno and the caller's
 * path.
 */
#include "core/ReplaceFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The message names the path as the caller gave it, not the resolved link target.
[[noreturn]] void Fail(int err, const std::string& path) {
    throw std::system_error(err, std::generic_category(), path);
}

// The process umask without changing it (umask(2) can only be read by setting
// it, which would race with other threads creating files).
mode_t CurrentUmask() {
    // The line reads like "Umask:" followed by a blank and "0022"; strtoul skips the blank and
    // parses octal. 022 is used when the file or the line is not there.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

std::string FollowLinks(const std::string& path) {
    struct stat st;
    // Only a path that is itself a link is resolved, and realpath follows the whole chain. When
    // realpath fails, the path is used as given, so the rename then replaces the link.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero-byte write would loop forever, so it is reported as ENOSPC to give the caller an
        // errno to throw.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

void ReplaceFileContents(const std::string& givenPath, std::string_view bytes, TFileAccess access) {
    ReplaceFileContents(givenPath, {bytes}, access);
}

void ReplaceFileContents(const std::string& givenPath,
                         std::initializer_list<std::string_view> pieces, TFileAccess access) {
    const std::string path = FollowLinks(givenPath);
    std::string::size_type slash = path.rfind('/');
    // "s.ini" splits into "." and "s.ini", and "/s.ini" into "/" and "s.ini". The temporary file
    // sits in the same folder so the rename stays on one file system.
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    struct stat old;
    bool hadOld = stat(path.c_str(), &old) == 0;
    mode_t mode = 0;
    // OwnerOnly keeps only the owner bits: an old 0644 becomes 0600 and an old 0755 becomes 0700.
    // Keep masks with 07777, so setuid, setgid and sticky bits stay; a new file under umask 022
    // gets 0644.
    if (access == TFileAccess::OwnerOnly)
        mode = hadOld ? (old.st_mode & 0700) : 0600;
    else
        mode = hadOld ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());

    std::string tmp = dir + "/." + base + ".tmp-XXXXXX";
    // mkostemp creates the file 0600: no byte is ever readable by others
    // before the final mode is set.
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(errno, givenPath);
    auto abandon = [&](int err) {
        close(fd);
        unlink(tmp.c_str());
        Fail(err, givenPath);
    };
    for (std::string_view piece : pieces)
        if (!WriteAll(fd, piece))
            abandon(errno);
    if (fchmod(fd, mode) != 0)
        abandon(errno);
    if (hadOld && (old.st_uid != geteuid() || old.st_gid != getegid()))
        (void)!fchown(fd, old.st_uid, old.st_gid); // only root can; others keep their own
    // The data must be on disk before the name points at it.
    if (fsync(fd) != 0)
        abandon(errno);
    // Closed here rather than through abandon, which would close the descriptor a second time.
    if (close(fd) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        Fail(err, givenPath);
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        Fail(err, givenPath);
    }
    // Make the rename itself durable; a failure here no longer risks the content.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
}
