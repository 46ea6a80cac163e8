/*
 * Checks how InitAppPathsFor and InitAppPaths choose the program, user-data and data folders, and
 * how ApplyCodePageSetting picks the code page from settings.ini or the locale. Every test
 * rewrites the global AppDir, UserDataDir and DataDir, so each one first builds a SavedAppPaths
 * that puts them back when the test ends. A writable program folder gets UserData inside it, made
 * at once with mode 0700. Otherwise UserData goes under XDG_DATA_HOME or HOME's .local/share and
 * is created only when EnsureUserDataDir is called. The settings key overrides the locale default
 * only when it names a page the converter knows.
 */
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts the three folders back after a test.
class SavedAppPaths {
public:
    // Copies the globals at construction; declared first in each test, it is destroyed last, so
    // the restore happens after every other local is gone.
    SavedAppPaths() : app_(AppDir), user_(UserDataDir), data_(DataDir) {}
    ~SavedAppPaths() {
        AppDir = app_;
        UserDataDir = user_;
        DataDir = data_;
    }
    // One snapshot per test; a copy would run a second destructor and restore the values a second
    // time.
    SavedAppPaths(const SavedAppPaths&) = delete;
    SavedAppPaths& operator=(const SavedAppPaths&) = delete;

private:
    std::u16string app_, user_, data_;
};

// Returns only the permission bits; a failed stat is recorded as a test failure, and the zeroed st
// then yields mode 0.
mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

} // namespace

TEST(AppPaths, UserDataBesideAWritableProgramFolder) {
    SavedAppPaths saved;
    TempDir dir;
    std::filesystem::create_directory(dir / "app");
    // The trailing slash is given on purpose, because AppDir is expected without it.
    InitAppPathsFor(dir.wide() + u"/app/");
    EXPECT_EQ(AppDir, dir.wide() + u"/app");
    EXPECT_EQ(UserDataDir, dir.wide() + u"/app/UserData");
    EXPECT_EQ(SettingsFileName(), dir.wide() + u"/app/UserData/settings.ini");
    ASSERT_TRUE(std::filesystem::is_directory(dir / "app" / "UserData"));
    // A UserData folder made here is owner-only.
    EXPECT_EQ(ModeOf(dir / "app" / "UserData"), 0700u);
}

TEST(AppPaths, ExistingUserDataFolderIsKeptAsItIs) {
    SavedAppPaths saved;
    TempDir dir;
    std::filesystem::create_directories(dir / "app" / "UserData");
    // 0755 differs from the 0700 a new folder would get, so a changed mode would show that an
    // existing folder was touched.
    chmod((dir / "app" / "UserData").c_str(), 0755);
    InitAppPathsFor(dir.wide() + u"/app");
    EXPECT_EQ(UserDataDir, dir.wide() + u"/app/UserData");
    EXPECT_EQ(ModeOf(dir / "app" / "UserData"), 0755u);
}

TEST(AppPaths, UserDataFallsBackToTheXdgDataFolder) {
    SavedAppPaths saved;
    TempDir dir;
    // Used as a program folder, this plain file makes creating UserData inside it fail, which
    // forces the fallback.
    WriteFileBytes(dir / "file", "not a folder");
    struct Case {
        const char* why;
        std::u16string appDir;
        std::optional<std::string> xdg;
        std::u16string expected;
    } cases[] = {
        {"program folder is a system folder", u"/proc/self", (dir / "xdg").string(),
         dir.wide() + u"/xdg/ostrel/UserData"},
        {"UserData can't be created", dir.wide() + u"/file", (dir / "xdg").string(),
         dir.wide() + u"/xdg/ostrel/UserData"},
        {"XDG_DATA_HOME unset", u"/proc/self", std::nullopt,
         dir.wide() + u"/home/.local/share/ostrel/UserData"},
        {"XDG_DATA_HOME relative", u"/proc/self", "relative/data",
         dir.wide() + u"/home/.local/share/ostrel/UserData"},
    };
    // /proc/self is a system folder where no UserData can be made, so every case here takes the
    // fallback.
    for (const auto& c : cases) {
        ScopedEnv home("HOME", (dir / "home").string());
        // An empty optional unsets XDG_DATA_HOME; a relative value is expected to be ignored like
        // an unset one, so both end under HOME/.local/share.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        InitAppPathsFor(c.appDir);
        EXPECT_EQ(UserDataDir, c.expected) << c.why;
        // Created only when something is written there.
        EXPECT_FALSE(std::filesystem::exists(WideToUtf8(c.expected))) << c.why;
        // The xdg and home trees were removed, so this also has to create every missing parent
        // before the owner-only leaf.
        ASSERT_TRUE(EnsureUserDataDir()) << c.why;
        EXPECT_EQ(ModeOf(WideToUtf8(c.expected)), 0700u) << c.why;
        // Removing both trees makes the next case start with no folder, so its not-exists check
        // still means something.
        std::filesystem::remove_all(dir / "xdg");
        std::filesystem::remove_all(dir / "home");
    }
}

