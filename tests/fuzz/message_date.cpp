// Message dates come from any server: every input must give a date or 0.
#include "message/MessageDate.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TDateTime d =
        ParseMessageDate(std::string_view(reinterpret_cast<const char*>(data), size));
    if (d != 0)
        (void)FormatMessageDate(d);
    return 0;
}
