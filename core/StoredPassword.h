#pragma once
// How a password key ("POPPass", "SMTPPass") of settings.ini holds its
// password. Where the user's keyring (Secret Service) is reachable, a password
// is written in the protected form (core/PasswordSeal.h) under one random
// 256-bit key per user, which is kept in the keyring, created on first need
// and then only looked up. Where no keyring is reachable the coded form
// (core/PasswordCode.h) is written. Both forms are always read.
// Safe to call from any thread; the keyring is asked at most once at a time.

#include <string>

// The value to write for a password: empty for an empty password, else the
// protected form, or the coded form when no keyring can keep the key.
std::u16string StoredPasswordForm(const std::u16string& clear);

// The password a key's value holds. An empty value is an empty password; a
// protected value that can't be opened (no key in this user's keyring, another
// key, a changed value) reads as an empty password, so the program asks for it.
std::u16string ReadStoredPassword(const std::u16string& stored);