TEST(AppPaths, DataFolderBesideTheProgramOrInstalled) {
    SavedAppPaths saved;
    struct Case {
        const char* why;
        std::vector<std::string> folders;
        std::string expected;
    } cases[] = {
        {"beside the program", {"bin/Data", "share/ostrel/Data"}, "bin/Data"},
        {"installed", {"share/ostrel/Data"}, "share/ostrel/Data"},
        {"neither", {}, "bin/Data"},
    };
    // A fresh TempDir per case, since a Data folder left over from one case would change the
    // choice in the next.
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir / "bin");
        for (const auto& f : c.folders)
            std::filesystem::create_directories(dir / f);
        // Data beside the program folder wins; the installed share folder under its parent is used
        // only when that is missing, and with neither, the path beside the program is kept even
        // though it does not exist.
        InitAppPathsFor(dir.wide() + u"/bin");
        EXPECT_EQ(DataDir, dir.wide() + u"/" + Utf8ToWide(c.expected)) << c.why;
    }
}

TEST(AppPaths, ProgramFolderOfTheRunningProgram) {
    SavedAppPaths saved;
    char exe[4096];
    // readlink adds no terminator, so the returned length n builds the string; one byte is held
    // back from the buffer.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::filesystem::path folder = std::filesystem::path(std::string(exe, n)).parent_path();
    // InitAppPaths may create UserData beside the test binary; remembering whether it was there
    // lets the test remove only a folder it made.
    const bool hadUserData = std::filesystem::exists(folder / "UserData");
    InitAppPaths();
    EXPECT_EQ(AppDir, Utf8ToWide(folder.string()));
    EXPECT_EQ(UserDataDir, Utf8ToWide((folder / "UserData").string()));
    if (!hadUserData) {
        std::error_code ec;
        // With an error_code, remove reports a non-empty folder instead of throwing, so content
        // someone else put there survives.
        std::filesystem::remove(folder / "UserData", ec); // only while still empty
    }
}

TEST(AppPaths, CodePageFromSettingsOrLocale) {
    SavedAppPaths saved;
    // The global page is saved and set back at the end, because every case changes it.
    const std::string oldPage = CodePage();
    TempDir dir;
    std::filesystem::create_directory(dir / "app");
    InitAppPathsFor(dir.wide() + u"/app");
    // Under this locale the default is WINDOWS-1251, so a case expecting 1251 shows that the
    // settings key was not used.
    ScopedEnv all("LC_ALL", "ru_RU.UTF-8");
    struct Case {
        const char* why;
        std::optional<std::string> settings;
        std::string expected;
    } cases[] = {
        {"no settings file", std::nullopt, "WINDOWS-1251"},
        {"no key", "[Main]\r\nCheckTime=5\r\n", "WINDOWS-1251"},
        {"empty key", "[Main]\r\nCodePage=\r\n", "WINDOWS-1251"},
        {"key names a page", "[Main]\r\nCodePage=windows-1250\r\n", "WINDOWS-1250"},
        {"unknown page", "[Main]\r\nCodePage=no-such-page\r\n", "WINDOWS-1251"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "app" / "UserData" / "settings.ini");
        if (c.settings)
            WriteFileBytes(dir / "app" / "UserData" / "settings.ini", *c.settings);
        // A third page is set first, so each case proves ApplyCodePageSetting replaced it,
        // including those that fall back to the locale.
        SetCodePage("WINDOWS-1253");
        ApplyCodePageSetting();
        EXPECT_EQ(CodePage(), c.expected) << c.why;
    }
    SetCodePage(oldPage);
}
