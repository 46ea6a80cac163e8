// The seen-identifier file reader over any bytes: never a crash, and a line
// of a UTF-16LE file never holds a line feed.
#include "core/CodePage.h"
#include "online/UidFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetCodePage("WINDOWS-1252");
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto lines = ParseUidFileBytes(bytes);
    for (const auto& line : lines)
        if (line.find(u'\n') != std::u16string::npos)
            std::abort();
    return 0;
}
