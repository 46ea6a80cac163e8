/*
 * Tests the account store with GoogleTest against a settings file in the fixture's temporary
 * folder. LoadAccounts rebuilds AccountTable, DefAcnt, DefAcntIndex and the recorded tray menu
 * from the [Accounts] key list and the matching AcntN sections, and writes a cleaned file back.
 * AddMailAccount, AddRSSAccount and RemoveAccount change the file and then rebuild, so when a
 * write fails the table and the menu keep their old state. The helpers read the file back through
 * a separate TMemIniFileW, so the stored text is checked apart from the globals.
 */
#include "support/AccountsFixture.h"
#include "support/FileSizeLimit.h"

#include "core/AccountKeys.h"
#include "core/CodePage.h"
#include "core/IniFileWException.h"
#include "core/MemIniFileW.h"
#include "core/PasswordCode.h"
#include "core/StoredPassword.h"

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

// Opens a fresh copy of the file for each lookup. "<missing>" marks an absent key, so it can be
// told apart from an empty value.
std::u16string Read(const std::filesystem::path& file, const std::u16string& section,
                    const std::u16string& key) {
    TMemIniFileW ini(Utf8ToWide(file.string()));
    return ini.ReadString(section, key, u"<missing>");
}

// Returns the key names of a section in file order, showing which keys were kept or dropped and in
// what order.
std::vector<std::u16string> Keys(const std::filesystem::path& file, const std::u16string& section) {
    TMemIniFileW ini(Utf8ToWide(file.string()));
    std::vector<std::u16string> keys;
    ini.ReadSection(section, keys);
    return keys;
}

} // namespace

using Accounts = AccountsFixture;

// A missing folder, an empty file and a comments-only file all give no accounts, DefAcnt 1 at
// index 0, an empty hidden menu with check-all disabled, and exactly one state update. The file is
// rewritten as just the two bytes FF FE, so the comments are dropped.
TEST_F(Accounts, EmptyOrMissingFileGivesNoAccountsAndAFileWithoutSections) {
    struct Case {
        const char* why;
        std::optional<std::string> content;
    } cases[] = {
        {"missing file and folder", std::nullopt},
        {"empty file", std::string()},
        {"comments only", std::string("; nothing here\r\n\r\n")},
    };
    for (const auto& c : cases) {
        // Removing the whole folder makes the first case start with nothing. Resetting the menu
        // below makes the counts apply to each case alone.
        std::filesystem::remove_all(UserData());
        if (c.content)
            WriteSettings(*c.content);
        menu = RecordingMenu();
        LoadAccounts();
        EXPECT_TRUE(AccountTable.empty()) << c.why;
        EXPECT_EQ(DefAcntIndex, 0) << c.why;
        EXPECT_EQ(DefAcnt, 1) << c.why;
        EXPECT_TRUE(menu.items.empty()) << c.why;
        EXPECT_FALSE(menu.submenuVisible) << c.why;
        EXPECT_FALSE(menu.checkAllEnabled) << c.why;
        EXPECT_EQ(menu.states, 1) << c.why;
        ASSERT_TRUE(std::filesystem::is_regular_file(Settings())) << c.why;
        EXPECT_EQ(ReadFileBytes(Settings()), "\xFF\xFE") << c.why;
    }
}

