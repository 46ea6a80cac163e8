/*
 * Checks sealed passwords. SealPassword turns wide text into "P1:" followed by base64, using a
 * PasswordKey. OpenSealedPassword gives the text back, or nullopt when the value or the key
 * doesn't match. IsSealedPassword checks the marker. KeyOf makes distinct keys, and Flip alters
 * one character so the tests can check that any change stops the value from opening.
 */
#include "core/PasswordSeal.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

PasswordKey KeyOf(unsigned char fill) {
    PasswordKey key;
    key.fill(fill);
    // The last byte is fixed, so keys made from different fills still differ.
    key[31] = 0x5A;
    return key;
}

// A sealed value changed at one character, in bits that carry data.
std::u16string Flip(std::u16string sealed, size_t pos) {
    // In base64, 'A' is 0 and 'g' is 32, so swapping them always changes a data bit at that
    // position.
    sealed[pos] = sealed[pos] == u'A' ? u'g' : u'A';
    return sealed;
}

} // namespace

TEST(PasswordSeal, RoundTripOfAnyWideText) {
    const PasswordKey key = KeyOf(7);
    for (const std::u16string& clear :
         {std::u16string(u"x"), std::u16string(u"p\u00E4ss w\u00F6rd=;\""),
          std::u16string(u"\u041F\u0430\u0440\u043E\u043B\u044C\U0001F511"),
          std::u16string(300, u'q'), std::u16string(u"\xD800lonely surrogate")}) {
        const std::u16string sealed = SealPassword(key, clear);
        ASSERT_TRUE(IsSealedPassword(sealed)) << U8(sealed);
        // A sealed value holds nothing beyond the marker and the base64 alphabet.
        EXPECT_EQ(sealed.find_first_not_of(
                      u"P1:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::u16string::npos);
        EXPECT_EQ(OpenSealedPassword(key, sealed), clear);
    }
}

TEST(PasswordSeal, SameTextSealsDifferentlyEachTime) {
    const PasswordKey key = KeyOf(1);
    // Two seals of the same text with the same key differ.
    EXPECT_NE(SealPassword(key, u"same"), SealPassword(key, u"same"));
}

TEST(PasswordSeal, MarkerIsNeverHexadecimal) {
    const std::u16string sealed = SealPassword(KeyOf(2), u"abc");
    ASSERT_GE(sealed.size(), 3u);
    EXPECT_EQ(sealed.substr(0, 3), u"P1:");
    // The eight-digit hex code of the older form is never taken for a sealed value.
    EXPECT_FALSE(IsSealedPassword(u"7F1D645CF3565B46DE24811C"));
    EXPECT_FALSE(IsSealedPassword(u""));
}

TEST(PasswordSeal, ValuesThatDoNotOpen) {
    const PasswordKey key = KeyOf(3);
    const std::u16string sealed = SealPassword(key, u"secret");
    ASSERT_FALSE(sealed.empty());
    struct Case {
        const char* why;
        PasswordKey key;
        std::u16string value;
    } cases[] = {
        {"another key", KeyOf(4), sealed},
        {"changed nonce", key, Flip(sealed, 4)},
        {"changed ciphertext", key, Flip(sealed, 3 + 17)},
        {"changed tag", key, Flip(sealed, sealed.size() - 4)},
        {"cut short", key, sealed.substr(0, sealed.size() - 4)},
        {"marker only", key, u"P1:"},
        {"not base64", key, u"P1:!!!!"},
        {"bad length", key, u"P1:AAAAA"},
        {"padding inside", key, u"P1:AA==AAAA"},
        {"too short for nonce and tag", key, u"P1:AAAAAAAA"},
        {"no marker", key, sealed.substr(3)},
        {"wide character", key, sealed + u"\u0100AAA"},
    };
    // Each damaged value, and the wrong key, gives nullopt rather than wrong text.
    for (const auto& c : cases)
        EXPECT_EQ(OpenSealedPassword(c.key, c.value), std::nullopt) << c.why;
}
