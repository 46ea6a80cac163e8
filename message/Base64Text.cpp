/*
 * Decodes Base64 leniently: sextets are collected into a group of four, and bytes are emitted when
 * the group fills or when a "=" ends the input.
 */
#include "message/Base64Text.h"

#include <cstdint>

namespace {

// -1 marks a character that carries no bits, and the caller skips it.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string Base64DecodeText(std::string_view text) {
    std::string out;
    // This reserves three bytes per four input characters, plus room for a padded tail.
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group[4] = {0, 0, 0, 0};
    int filled = 0;
    for (char c : text) {
        if (c == '=') {
            // A pad in the third place leaves one byte of the group, in the
            // fourth two; earlier it leaves nothing.
            if (filled == 2)
                out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
            else if (filled == 3) {
                out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
                out += static_cast<char>(((group[1] & 0x0F) << 4) | (group[2] >> 2));
            }
            return out;
        }
        const int v = SextetOf(c);
        if (v < 0)
            continue;
        group[filled++] = static_cast<std::uint32_t>(v);
        // For example, "TWFu" gives the sextets 19, 22, 5 and 46, and so the bytes "M", "a" and
        // "n".
        if (filled == 4) {
            out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
            out += static_cast<char>(((group[1] & 0x0F) << 4) | (group[2] >> 2));
            out += static_cast<char>(((group[2] & 0x03) << 6) | group[3]);
            filled = 0;
        }
    }
    return out;
}