// Masking with 0777 drops the file-type bits, so 0700 means the created folder gives read, write
// and search rights to its owner alone.
TEST_F(Accounts, MissingUserDataFolderIsCreatedForTheOwnerOnly) {
    LoadAccounts();
    struct stat st {};
    ASSERT_EQ(stat(UserData().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Account 2 has an [Acnt2] header but no keys, which counts as no section. The table, the
// [Accounts] keys and the menu keep only 1 and 5. Menu items hold the type, the caption and the
// table position. A mail caption adds " <addr>", while a feed shows its name alone.
TEST_F(Accounts, KeysWithoutTheirSectionAreDroppedFromTheFile) {
    WriteSettings("[Accounts]\r\n1=one\r\n2=two\r\n5=five\r\n"
                  "[Acnt1]\r\nAcntName=one\r\nAddr=one@example.org\r\n"
                  "[Acnt5]\r\nAcntType=1\r\nAcntName=five\r\n"
                  "[Acnt2]\r\n");
    LoadAccounts();
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(Keys(Settings(), u"Accounts"), (std::vector<std::u16string>{u"1", u"5"}));
    EXPECT_EQ(menu.items, (std::vector<RecordingMenu::Item>{{0, u"one <one@example.org>", 0},
                                                            {1, u"five", 1}}));
    EXPECT_TRUE(menu.submenuVisible);
    EXPECT_TRUE(menu.checkAllEnabled);
}

// Only plain positive decimal numbers that fit in int32 are account numbers. "x", "05" (leading
// zero), "-1", "0" and 99999999999 (above 2147483647) are dropped from both the table and the
// file, even though their sections exist.
TEST_F(Accounts, KeysThatAreNoAccountNumbersAreDropped) {
    WriteSettings("[Accounts]\r\nx=\r\n05=\r\n-1=\r\n0=\r\n99999999999=\r\n3=\r\n"
                  "[Acntx]\r\nAcntName=x\r\n[Acnt05]\r\nAcntName=05\r\n[Acnt-1]\r\nAcntName=m\r\n"
                  "[Acnt0]\r\nAcntName=0\r\n[Acnt99999999999]\r\nAcntName=big\r\n"
                  "[Acnt3]\r\nAcntName=three\r\n");
    LoadAccounts();
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{3}));
    EXPECT_EQ(Keys(Settings(), u"Accounts"), (std::vector<std::u16string>{u"3"}));
}

// The table follows the order of the [Accounts] keys, not the order of the sections, so 5 comes
// before 1. A mail account with no address keeps the brackets ("five <>"), and a menu position
// equals the table index.
TEST_F(Accounts, TableFollowsTheOrderOfTheKeys) {
    WriteSettings("[Acnt1]\r\nAcntName=one\r\n[Acnt5]\r\nAcntName=five\r\n"
                  "[Accounts]\r\n5=five\r\n1=one\r\n");
    LoadAccounts();
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 1}));
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].caption, u"five <>");
    EXPECT_EQ(menu.items[1].position, 1);
}

// Missing values, and values that are no numbers ("x", "true", "yes"), read as TAcnt's defaults;
// so does an empty Protocol. Any nonzero number reads as true for a flag (TLS=-1, SMTPAuth=2), and
// 0 reads as false. AcntType 260 keeps its low byte: 260 − 256 = 4.
TEST_F(Accounts, MissingKeysReadTheirDefaults) {
    TAcnt defaults;
    defaults.AcntName = u"a";
    defaults.AcntNo = 1;
    TAcnt set = defaults;
    set.Protocol = u"IMAP";
    set.POPPort = 993;
    set.SMTPPort = 587;
    set.OnlyNew = false;
    set.Quote = false;
    set.SSL = true;
    set.TLS = true;
    set.SMTPAuth = true;
    TAcnt feed = defaults;
    feed.AcntType = 1;
    feed.URL = u"http://127.0.0.1/feed";
    TAcnt wrapped = defaults;
    wrapped.AcntType = 4;
    struct Case {
        const char* why;
        std::string section;
        TAcnt expected;
    } cases[] = {
        {"empty protocol", "AcntName=a\r\nProtocol=\r\n", defaults},
        {"nothing but the name", "AcntName=a\r\n", defaults},
        {"values that are no numbers", "AcntName=a\r\nPOPPort=x\r\nSSL=true\r\nOnlyNew=yes\r\n",
         defaults},
        {"every value set",
         "AcntName=a\r\nProtocol=IMAP\r\nPOPPort=993\r\nSMTPPort=587\r\nOnlyNew=0\r\nQuote=0\r\n"
         "SSL=1\r\nTLS=-1\r\nSMTPAuth=2\r\n",
         set},
        {"feed", "AcntName=a\r\nAcntType=1\r\nURL=http://127.0.0.1/feed\r\n", feed},
        {"type keeps its low 8 bits", "AcntName=a\r\nAcntType=260\r\n", wrapped},
    };
    for (const auto& c : cases) {
        WriteSettings("[Accounts]\r\n1=a\r\n[Acnt1]\r\n" + c.section);
        LoadAccounts();
        ASSERT_EQ(AccountTable.size(), 1u) << c.why;
        EXPECT_EQ(AccountTable[0], c.expected) << c.why;
    }
}

