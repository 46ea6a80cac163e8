// Runs with an unlocked GNOME Keyring in a session of its own (with-keyring.sh
// unlocked); each test starts with an empty keyring and a fresh process.

#include "KeyringTestSupport.h"

#include "core/PasswordCode.h"
#include "core/StoredPassword.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(KeyringSecretStore, StoreLookupAndClear) {
    const SecretName name{"org.ostrel.Test", "store-lookup-clear"};
    std::string value;
    EXPECT_EQ(LookupSecret(name, value), SecretStatus::Missing);
    ASSERT_TRUE(StoreSecret(name, "test item", "first"));
    ASSERT_EQ(LookupSecret(name, value), SecretStatus::Found);
    EXPECT_EQ(value, "first");
    ASSERT_TRUE(StoreSecret(name, "test item", "second"));
    ASSERT_EQ(LookupSecret(name, value), SecretStatus::Found);
    EXPECT_EQ(value, "second");
    EXPECT_TRUE(ClearSecret(name));
    EXPECT_EQ(LookupSecret(name, value), SecretStatus::Missing);
    EXPECT_TRUE(ClearSecret(name));
}

// With an empty keyring, the first call to StoredPasswordForm both creates the key item and
// returns the sealed form, and ReadStoredPassword opens that form again in the same process.
TEST(KeyringStoredPassword, FirstWriteCreatesTheKeyAndWritesTheProtectedForm) {
    std::string hex;
    // Each test starts with an empty keyring, so Missing here shows that the key item does not
    // exist before the first write.
    ASSERT_EQ(LookupSecret(kPasswordKeyName, hex), SecretStatus::Missing);

    const std::u16string stored = StoredPasswordForm(u"abc");
    EXPECT_TRUE(IsSealedPassword(stored)) << U8(stored);
    // find_first_not_of returning 0 means the sealed form's first character is not a hex digit,
    // which sets it apart from the all-hex coded form.
    EXPECT_EQ(stored.find_first_not_of(u"0123456789ABCDEFabcdef"), 0u);
    EXPECT_EQ(ReadStoredPassword(stored), u"abc");

    ASSERT_EQ(LookupSecret(kPasswordKeyName, hex), SecretStatus::Found);
    // The key item holds 64 lower-case hex digits, that is 32 bytes in the form KeyHex writes.
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// A key stored beforehand in the KeyHex form is used for the write, and the item still holds the
// same hex afterwards, so an existing key is never replaced.
TEST(KeyringStoredPassword, KeyAlreadyInTheKeyringIsUsedAndKept) {
    const PasswordKey key = TestKey(0x11);
    ASSERT_TRUE(StoreSecret(kPasswordKeyName, "test key", KeyHex(key)));

    const std::u16string stored = StoredPasswordForm(u"p\u00E4ss \u041F");
    EXPECT_EQ(OpenSealedPassword(key, stored), u"p\u00E4ss \u041F");

    std::string hex;
    ASSERT_EQ(LookupSecret(kPasswordKeyName, hex), SecretStatus::Found);
    EXPECT_EQ(hex, KeyHex(key));
}

TEST(KeyringStoredPassword, ValuesThatCannotBeOpenedReadAsEmpty) {
    const PasswordKey key = TestKey(0x22);
    ASSERT_TRUE(StoreSecret(kPasswordKeyName, "test key", KeyHex(key)));
    std::u16string tampered = SealPassword(key, u"secret");
    // Swaps the character four from the end between 'A' and 'g', choosing by its current value, so
    // the sealed text is changed in every case.
    tampered[tampered.size() - 4] = tampered[tampered.size() - 4] == u'A' ? u'g' : u'A';
    // Each value that cannot be opened with the keyring's key reads as an empty password: another
    // key, one changed character, the bare "P1:" marker, or an empty value.
    struct Case {
        const char* why;
        std::u16string stored;
        std::u16string expected;
    } cases[] = {
        {"this user's key", SealPassword(key, u"secret"), u"secret"},
        {"another user's key", SealPassword(TestKey(0x33), u"secret"), u""},
        {"changed value", tampered, u""},
        {"marker only", u"P1:", u""},
        {"empty value", u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadStoredPassword(c.stored), c.expected) << c.why;
}

// Reading a sealed value while the keyring holds no key gives an empty password and adds no key
// item; only a write creates one.
TEST(KeyringStoredPassword, ReadingDoesNotCreateAKey) {
    EXPECT_EQ(ReadStoredPassword(SealPassword(TestKey(0x44), u"x")), u"");
    std::string hex;
    EXPECT_EQ(LookupSecret(kPasswordKeyName, hex), SecretStatus::Missing);
}

// Coded values still read with hex digits in either case, and passing one through
// ReadStoredPassword and then StoredPasswordForm gives the sealed form, which opens to the same
// password.
TEST(KeyringStoredPassword, CodedValueStillReadsAndIsRewrittenProtected) {
    ScopedCodePage cp("windows-1252");
    EXPECT_EQ(ReadStoredPassword(u"7F1D645CF3565B46DE24811C"), u"abc");
    EXPECT_EQ(ReadStoredPassword(u"7fbe37506b5b7a89a38d609a"), u"abc");
    const std::u16string rewritten = StoredPasswordForm(ReadStoredPassword(EncodePassword(u"abc")));
    EXPECT_TRUE(IsSealedPassword(rewritten));
    EXPECT_EQ(ReadStoredPassword(rewritten), u"abc");
}

// An empty password is stored as an empty string without touching the keyring, so no key item is
// created.
TEST(KeyringStoredPassword, EmptyPasswordIsStoredEmpty) {
    EXPECT_EQ(StoredPasswordForm(u""), u"");
    std::string hex;
    EXPECT_EQ(LookupSecret(kPasswordKeyName, hex), SecretStatus::Missing);
}

// A key item that does not hold a valid key makes sealed values read as empty, and the next write
// replaces it with a fresh 64-digit key that opens the new value.
TEST(KeyringStoredPassword, DamagedKeyItemIsReplacedOnTheNextWrite) {
    ASSERT_TRUE(StoreSecret(kPasswordKeyName, "test key", "not a key"));
    EXPECT_EQ(ReadStoredPassword(SealPassword(TestKey(0x55), u"x")), u"");

    const std::u16string stored = StoredPasswordForm(u"fresh");
    EXPECT_TRUE(IsSealedPassword(stored));
    EXPECT_EQ(ReadStoredPassword(stored), u"fresh");
    std::string hex;
    ASSERT_EQ(LookupSecret(kPasswordKeyName, hex), SecretStatus::Found);
    EXPECT_EQ(hex.size(), 64u);
}

// Four threads write while no key exists yet; every result opens afterwards only if all of them
// sealed with the one key left in the keyring.
TEST(KeyringStoredPassword, ThreadsShareOneKey) {
    constexpr int kThreads = 4;
    std::vector<std::u16string> stored(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&stored, i] {
            // Each thread writes only its own slot, so the vector needs no lock; the passwords are
            // "pw0" to "pw3".
            stored[i] =
                StoredPasswordForm(u"pw" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        });
    for (auto& t : threads)
        t.join();
    std::string hex;
    ASSERT_EQ(LookupSecret(kPasswordKeyName, hex), SecretStatus::Found);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(IsSealedPassword(stored[i])) << i;
        EXPECT_EQ(ReadStoredPassword(stored[i]),
                  u"pw" + std::u16string(1, static_cast<char16_t>(u'0' + i)))
            << i;
    }
}
