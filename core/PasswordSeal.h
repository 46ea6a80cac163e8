#pragma once
// The protected form of a stored password: AES-256-GCM under a per-user key,
// written as "P1:" + base64(nonce | ciphertext | tag). The colon keeps it from
// ever being taken for the coded form, which is hexadecimal digits only.

#include <array>
#include <optional>
#include <string>

using PasswordKey = std::array<unsigned char, 32>;

// True for a value that claims the protected form (it may still fail to open).
bool IsSealedPassword(const std::u16string& stored);

// The protected form of a non-empty password under the key, with a fresh
// random nonce; empty when the random source or the cipher fails.
std::u16string SealPassword(const PasswordKey& key, const std::u16string& clear);

// The password inside a protected value; nullopt when the value is not well
// formed, was sealed under another key, or was changed.
std::optional<std::u16string> OpenSealedPassword(const PasswordKey& key,
                                                 const std::u16string& stored);
