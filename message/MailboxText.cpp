/*
 * Converts mailbox addresses between wide text and wire bytes. MailboxBytes sends a non-ASCII
 * domain through libidn2 and everything else as UTF-8. AddressFieldToWide chooses UTF-8 or the
 * code page for received bytes, using a strict UTF-8 check.
 */
#include "message/MailboxText.h"

#include "core/CodePage.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

namespace {

bool IsAsciiWide(std::u16string_view text) {
    for (char16_t c : text)
        if (c > 127)
            return false;
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The lead byte sets how many continuation bytes follow and the range of the first one. E0
        // needs A0..BF and F0 needs 90..BF to bar overlong forms; ED caps at 9F to bar surrogates;
        // F4 caps at 8F.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Too few bytes remain: a trailing "\xE2\x82" leaves 2 bytes for extra = 2 and fails.
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string DomainBytes(std::u16string_view domain) {
    const std::string utf8 = WideToUtf8(domain);
    if (IsAsciiWide(domain))
        return utf8;
    char* ace = nullptr;
    const int rc = idn2_to_ascii_8z(utf8.c_str(), &ace, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    // Releases the libidn2 buffer on every return; the return below copies it into a std::string
    // before that happens.
    const std::unique_ptr<char, decltype(&idn2_free)> owned(ace, &idn2_free);
    if (rc != IDN2_OK || ace == nullptr)
        return utf8;
    return ace;
}

} // namespace

bool IsAsciiText(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 127)
            return false;
    return true;
}

std::string MailboxBytes(std::u16string_view address) {
    if (IsAsciiWide(address))
        return WideToUtf8(address);
    // The last "@" splits, so only the text after it is treated as a domain.
    const std::size_t at = address.rfind(u'@');
    if (at == std::u16string_view::npos)
        return WideToUtf8(address);
    return WideToUtf8(address.substr(0, at + 1)) + DomainBytes(address.substr(at + 1));
}

std::u16string AddressFieldToWide(std::string_view bytes) {
    // Pure ASCII bytes and bytes that are not valid UTF-8 both take the code page.
    if (!IsAsciiText(bytes) && IsUtf8(bytes))
        return Utf8ToWide(bytes);
    return AnsiToWide(bytes);
}
