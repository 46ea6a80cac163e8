#include "net/MultiLineReply.h"

#include "net/NetError.h"

void ReadMultiLine(ILineStream& stream, const TMultiLineLimits& limits,
                   const std::function<void(std::string_view line)>& onLine) {
    std::size_t bytes = 0;
    std::size_t lines = 0;
    for (;;) {
        const std::string line = stream.ReadLine();
        if (line == ".")
            return;
        std::string_view text = line;
        // Servers stuff a dot before any line that begins with one; a lone
        // leading dot (which no server sends) is kept as it came.
        if (text.starts_with(".."))
            text.remove_prefix(1);
        bytes += text.size() + 2;
        ++lines;
        if (bytes > limits.maxBytes || lines > limits.maxLines)
            throw ENetError(TNetErrorKind::TooLong, "multi-line reply over its limit");
        onLine(text);
    }
}

std::vector<std::string> ReadMultiLineList(ILineStream& stream, const TMultiLineLimits& limits) {
    std::vector<std::string> out;
    ReadMultiLine(stream, limits, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

std::string ReadMultiLineText(ILineStream& stream, const TMultiLineLimits& limits) {
    std::string out;
    ReadMultiLine(stream, limits, [&](std::string_view line) {
        out.append(line);
        out.append("\r\n");
    });
    return out;
}
