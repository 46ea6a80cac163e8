/*
 * Fuzz target: input bytes pair into little-endian UTF-16 units, and DecodePassword decodes them;
 * any non-empty result must decode the same after EncodePassword, or the run traps.
 */
#include "core/PasswordCode.h"
#include "core/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer sets the code page once per process, not on every input.
    static const bool pageSet = SetCodePage("WINDOWS-1251");
    (void)pageSet;
    std::u16string text;
    // The loop condition drops an odd trailing byte.
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    const std::u16string clear = DecodePassword(text);
    // Whatever decodes must code back to something that decodes the same.
    if (!clear.empty() && DecodePassword(EncodePassword(clear)) != clear)
        __builtin_trap();
    return 0;
}
