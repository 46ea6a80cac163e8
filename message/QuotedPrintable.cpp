#include "message/QuotedPrintable.h"

#include "message/GMimeLibrary.h"
#include "message/TextLines.h"

#include <gmime/gmime.h>

namespace {

constexpr size_t MaxSmtpLine = 998;

} // namespace

std::vector<std::string> QuotedPrintableLines(const std::vector<std::string>& lines) {
    EnsureGMime();
    // The encoder takes LF as the hard line break and would write a CR as
    // "=0D"; the lines hold neither.
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    GMimeEncoding encoder;
    g_mime_encoding_init_encode(&encoder, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    std::string out(g_mime_encoding_outlen(&encoder, text.size()), '\0');
    out.resize(g_mime_encoding_flush(&encoder, text.data(), text.size(), out.data()));
    return SplitLines(out);
}

bool HasEightBitByte(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        for (char c : line)
            if (static_cast<unsigned char>(c) > 127)
                return true;
    return false;
}

bool HasOverlongLine(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.size() > MaxSmtpLine)
            return true;
    return false;
}