// DefAcnt holds the stored number, or 1 when it is missing or not a number. DefAcntIndex is that
// account's index in the table, or 0 when no account has the number. With keys 2 and 3, DefAcnt=3
// gives index 1, while 7 and the default 1 match nothing.
TEST_F(Accounts, DefaultAccountByNumber) {
    struct Case {
        const char* why;
        std::string main;
        int32_t defAcnt;
        int32_t defAcntIndex;
    } cases[] = {
        {"missing, no account 1", "", 1, 0},
        {"names the second account", "DefAcnt=3\r\n", 3, 1},
        {"names no account", "DefAcnt=7\r\n", 7, 0},
        {"not a number", "DefAcnt=x\r\n", 1, 0},
    };
    for (const auto& c : cases) {
        WriteSettings(
            "[Main]\r\n" + c.main +
            "[Accounts]\r\n2=\r\n3=\r\n[Acnt2]\r\nAcntName=b\r\n[Acnt3]\r\nAcntName=c\r\n");
        LoadAccounts();
        EXPECT_EQ(DefAcnt, c.defAcnt) << c.why;
        EXPECT_EQ(DefAcntIndex, c.defAcntIndex) << c.why;
        AccountTable.clear();
    }
}

// The first add leaves DefAcnt unwritten, and the second writes DefAcnt=1. After account 1 is
// removed, DefAcnt stays 1 and its index falls back to 0, the remaining account 2. The value
// survives a reload in the file.
TEST_F(Accounts, DefaultAccountNumberIsWrittenOnceTheTableHoldsAccounts) {
    EXPECT_EQ(AddMailAccount(MailRecord(u"one")), 1);
    EXPECT_EQ(Read(Settings(), u"Main", u"DefAcnt"), u"<missing>");
    EXPECT_EQ(AddMailAccount(MailRecord(u"two")), 2);
    EXPECT_EQ(Read(Settings(), u"Main", u"DefAcnt"), u"1");

    RemoveAccount(1);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{2}));
    EXPECT_EQ(DefAcnt, 1);
    EXPECT_EQ(DefAcntIndex, 0);
    LoadAccounts();
    EXPECT_EQ(Read(Settings(), u"Main", u"DefAcnt"), u"1");
}

