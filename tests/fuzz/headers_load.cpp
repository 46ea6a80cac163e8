// Header blocks of any bytes: LoadHeaders, and the reading of a message file
// in front of it, must neither fail nor read past their input.
#include "core/CodePage.h"
#include "message/MessageFileLines.h"
#include "message/MyMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetCodePage("WINDOWS-1252");
    setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // As a mail client hands the lines over: cut at LF, CR left in place.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    TMyMessage message(true, "Ostrel v2.0");
    message.LoadHeaders(lines);
    std::vector<std::string> written;
    message.SaveToStrings(written);
    if (!written.empty())
        abort(); // a loaded message is never written

    // As a stored message file holds them.
    message.LoadHeaders(MessageHeaderLines(bytes));
    (void)message.From.DisplayText();
    (void)message.To.DisplayText();
    return 0;
}
