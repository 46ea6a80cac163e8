// settings.ini holds the passwords and every account: it is written for its
// owner alone, never written back from a part of it, and a settings.ini that
// can't be used stops the start with words rather than a crash.

#include "support/AccountsFixture.h"

#include "core/AccountKeys.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/IniFileWException.h"
#include "core/MemIniFileW.h"
#include "tests/core/IniTestSupport.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// Two accounts with a NUL between them: the parser stops at the NUL.
std::string SettingsWithNulBetweenAccounts() {
    return Le(u"[Accounts]\r\n1=One\r\n2=Two\r\n\r\n[Acnt1]\r\nAcntName=One\r\n\r\n" +
              std::u16string(1, u'\0') + u"[Acnt2]\r\nAcntName=Two\r\nPOPPass=kept\r\n");
}

} // namespace

using SettingsFileSafety = AccountsFixture;

TEST_F(SettingsFileSafety, EveryRewriteOfSettingsLeavesItForItsOwnerOnly) {
    ScopedUmask mask(022);
    struct Case {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"the write-back of LoadAccounts", [] { LoadAccounts(); }},
        {"a password from the prompt (TIniFileW, in place)",
         [this] {
             TIniFileW ini(Utf8ToWide(Settings().string()));
             ini.WriteString(u"Acnt1", u"POPPass", u"P1:sealed");
         }},
        {"a new account (TIniFileW, then the write-back)",
         [] { AddMailAccount(MailRecord(u"ann")); }},
        {"a removed account (TIniFileW, rewritten)", [] { RemoveAccount(1); }},
    };
    for (const auto& c : cases) {
        WriteSettings(Le(u"[Accounts]\r\n1=x\r\n[Acnt1]\r\nAcntName=One\r\n"));
        ASSERT_EQ(chmod(Settings().c_str(), 0644), 0);
        c.write();
        EXPECT_EQ(ModeOf(Settings()), 0600u) << c.name;
    }
    // A file that did not exist starts owner-only, whatever the umask says.
    std::filesystem::remove(Settings());
    ScopedUmask lax(0);
    AddMailAccount(MailRecord(u"bob"));
    EXPECT_EQ(ModeOf(Settings()), 0600u);
}

TEST_F(SettingsFileSafety, NulByteNeverMakesLoadAccountsDropTheAccountsAfterIt) {
    const std::string before = SettingsWithNulBetweenAccounts();
    WriteSettings(before);
    testing::internal::CaptureStderr();
    LoadAccounts();
    AddMailAccount(MailRecord(u"ann")); // loads again at its end
    const std::string said = testing::internal::GetCapturedStderr();
    // What could be read is used ...
    ASSERT_FALSE(AccountTable.empty());
    EXPECT_EQ(AccountTable[0].AcntName, u"One");
    // ... and the file keeps every byte after the NUL: nothing was written
    // back from the part before it.
    const std::string after = ReadFileBytes(Settings());
    EXPECT_NE(after.find(Le(u"[Acnt2]\r\nAcntName=Two\r\nPOPPass=kept\r\n").substr(2)),
              std::string::npos);
    EXPECT_NE(said.find("settings.ini"), std::string::npos) << said;
    EXPECT_NE(said.find("not written back"), std::string::npos) << said;

    // Saving through a whole-file rewrite would lose them too: refused.
    TMemIniFileW ini(Utf8ToWide(Settings().string()));
    EXPECT_FALSE(ini.LoadedWhole());
    ini.WriteString(u"Main", u"CheckTime", u"5");
    EXPECT_THROW(ini.UpdateFile(), std::system_error);
    EXPECT_NE(ReadFileBytes(Settings()).find(Le(u"POPPass=kept").substr(2)), std::string::npos);
}

TEST(SettingsFileProblem, NamesTheFileWhenItCantBeUsed) {
    TempDir dir;
    const std::u16string saved = UserDataDir;
    UserDataDir = dir.wide();
    const std::string file = (dir / "settings.ini").string();
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says; // nullptr: no problem
    } cases[] = {
        {"missing", [] {}, nullptr},
        {"a file", [&] { WriteFileBytes(file, Le(u"[Main]\r\n")); }, nullptr},
        {"a folder", [&] { std::filesystem::create_directory(file); }, "is a folder"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
         "something other than a file"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(file);
        c.make();
        const std::string problem = SettingsFileProblem();
        if (!c.says) {
            EXPECT_EQ(problem, "") << c.name;
            continue;
        }
        EXPECT_NE(problem.find(file), std::string::npos) << c.name << ": " << problem;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
    }
    if (geteuid() != 0) {
        // Root reads whatever the mode says.
        std::filesystem::remove_all(file);
        WriteFileBytes(file, "x");
        ASSERT_EQ(chmod(file.c_str(), 0), 0);
        EXPECT_NE(SettingsFileProblem().find("can't be read"), std::string::npos);
    }
    UserDataDir = saved;
}

TEST(SecureUserDataDir, ClosesTheUserFoldersLeftOpenByAnOlderRun) {
    TempDir dir;
    const std::u16string saved = UserDataDir;
    UserDataDir = dir.wide() + u"/UserData";
    const auto user = dir / "UserData";
    std::filesystem::create_directories(user / "Incoming");
    std::filesystem::create_directories(user / "Temp");
    std::filesystem::create_directories(user / "Other");
    ASSERT_EQ(chmod(user.c_str(), 0755), 0);
    ASSERT_EQ(chmod((user / "Incoming").c_str(), 0777), 0);
    ASSERT_EQ(chmod((user / "Temp").c_str(), 0750), 0);
    ASSERT_EQ(chmod((user / "Other").c_str(), 0755), 0);
    SecureUserDataDir();
    EXPECT_EQ(ModeOf(user), 0700u);
    EXPECT_EQ(ModeOf(user / "Incoming"), 0700u);
    EXPECT_EQ(ModeOf(user / "Temp"), 0700u);
    EXPECT_EQ(ModeOf(user / "Other"), 0755u); // the user's own business
    // A missing folder is made owner-only.
    std::filesystem::remove_all(user);
    SecureUserDataDir();
    EXPECT_EQ(ModeOf(user), 0700u);
    UserDataDir = saved;
}
