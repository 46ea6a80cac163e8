// Runs where no keyring can keep the password key: no session bus, a bus
// without any Secret Service, or GNOME Keyring without a default collection
// (with-keyring.sh no-bus, bus-only, no-collection).

#include "KeyringTestSupport.h"

#include "core/PasswordCode.h"
#include "core/StoredPassword.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(NoKeyringSecretStore, NothingCanBeStored) {
    const SecretName name{"org.ostrel.Test", "fallback"};
    EXPECT_FALSE(StoreSecret(name, "test item", "value"));
    std::string value;
    const SecretStatus status = LookupSecret(name, value);
    EXPECT_NE(status, SecretStatus::Found);
    EXPECT_TRUE(value.empty());
}

TEST(NoKeyringStoredPassword, PasswordsAreWrittenInTheCodedForm) {
    ScopedCodePage cp("windows-1252");
    EXPECT_EQ(StoredPasswordForm(u"abc"), u"7FC8587CC25271B23338425B");
    EXPECT_EQ(StoredPasswordForm(u"Gr\u00FC\u00DFe"), EncodePassword(u"Gr\u00FC\u00DFe"));
    EXPECT_EQ(StoredPasswordForm(u""), u"");
}

TEST(NoKeyringStoredPassword, CodedValuesReadProtectedValuesReadEmpty) {
    ScopedCodePage cp("windows-1251");
    struct Case {
        const char* why;
        std::u16string stored;
        std::u16string expected;
    } cases[] = {
        {"coded", EncodePassword(u"\u041F\u0430\u0440\u043E\u043B\u044C"),
         u"\u041F\u0430\u0440\u043E\u043B\u044C"},
        {"protected", SealPassword(TestKey(0x66), u"secret"), u""},
        {"empty", u"", u""},
        {"not hexadecimal", u"xyz", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadStoredPassword(c.stored), c.expected) << c.why;
}
