/*
 * Fuzz target: each input byte is widened to one unit after a "P1:" prefix and opened with a fixed
 * key; only crashes count.
 */
#include "core/PasswordSeal.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PasswordKey key;
    key.fill(0x42);
    std::u16string text = u"P1:";
    for (size_t i = 0; i < size; ++i)
        text.push_back(static_cast<char16_t>(data[i]));
    (void)OpenSealedPassword(key, text);
    return 0;
}
