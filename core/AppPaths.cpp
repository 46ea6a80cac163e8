/*
 * Chooses the program's folders, creates and restricts the per-user one, and checks settings.ini
 * before it is used. InitAppPathsFor trims trailing slashes from the program folder and derives
 * UserDataDir and DataDir from it. Every other function here builds on UserDataDir, so it must run
 * first. The code page is set from the locale and then from settings.ini.
 */
#include "core/AppPaths.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/MemIniFileW.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::u16string AppDir;
std::u16string UserDataDir;
std::u16string DataDir;

namespace {

// Adds a slash only when it is missing: ("/", "x") gives "/x", ("/a", "x") gives "/a/x".
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    if (!folder.empty() && folder.back() == u'/')
        return folder + name;
    return folder + u"/" + name;
}

bool IsWritableFolder(const std::u16string& folder) {
    // Both write and search permission are needed to create files inside.
    return DirectoryExistsW(folder) && ::access(WideToUtf8(folder).c_str(), W_OK | X_OK) == 0;
}

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute (as the
// XDG base directory rules say).
std::u16string XdgDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return Utf8ToWide(xdg);
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the root, giving /.local/share.
    return Join(Utf8ToWide(home && home[0] ? home : "/"), u".local/share");
}

std::u16string ChooseUserDataDir(const std::u16string& appDir) {
    const std::u16string beside = Join(appDir, u"UserData");
    // An existing folder must be writable; a missing one counts only if it can be created.
    if (DirectoryExistsW(beside) ? IsWritableFolder(beside) : ForcePrivateDirectoriesW(beside))
        return beside;
    return Join(XdgDataHome(), u"ostrel/UserData");
}

std::u16string ChooseDataDir(const std::u16string& appDir) {
    const std::u16string beside = Join(appDir, u"Data");
    if (DirectoryExistsW(beside))
        return beside;
    // The parent of the program folder: for /usr/bin it is /usr, giving /usr/share/ostrel/Data.
    const std::u16string prefix = ExtractFileDirW(appDir);
    if (!prefix.empty()) {
        const std::u16string installed = Join(prefix, u"share/ostrel/Data");
        if (DirectoryExistsW(installed))
            return installed;
    }
    // With neither present the beside path is returned, so a folder is always named.
    return beside;
}

} // namespace

std::u16string ProgramDataDirFor(const std::u16string& appDir) {
    std::u16string dir = appDir;
    // A lone "/" is kept so that the root stays a path.
    while (dir.size() > 1 && dir.back() == u'/')
        dir.pop_back();
    return ChooseDataDir(dir);
}

void InitAppPathsFor(const std::u16string& appDir) {
    AppDir = appDir;
    while (AppDir.size() > 1 && AppDir.back() == u'/')
        AppDir.pop_back();
    UserDataDir = ChooseUserDataDir(AppDir);
    DataDir = ChooseDataDir(AppDir);
}

void InitAppPaths() {
    InitAppPathsFor(ExtractFileDirW(ParamStrW(0)));
}

bool EnsureUserDataDir() {
    return !UserDataDir.empty() && ForcePrivateDirectoriesW(UserDataDir);
}

void SecureUserDataDir() {
    if (!EnsureUserDataDir())
        return;
    for (const std::u16string& dir :
         {UserDataDir, Join(UserDataDir, u"Incoming"), Join(UserDataDir, u"Temp")}) {
        const std::string path = WideToUtf8(dir);
        struct stat st;
        // lstat does not follow a symlink, so one in a folder's place fails S_ISDIR and is
        // skipped; group and other bits are cleared, e.g. 0755 becomes 0700.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) != 0)
            (void)::chmod(path.c_str(), st.st_mode & 0700);
    }
}

std::string SettingsFileProblem() {
    const std::string path = WideToUtf8(SettingsFileName());
    // Without waiting: a FIFO must not hold the start.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is no problem: LoadAccounts creates it.
        if (errno == ENOENT)
            return {};
        const int err = errno;
        if (err == EISDIR)
            return "Ostrel can't start: its settings file " + path +
                   " is a folder, not a file. Move it out of the way and start Ostrel again.";
        return "Ostrel can't start: its settings file " + path + " can't be read (" +
               std::strerror(err) +
               "). Give yourself read and write access to it, or move it out of the way, and "
               "start Ostrel again.";
    }
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    // Opening a folder for reading normally succeeds, so folders are mostly caught here rather
    // than by EISDIR.
    if (ok && S_ISREG(st.st_mode))
        return {};
    const char* what = ok && S_ISDIR(st.st_mode) ? "a folder" : "something other than a file";
    return "Ostrel can't start: its settings file " + path + " is " + what +
           ". Move it out of the way and start Ostrel again.";
}

std::u16string SettingsFileName() {
    return Join(UserDataDir, u"settings.ini");
}

void ApplyCodePageSetting() {
    // The locale default comes first; a CodePage name that SetCodePage rejects leaves it in place.
    SetCodePage(DefaultCodePageForLocale());
    TMemIniFileW settings(SettingsFileName());
    const std::u16string name = settings.ReadString(u"Main", u"CodePage", u"");
    if (!name.empty())
        SetCodePage(WideToUtf8(name));
}
