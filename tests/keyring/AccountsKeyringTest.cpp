// The account table with a keyring (with-keyring.sh unlocked) and without one
// (no-bus, bus-only, no-collection): passwords are written protected where the
// keyring can keep the key, coded elsewhere, and coded values of older files
// are read in both.

#include "KeyringTestSupport.h"

#include "core/AccountKeys.h"
#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "core/PasswordCode.h"
#include "core/StoredPassword.h"
#include "support/AccountsFixture.h"

namespace {

std::u16string StoredValue(const std::filesystem::path& file, int32_t acntNo,
                           const std::u16string& key) {
    TMemIniFileW ini(Utf8ToWide(file.string()));
    return ini.ReadString(AccountSection(acntNo), key, u"<missing>");
}

const char kOlderFile[] = "[Main]\r\nLastAcnt=1\r\n[Accounts]\r\n1=old <old@example.org>\r\n"
                          "[Acnt1]\r\nAcntName=old\r\nAddr=old@example.org\r\n"
                          "POPPass=7FC8587CC25271B23338425B\r\n"
                          "SMTPAuth=1\r\nSMTPUser=u\r\nSMTPPass=7fc8587cc25271b23338425b\r\n";

} // namespace

using KeyringAccounts = AccountsFixture;
using NoKeyringAccounts = AccountsFixture;

TEST_F(KeyringAccounts, CodedPasswordsAreReadAndTheNextWriteProtectsThem) {
    WriteSettings(kOlderFile);
    LoadAccounts();
    ASSERT_EQ(AccountTable.size(), 1u);
    EXPECT_EQ(AccountTable[0].POPPass, u"abc");
    EXPECT_EQ(AccountTable[0].SMTPPass, u"abc");

    const int32_t n = AddMailAccount(AccountTable[0]);
    for (const char16_t* key : {u"POPPass", u"SMTPPass"}) {
        const std::u16string stored = StoredValue(Settings(), n, key);
        EXPECT_TRUE(IsSealedPassword(stored)) << U8(key) << " " << U8(stored);
        EXPECT_EQ(stored.find(u"abc"), std::u16string::npos);
    }
    EXPECT_EQ(AccountTable.back().POPPass, u"abc");
    EXPECT_EQ(AccountTable.back().SMTPPass, u"abc");
    // The file holds no clear text of any password.
    EXPECT_EQ(ReadFileBytes(Settings()).find(std::string("a\0b\0c\0", 6)), std::string::npos);
}

TEST_F(KeyringAccounts, PasswordsBeyondTheCodePageSurviveProtected) {
    TAcnt rec = MailRecord(u"wide");
    rec.POPPass = u"\u041F\u0430\u0440\u043E\u043B\u044C \U0001F511";
    const int32_t n = AddMailAccount(rec);
    EXPECT_TRUE(IsSealedPassword(StoredValue(Settings(), n, u"POPPass")));
    LoadAccounts();
    EXPECT_EQ(AccountTable.back().POPPass, rec.POPPass);
}

TEST_F(KeyringAccounts, ProtectedPasswordOfAnotherUserReadsEmpty) {
    WriteSettings("[Accounts]\r\n1=\r\n[Acnt1]\r\nAcntName=moved\r\nPOPPass=" +
                  WideToUtf8(SealPassword(TestKey(0x99), u"secret")) + "\r\n");
    LoadAccounts();
    ASSERT_EQ(AccountTable.size(), 1u);
    EXPECT_EQ(AccountTable[0].POPPass, u"");
}

TEST_F(NoKeyringAccounts, CodedPasswordsAreReadAndWrittenCoded) {
    WriteSettings(kOlderFile);
    LoadAccounts();
    ASSERT_EQ(AccountTable.size(), 1u);
    EXPECT_EQ(AccountTable[0].POPPass, u"abc");

    const int32_t n = AddMailAccount(AccountTable[0]);
    EXPECT_EQ(StoredValue(Settings(), n, u"POPPass"), u"7FC8587CC25271B23338425B");
    EXPECT_EQ(StoredValue(Settings(), n, u"SMTPPass"), u"7FC8587CC25271B23338425B");
    EXPECT_EQ(AccountTable.back().SMTPPass, u"abc");
}
