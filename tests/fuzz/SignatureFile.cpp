/*
 * Fuzz target: raw bytes go through SignatureLinesFromBytes under windows-1251, and any line still
 * holding CR or LF traps, since both must end lines.
 */
#include "core/SignatureFile.h"
#include "core/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static so the code page is set once per process.
    static const bool pageSet = SetCodePage("WINDOWS-1251");
    (void)pageSet;
    const auto lines =
        SignatureLinesFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& line : lines)
        for (char16_t c : line)
            if (c == u'\r' || c == u'\n')
                __builtin_trap();
    return 0;
}
