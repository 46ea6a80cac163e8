// Random message texts to send: the envelope and the content lines must come
// out without line breaks, without a Bcc header, and without a crash; made
// fit for a server without 8BITMIME, a changed body holds only 7-bit lines
// SMTP takes.

#include "core/CodePage.h"
#include "message/OutgoingMessage.h"
#include "message/QuotedPrintable.h"
#include "message/SevenBitBody.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        SetCodePage("windows-1252");
        return true;
    }();
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TOutgoingMessage m = ReadOutgoingMessage(text);
    auto hasBreak = [](const std::string& s) {
        return s.find_first_of("\r\n") != std::string::npos;
    };
    if (hasBreak(m.sender))
        __builtin_trap();
    for (const std::string& r : m.recipients)
        if (r.empty() || hasBreak(r))
            __builtin_trap();
    if (m.content.empty())
        __builtin_trap();
    bool inHeader = true;
    for (const std::string& line : m.content) {
        if (hasBreak(line))
            __builtin_trap();
        if (line.empty())
            inHeader = false;
        if (inHeader && line.size() >= 4 && (line[0] == 'B' || line[0] == 'b') &&
            (line[1] == 'C' || line[1] == 'c') && (line[2] == 'C' || line[2] == 'c') &&
            line[3] == ':')
            __builtin_trap();
    }
    if (MakeBodySevenBit(m)) {
        size_t i = 0;
        while (i < m.content.size() && !m.content[i].empty())
            ++i;
        const std::vector<std::string> body(m.content.begin() + static_cast<std::ptrdiff_t>(i),
                                            m.content.end());
        if (i == m.content.size() || HasEightBitByte(body) || HasOverlongLine(body))
            __builtin_trap();
    }
    return 0;
}
