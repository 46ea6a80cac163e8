// Random server bytes, cut into reads at random points, fed to a whole SMTP
// session: greeting, hello (HELO fallback), STARTTLS, a login, one message,
// the end; and each line to the reply-line parser. Nothing but ENetError may
// come out.

#include "net/NetError.h"
#include "net/SmtpClient.h"
#include "net/SmtpReply.h"
#include "tests/support/FakeLineStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the read size (1 to 64, or 0 for one read) and,
    // with its top bit, whether a login is asked for.
    const std::size_t cut = data[0] & 0x3f;
    const bool login = data[0] & 0x80;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::size_t start = 0;
    for (int n = 0; n < 10000 && start < bytes.size(); ++n) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const auto parsed = ParseSmtpReplyLine(std::string_view(bytes).substr(start, end - start));
        if (parsed && (parsed->code < 200 || parsed->code > 599))
            __builtin_trap();
        start = end + 1;
    }

    std::vector<TFakeChunk> chunks;
    if (cut == 0) {
        chunks.push_back({bytes, false});
    } else {
        for (std::size_t i = 0; i < bytes.size(); i += cut)
            chunks.push_back({bytes.substr(i, cut), false});
    }
    TFakeLineStream stream(std::move(chunks), 4096);
    TSmtpClient client(stream, 64);
    try {
        client.Open("mail.example", {login, "user", "pass"});
    } catch (const ENetError&) {
    }
    try {
        client.SendMail("me@example.org", {"you@example.org", "other@example.org"},
                        {"Subject: x", "", ".dot", "body"});
    } catch (const ENetError&) {
    }
    client.Quit();
    for (const std::string& line : stream.Written())
        if (HasLineBreak(line))
            __builtin_trap();
    return 0;
}
