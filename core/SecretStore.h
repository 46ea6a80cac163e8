#pragma once
// Secrets kept in the user's keyring through the Secret Service (GNOME
// Keyring, KWallet, ...) over libsecret. Every call is bounded in time: a bus
// that does not answer, or a keyring that waits on an unlock prompt nobody
// answers, counts as "unavailable" once the bound has passed, so no caller can
// hang on it. Secrets are never logged.

#include <string>

enum class SecretStatus { Found, Missing, Unavailable };

// One item of the keyring: its schema name and the value of the schema's one
// attribute "purpose".
struct SecretName {
    std::string schema;
    std::string purpose;
};

// Found: secret holds the item's text. Missing: the service answered and has
// no such item. Unavailable: no session bus, no Secret Service on it, an
// error, or no answer within the bound.
SecretStatus LookupSecret(const SecretName& name, std::string& secret);

// Stores (or replaces) the item in the default collection. False when the
// service is unavailable, the default collection can't be used, or the call
// ran over its bound.
bool StoreSecret(const SecretName& name, const std::string& label, const std::string& secret);

// Removes the item; true when the service answered (whether or not the item
// was there).
bool ClearSecret(const SecretName& name);
