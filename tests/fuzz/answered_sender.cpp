// Header blocks of answered messages: whom the reply goes to, taken apart by
// GMime from any From field, must be mailboxes with a name or an address,
// and the reply's To field written for them must never break a line inside
// itself (a name from a stranger can't add header fields to the reply).
#include "core/CodePage.h"
#include "message/AnsweredSender.h"
#include "message/MyMessage.h"
#include "message/TextLines.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetCodePage("WINDOWS-1252");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TMyMsgAddresses sender = AnsweredSenderOf(SplitLines(text));
    for (const TMyMsgAddress& a : sender.Entries)
        if (a.Name.empty() && a.Address.empty())
            __builtin_trap();
    TMyMessage reply(false, "Ostrel v2.0");
    reply.To = sender;
    std::vector<std::string> lines;
    reply.SaveToStrings(lines);
    for (const std::string& line : lines)
        if (line.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
    return 0;
}