// After account 2 is removed, LastAcnt stays 3, so the next add gets 4 rather than reusing 2. The
// removal deletes signature2, UIDs2 and FeedState2, even though UIDs2 was made read-only first.
// Files of other numbers stay, and section Acnt2 is gone.
TEST_F(Accounts, NumbersAreNeverReusedAndSideFilesGoWithTheirAccount) {
    EXPECT_EQ(AddMailAccount(MailRecord(u"one")), 1);
    EXPECT_EQ(AddRSSAccount(FeedRecord(u"two", u"http://127.0.0.1/two")), 2);
    EXPECT_EQ(AddMailAccount(MailRecord(u"three")), 3);
    for (const char* name : {"signature1.dat", "UIDs1.dat", "signature2.dat", "UIDs2.dat",
                             "FeedState1.dat", "FeedState2.dat"})
        WriteFileBytes(UserData() / name, "x");
    std::filesystem::permissions(UserData() / "UIDs2.dat", std::filesystem::perms::owner_read);

    RemoveAccount(2);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 3}));
    EXPECT_FALSE(std::filesystem::exists(UserData() / "signature2.dat"));
    EXPECT_FALSE(std::filesystem::exists(UserData() / "UIDs2.dat"));
    EXPECT_FALSE(std::filesystem::exists(UserData() / "FeedState2.dat"));
    EXPECT_TRUE(std::filesystem::exists(UserData() / "FeedState1.dat"));
    EXPECT_TRUE(std::filesystem::exists(UserData() / "signature1.dat"));
    EXPECT_TRUE(std::filesystem::exists(UserData() / "UIDs1.dat"));
    EXPECT_EQ(Read(Settings(), u"Acnt2", u"AcntName"), u"<missing>");
    EXPECT_EQ(Read(Settings(), u"Main", u"LastAcnt"), u"3");

    EXPECT_EQ(AddMailAccount(MailRecord(u"four")), 4);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(Read(Settings(), u"Main", u"LastAcnt"), u"4");
    EXPECT_EQ(menu.items.size(), 3u);
}

// Removing the last account leaves the [Accounts] section without keys and disables check-all,
// even when there are no side files to delete.
TEST_F(Accounts, RemovingAnAccountWithoutSideFiles) {
    AddMailAccount(MailRecord(u"one"));
    RemoveAccount(1);
    EXPECT_TRUE(AccountTable.empty());
    EXPECT_FALSE(menu.checkAllEnabled);
    EXPECT_EQ(Keys(Settings(), u"Accounts"), std::vector<std::u16string>{});
}

// A new number is one above the larger of LastAcnt and the highest existing number. With accounts
// 7 and 1, a LastAcnt of 1, missing or -5 gives 8, and a LastAcnt of 10 gives 11. The existing
// Acnt7 section is not overwritten, LastAcnt takes the new number, and the new key follows the
// existing order.
TEST_F(Accounts, NewNumberNeverMeetsAnExistingAccount) {
    struct Case {
        const char* why;
        std::string main;
        int32_t expected;
    } cases[] = {
        {"LastAcnt lower than an account", "LastAcnt=1\r\n", 8},
        {"LastAcnt missing", "", 8},
        {"LastAcnt negative", "LastAcnt=-5\r\n", 8},
        {"LastAcnt ahead", "LastAcnt=10\r\n", 11},
    };
    for (const auto& c : cases) {
        WriteSettings("[Main]\r\n" + c.main +
                      "[Accounts]\r\n7=seven\r\n1=one\r\n"
                      "[Acnt1]\r\nAcntName=one\r\n[Acnt7]\r\nAcntName=seven\r\nPOPServer=keep\r\n");
        EXPECT_EQ(AddMailAccount(MailRecord(u"new")), c.expected) << c.why;
        EXPECT_EQ(Read(Settings(), u"Acnt7", u"POPServer"), u"keep") << c.why;
        EXPECT_EQ(Read(Settings(), u"Main", u"LastAcnt"), AccountNumberText(c.expected)) << c.why;
        EXPECT_EQ(Numbers(), (std::vector<int32_t>{7, 1, c.expected})) << c.why;
        AccountTable.clear();
    }
}

// With LastAcnt at the int32 maximum, no number is left. Both kinds of add throw
// std::overflow_error before the file or the menu is touched.
TEST_F(Accounts, NoNumberLeftAddsNothing) {
    WriteSettings("[Main]\r\nLastAcnt=2147483647\r\n");
    const std::string before = ReadFileBytes(Settings());
    EXPECT_THROW(AddMailAccount(MailRecord(u"late")), std::overflow_error);
    EXPECT_THROW(AddRSSAccount(FeedRecord(u"late", u"http://127.0.0.1/")), std::overflow_error);
    EXPECT_EQ(ReadFileBytes(Settings()), before);
    EXPECT_EQ(menu.clears, 0);
}

