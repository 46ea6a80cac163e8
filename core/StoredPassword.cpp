/*
 * Chooses how a password is kept in settings and reads it back. FindKey finds or makes one random
 * key, kept as 64 hex digits in the user's keyring, and caches it in g_key for the rest of the
 * run. g_keyMutex guards both g_key and g_lastFailure, which holds off further keyring calls for
 * 60 seconds after one fails. StoredPasswordForm seals with that key and falls back to the
 * reversible hex code when no key or seal is to be had. ReadStoredPassword opens sealed values
 * with a key it never creates and decodes the others.
 */
#include "core/StoredPassword.h"

#include "core/PasswordCode.h"
#include "core/PasswordSeal.h"
#include "core/SecretStore.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace {

// The key's keyring item is the one with this schema and this purpose attribute.
const SecretName kKeyName{"org.ostrel.PasswordKey", "settings-passwords"};
constexpr char kKeyLabel[] = "Ostrel: key of the passwords in settings.ini";
// After the keyring could not be reached, the next attempt waits this long:
// a load of many accounts must not wait out the keyring's time bound once per
// password.
constexpr std::chrono::seconds kRetryAfterFailure{60};

std::mutex g_keyMutex;
std::optional<PasswordKey> g_key; // for the rest of the run once known
std::optional<std::chrono::steady_clock::time_point> g_lastFailure;

struct WipedText {
    std::string text;
    ~WipedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

std::string KeyToHex(const PasswordKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : key) {
        // Lower-case, two digits per byte: 0xA7 gives "a7", and 32 bytes give 64 digits.
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    return hex;
}

// Accepts digits of either case; any other length or any other character gives nullopt.
std::optional<PasswordKey> KeyFromHex(const std::string& hex) {
    if (hex.size() != 2 * PasswordKey().size())
        return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    PasswordKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = value(hex[2 * i]);
        const int low = value(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        key[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return key;
}

enum class KeyUse { ReadOnly, CreateIfMissing };

// Caller holds g_keyMutex.
std::optional<PasswordKey> FindKey(KeyUse use) {
    if (g_key)
        return g_key;
    // After a failure at time t, calls before t + 60 s return nullopt without asking the keyring.
    if (g_lastFailure && std::chrono::steady_clock::now() - *g_lastFailure < kRetryAfterFailure)
        return std::nullopt;

    WipedText stored;
    SecretStatus status = LookupSecret(kKeyName, stored.text);
    if (status == SecretStatus::Found) {
        // A damaged item can't open anything; a new key replaces it.
        if ((g_key = KeyFromHex(stored.text)))
            return g_key;
        status = SecretStatus::Missing;
    }
    if (status == SecretStatus::Unavailable) {
        g_lastFailure = std::chrono::steady_clock::now();
        return std::nullopt;
    }
    // Reading never creates a key, because a new key could not open any value sealed before it.
    if (use == KeyUse::ReadOnly)
        return std::nullopt;

    PasswordKey fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
        return std::nullopt;
    WipedText hex{KeyToHex(fresh)};
    OPENSSL_cleanse(fresh.data(), fresh.size());
    if (!StoreSecret(kKeyName, kKeyLabel, hex.text)) {
        g_lastFailure = std::chrono::steady_clock::now();
        return std::nullopt;
    }
    // Use what the keyring now holds, so that the key of this run is the one
    // the next run finds.
    if (LookupSecret(kKeyName, stored.text) == SecretStatus::Found)
        g_key = KeyFromHex(stored.text);
    if (!g_key)
        g_lastFailure = std::chrono::steady_clock::now();
    return g_key;
}

} // namespace

std::u16string StoredPasswordForm(const std::u16string& clear) {
    // An empty password stays empty in either form.
    if (clear.empty())
        return {};
    std::optional<PasswordKey> key;
    {
        std::lock_guard lock(g_keyMutex);
        // The lock covers only the key lookup; sealing runs on a local copy of the key, which is
        // wiped afterwards.
        key = FindKey(KeyUse::CreateIfMissing);
    }
    if (key) {
        std::u16string sealed = SealPassword(*key, clear);
        OPENSSL_cleanse(key->data(), key->size());
        if (!sealed.empty())
            return sealed;
    }
    // When the keyring can't be reached this hex form is written; later reads take it through
    // DecodePassword, since it lacks the P1: marker.
    return EncodePassword(clear);
}

std::u16string ReadStoredPassword(const std::u16string& stored) {
    if (stored.empty())
        return {};
    if (!IsSealedPassword(stored))
        return DecodePassword(stored);
    std::optional<PasswordKey> key;
    {
        std::lock_guard lock(g_keyMutex);
        key = FindKey(KeyUse::ReadOnly);
    }
    // A sealed value reads as an empty password when no key can be reached, and also when it fails
    // to open.
    if (!key)
        return {};
    std::optional<std::u16string> clear = OpenSealedPassword(*key, stored);
    OPENSSL_cleanse(key->data(), key->size());
    return clear.value_or(std::u16string());
}
