// Stored messages are whatever a server sent: loading, reading every part,
// adding a picture and writing the message back must work for any bytes.
#include "message/MimeMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TMimeMessage m;
    m.LoadFromString(bytes);
    std::size_t total = m.ContentType().size() + m.CharSet().size() + m.Body().size();
    const auto& parts = m.Parts();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const TMimePart& p = parts[i];
        if (p.ParentPart < -1 || p.ParentPart >= static_cast<int>(i))
            __builtin_trap();
        total += p.Lines.size() + p.Content.size() + p.FileName.size() + p.Name.size() +
                 p.ContentID.size() + p.ContentLocation.size() + p.DispositionType.size();
    }
    m.AddRelatedFilePart("GIF89a", "a.gif", "<http://example.com/a.gif>", "image/gif");
    TMimeMessage back;
    back.LoadFromString(m.SaveToString());
    if (back.Parts().empty() || back.ContentType() != "multipart/related")
        __builtin_trap();
    return total == static_cast<std::size_t>(-1);
}
