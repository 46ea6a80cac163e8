#include "message/MessageFileLines.h"

#include "core/CodePage.h"

#include <fstream>

namespace {

template <typename Text, typename Char>
void SplitHeaderLines(const Text& text, Char lineSeparator, std::vector<Text>& lines) {
    size_t pos = 0;
    const size_t end = [&] {
        const size_t nul = text.find(Char(0));
        return nul == Text::npos ? text.size() : nul;
    }();
    while (pos < end) {
        size_t stop = pos;
        while (stop < end && text[stop] != Char('\r') && text[stop] != Char('\n') &&
               text[stop] != lineSeparator)
            ++stop;
        lines.push_back(text.substr(pos, stop - pos));
        pos = stop;
        if (pos < end && text[pos] == Char('\r'))
            ++pos;
        if (pos < end && text[pos] == Char('\n'))
            ++pos;
        if (pos < end && text[pos] == lineSeparator)
            ++pos;
        if (lines.back().empty())
            break;
    }
}

std::u16string Utf16Text(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return text;
}

} // namespace

std::vector<std::string> MessageHeaderLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::u16string wide;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        wide = Utf16Text(bytes.substr(2), false);
    else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        wide = Utf16Text(bytes.substr(2), true);
    else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        wide = Utf8ToWide(bytes.substr(3));
    else {
        // 8-bit text keeps every byte through the code page and back, so it is
        // split as it is. No byte of a code page stands for U+2028, and a NUL
        // never gets that far.
        SplitHeaderLines(std::string(bytes), '\0', lines);
        return lines;
    }
    std::vector<std::u16string> wideLines;
    SplitHeaderLines(wide, u'\u2028', wideLines);
    lines.reserve(wideLines.size());
    for (const std::u16string& line : wideLines)
        lines.push_back(WideToAnsi(line));
    return lines;
}

bool ReadMessageHeaderLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Read in growing pieces. A prefix gives the same lines as the whole file
    // once it holds a complete empty line, since nothing after it counts.
    std::string bytes;
    std::size_t piece = 64 * 1024;
    while (true) {
        const std::size_t had = bytes.size();
        bytes.resize(had + piece);
        in.read(bytes.data() + had, static_cast<std::streamsize>(piece));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        if (in.bad())
            return false;
        lines = MessageHeaderLines(bytes);
        if (!in || (!lines.empty() && lines.back().empty()))
            return true;
        piece *= 2;
    }
}
