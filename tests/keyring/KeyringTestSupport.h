#pragma once
// What the keyring tests share: the name under which the password key lives in
// the keyring, and turning keys into the text kept there.

#include "core/PasswordSeal.h"
#include "core/SecretStore.h"

#include <string>

inline const SecretName kPasswordKeyName{"org.ostrel.PasswordKey", "settings-passwords"};

inline std::string KeyHex(const PasswordKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : key) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    return hex;
}

inline PasswordKey TestKey(unsigned char fill) {
    PasswordKey key;
    key.fill(fill);
    return key;
}
