#pragma once
// The reversible coding of passwords kept in settings.ini where no per-user
// secret protection is reachable. It hides a password from a glance only; it
// is no protection. Both halves work on the password's bytes in the one
// configurable 8-bit code page (core/CodePage.h).

#include <string>

// 8 upper-case hexadecimal digits per byte of the password; empty for an
// empty password.
std::u16string EncodePassword(const std::u16string& password);

// The inverse of EncodePassword; digits of either case are accepted and an
// odd last character is ignored. A value that is not made of hexadecimal
// digits, at any stage of the decoding, reads as an empty password: a
// hand-edited or damaged key then makes the program ask for the password
// instead of sending garbage to a server.
std::u16string DecodePassword(const std::u16string& text);
