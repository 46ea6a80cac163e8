#pragma once
// How an account number appears in settings.ini and in file names.

#include <cstdint>
#include <string>

// The decimal text of N: the key in "Accounts" and the suffix of "Acnt" + N.
std::u16string AccountNumberText(int32_t acntNo);

// "Acnt" + N.
std::u16string AccountSection(int32_t acntNo);

// A key of "Accounts" as an account number: plain decimal digits without sign
// or leading zero, from 1 to 2147483647. Anything else ("05", "x", "-1") is
// no account number; such a key never named a section the program wrote.
bool TryParseAccountNumber(const std::u16string& key, int32_t& acntNo);

// UserDataDir + "/signature" + N + ".dat" and UserDataDir + "/UIDs" + N + ".dat".
std::u16string SignatureFileName(int32_t acntNo);
std::u16string UidFileName(int32_t acntNo);
// What a feed check keeps of the feed's server (validators, back-off).
std::u16string FeedStateFileName(int32_t acntNo);