// SMTP login details are stored only when login is on and a user name is given. Otherwise SMTPAuth
// is stored as 0 and the user and password stay empty. The stored password is read back through
// ReadStoredPassword, and the table holds the stored values, not the record's.
TEST_F(Accounts, OutgoingLoginNeedsAUserName) {
    struct Case {
        const char* why;
        bool auth;
        std::u16string user;
        std::u16string pass;
        bool storedAuth;
        std::u16string storedUser;
        bool passStored;
    } cases[] = {
        {"login without user", true, u"", u"secret", false, u"", false},
        {"login with user", true, u"me", u"secret", true, u"me", true},
        {"no login", false, u"me", u"secret", false, u"", false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(UserData());
        AccountTable.clear();
        TAcnt rec = MailRecord(u"m");
        rec.SMTPAuth = c.auth;
        rec.SMTPUser = c.user;
        rec.SMTPPass = c.pass;
        const int32_t n = AddMailAccount(rec);
        const std::u16string section = u"Acnt" + AccountNumberText(n);
        EXPECT_EQ(Read(Settings(), section, u"SMTPAuth"), c.storedAuth ? u"1" : u"0") << c.why;
        EXPECT_EQ(Read(Settings(), section, u"SMTPUser"), c.storedUser) << c.why;
        const std::u16string storedPass = Read(Settings(), section, u"SMTPPass");
        EXPECT_EQ(storedPass.empty(), !c.passStored) << c.why;
        EXPECT_EQ(ReadStoredPassword(storedPass), c.passStored ? c.pass : u"") << c.why;
        ASSERT_EQ(AccountTable.size(), 1u);
        EXPECT_EQ(AccountTable[0].SMTPAuth, c.storedAuth) << c.why;
        EXPECT_EQ(AccountTable[0].SMTPUser, c.storedUser) << c.why;
    }
}

// Every field, including non-ASCII text and characters such as ';', '=' and quotes, comes back
// unchanged from the table after the add. So does an empty POP password. The [Accounts] value is
// "name <addr>", and the second account's menu item has type 0 at position 1.
TEST_F(Accounts, EveryFieldSurvivesAddAndLoad) {
    TAcnt full;
    full.AcntName = u"Gr\u00FC\u00DFe & Co";
    full.FullName = u"Ann \u00C9l\u00E8ve";
    full.Addr = u"ann@example.org";
    full.Org = u"Org; \"quoted\"";
    full.ReplyTo = u"reply@example.org";
    full.AutoCC = u"cc@example.org";
    full.AutoBCC = u"bcc@example.org";
    full.Protocol = u"IMAP";
    full.POPServer = u"imap.example.org";
    full.POPUser = u"ann";
    full.POPPass = u"p\u00E4ss=w;rd";
    full.SMTPServer = u"smtp.example.org";
    full.SMTPUser = u"ann-out";
    full.SMTPPass = u"out \u20AC";
    full.SMTPAuth = true;
    full.Quote = false;
    full.SSL = true;
    full.TLS = true;
    full.OnlyNew = false;
    full.POPPort = 993;
    full.SMTPPort = 465;
    TAcnt plain = MailRecord(u"plain");
    plain.POPPass.clear();
    plain.Protocol = u"POP3";
    for (const TAcnt& rec : {full, plain}) {
        const int32_t n = AddMailAccount(rec);
        TAcnt expected = rec;
        expected.AcntNo = n;
        EXPECT_EQ(AccountTable.back(), expected) << U8(rec.AcntName);
        EXPECT_EQ(Read(Settings(), u"Accounts", AccountNumberText(n)),
                  rec.AcntName + u" <" + rec.Addr + u">");
    }
    EXPECT_EQ(menu.items.back(), (RecordingMenu::Item{0, u"plain <plain@example.org>", 1}));
}

// A mail section gets exactly these keys in this order and always includes AcntType=0. The URL is
// neither written nor kept in the table.
TEST_F(Accounts, MailSectionIsWrittenInSchemaOrderWithoutURL) {
    TAcnt rec = MailRecord(u"m");
    rec.URL = u"http://ignored";
    rec.SMTPAuth = true;
    rec.SMTPUser = u"u";
    AddMailAccount(rec);
    EXPECT_EQ(Keys(Settings(), u"Acnt1"),
              (std::vector<std::u16string>{
                  u"AcntType", u"AcntName", u"FullName", u"Addr",       u"Org",      u"ReplyTo",
                  u"AutoCC",   u"AutoBCC",  u"Protocol", u"POPServer",  u"POPPort",  u"SSL",
                  u"POPUser",  u"POPPass",  u"OnlyNew",  u"SMTPServer", u"SMTPPort", u"TLS",
                  u"SMTPAuth", u"SMTPUser", u"SMTPPass", u"Quote"}));
    EXPECT_EQ(Read(Settings(), u"Acnt1", u"AcntType"), u"0");
    EXPECT_EQ(AccountTable[0].URL, u"");
}

// A feed section gets only these four keys, with AcntName first. Mail fields given in the record
// are dropped from both the file and the table, and the [Accounts] value is the name alone. A
// single feed leaves the submenu hidden but enables check-all.
TEST_F(Accounts, FeedKeepsOnlyItsOwnFields) {
    TAcnt rec = MailRecord(u"news");
    rec.URL = u"http://127.0.0.1:8080/rss.xml";
    rec.OnlyNew = false;
    const int32_t n = AddRSSAccount(rec);
    EXPECT_EQ(Keys(Settings(), u"Acnt1"),
              (std::vector<std::u16string>{u"AcntName", u"AcntType", u"URL", u"OnlyNew"}));
    EXPECT_EQ(Read(Settings(), u"Accounts", u"1"), u"news");
    TAcnt expected;
    expected.AcntType = 1;
    expected.AcntName = u"news";
    expected.URL = rec.URL;
    expected.OnlyNew = false;
    expected.AcntNo = n;
    ASSERT_EQ(AccountTable.size(), 1u);
    EXPECT_EQ(AccountTable[0], expected);
    EXPECT_EQ(menu.items, (std::vector<RecordingMenu::Item>{{1, u"news", 0}}));
    EXPECT_FALSE(menu.submenuVisible);
    EXPECT_TRUE(menu.checkAllEnabled);
}

// The upper-case and lower-case spellings of the same coded value give the same password. When the
// account is written again, the coded value is stored in upper case, while the table keeps the
// plain password.
TEST_F(Accounts, CodedPasswordOfAnOlderFileIsRead) {
    WriteSettings("[Accounts]\r\n1=\r\n[Acnt1]\r\nAcntName=old\r\n"
                  "POPPass=7FC8587CC25271B23338425B\r\nSMTPPass=7fc8587cc25271b23338425b\r\n"
                  "SMTPAuth=1\r\nSMTPUser=u\r\n");
    LoadAccounts();
    ASSERT_EQ(AccountTable.size(), 1u);
    EXPECT_EQ(AccountTable[0].POPPass, u"abc");
    EXPECT_EQ(AccountTable[0].SMTPPass, u"abc");

    // Without a keyring the next write keeps the coded form.
    const int32_t n = AddMailAccount(AccountTable[0]);
    EXPECT_EQ(Read(Settings(), u"Acnt" + AccountNumberText(n), u"POPPass"),
              u"7FC8587CC25271B23338425B");
    EXPECT_EQ(AccountTable.back().POPPass, u"abc");
}

// Once a folder takes the settings file's name, every write fails. Both adds throw
// EIniFileWException with "Unable to write to " followed by the path. The table is unchanged and
// the menu is never cleared, so no rebuild happened.
TEST_F(Accounts, FailedWriteStopsTheChangeAndDoesNotReload) {
    AddMailAccount(MailRecord(u"one"));
    const TAcnts before = AccountTable;
    const int clearsBefore = menu.clears;
    const std::string fileBefore = ReadFileBytes(Settings());

    std::filesystem::remove(Settings());
    std::filesystem::create_directory(Settings()); // no file can be written under this name
    struct Case {
        const char* why;
        std::function<void()> change;
    } cases[] = {
        {"add mail", [] { AddMailAccount(MailRecord(u"two")); }},
        {"add feed", [] { AddRSSAccount(FeedRecord(u"f", u"http://127.0.0.1/")); }},
    };
    for (const auto& c : cases) {
        try {
            c.change();
            ADD_FAILURE() << c.why << ": no exception";
        } catch (const EIniFileWException& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + Settings().string()) << c.why;
        }
        EXPECT_EQ(AccountTable, before) << c.why;
        EXPECT_EQ(menu.clears, clearsBefore) << c.why;
    }
}

