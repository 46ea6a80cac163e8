#include "core/AppPaths.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/MemIniFileW.h"

#include <cstdlib>
#include <unistd.h>

std::u16string AppDir;
std::u16string UserDataDir;
std::u16string DataDir;

namespace {

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    if (!folder.empty() && folder.back() == u'/')
        return folder + name;
    return folder + u"/" + name;
}

bool IsWritableFolder(const std::u16string& folder) {
    return DirectoryExistsW(folder) && ::access(WideToUtf8(folder).c_str(), W_OK | X_OK) == 0;
}

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute (as the
// XDG base directory rules say).
std::u16string XdgDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return Utf8ToWide(xdg);
    const char* home = std::getenv("HOME");
    return Join(Utf8ToWide(home && home[0] ? home : "/"), u".local/share");
}

std::u16string ChooseUserDataDir(const std::u16string& appDir) {
    const std::u16string beside = Join(appDir, u"UserData");
    if (DirectoryExistsW(beside) ? IsWritableFolder(beside) : ForcePrivateDirectoriesW(beside))
        return beside;
    return Join(XdgDataHome(), u"ostrel/UserData");
}

std::u16string ChooseDataDir(const std::u16string& appDir) {
    const std::u16string beside = Join(appDir, u"Data");
    if (DirectoryExistsW(beside))
        return beside;
    const std::u16string prefix = ExtractFileDirW(appDir);
    if (!prefix.empty()) {
        const std::u16string installed = Join(prefix, u"share/ostrel/Data");
        if (DirectoryExistsW(installed))
            return installed;
    }
    return beside;
}

} // namespace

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

std::u16string SettingsFileName() {
    return Join(UserDataDir, u"settings.ini");
}

void ApplyCodePageSetting() {
    SetCodePage(DefaultCodePageForLocale());
    TMemIniFileW settings(SettingsFileName());
    const std::u16string name = settings.ReadString(u"Main", u"CodePage", u"");
    if (!name.empty())
        SetCodePage(WideToUtf8(name));
}