// A limit at the file's current size makes the write fail part way. The table and the menu keep
// their state. The limit ends at the brace, and a reload can still read the first account
// unchanged.
TEST_F(Accounts, WriteFailingPartWayLeavesTheTableAlone) {
    AddMailAccount(MailRecord(u"one"));
    const TAcnts before = AccountTable;
    const int clearsBefore = menu.clears;
    {
        ScopedFileSizeLimit limit(std::filesystem::file_size(Settings()));
        EXPECT_THROW(AddMailAccount(MailRecord(u"two")), EIniFileWException);
    }
    EXPECT_EQ(AccountTable, before);
    EXPECT_EQ(menu.clears, clearsBefore);
    // What reached the file is read by the next load; the file stays readable.
    LoadAccounts();
    EXPECT_EQ(AccountTable.front(), before.front());
}

// The write-back inside LoadAccounts throws under a one-byte limit, yet the table and the menu
// were already rebuilt from what was read.
TEST_F(Accounts, FailedWriteBackStillRebuildsTheTable) {
    WriteSettings("[Accounts]\r\n1=\r\n2=\r\n[Acnt1]\r\nAcntName=one\r\n"
                  "[Acnt2]\r\nAcntType=1\r\nAcntName=two\r\n");
    {
        ScopedFileSizeLimit limit(1);
        EXPECT_ANY_THROW(LoadAccounts());
    }
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(menu.items.size(), 2u);
    EXPECT_TRUE(menu.submenuVisible);
    EXPECT_TRUE(menu.checkAllEnabled);
    // The old file is still whole.
    EXPECT_EQ(ReadFileBytes(Settings()).substr(0, 10), "[Accounts]");
}

// With no menu hook set, adding still updates the table.
TEST_F(Accounts, WithoutAMenuHookTheTableStillLoads) {
    SetAccountMenuHook(nullptr);
    AddMailAccount(MailRecord(u"one"));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1}));
}

// NotifyOn defaults to true and CheckTime to 0 when a value is missing or not a number. The
// globals are first set opposite to the expected values, so the loader must assign them. The file
// bytes must stay unchanged.
TEST_F(Accounts, MainSettings) {
    struct Case {
        const char* why;
        std::string main;
        bool notifyOn;
        int32_t checkTime;
    } cases[] = {
        {"missing", "", true, 0},
        {"set", "NotifyOn=0\r\nCheckTime=15\r\n", false, 15},
        {"not numbers", "NotifyOn=no\r\nCheckTime=ten\r\n", true, 0},
    };
    for (const auto& c : cases) {
        WriteSettings("[Main]\r\n" + c.main);
        const std::string before = ReadFileBytes(Settings());
        NotifyOn = !c.notifyOn;
        CheckTime = -1;
        LoadMainSettings();
        EXPECT_EQ(NotifyOn, c.notifyOn) << c.why;
        EXPECT_EQ(CheckTime, c.checkTime) << c.why;
        EXPECT_EQ(ReadFileBytes(Settings()), before) << c.why;
    }
}
