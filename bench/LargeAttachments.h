#pragma once
// The attachments of the large messages the benchmarks open: five parts of
// 1.5 MB of pseudo-random bytes each, base64 in lines of 76, as parts of a
// multipart body with the boundary "b". The same bytes on every run.

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string Base64Lines(const std::string& data) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(data.size() * 4 / 3 + data.size() / 38 + 8);
    std::size_t column = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::uint32_t b0 = static_cast<unsigned char>(data[i]);
        const std::uint32_t b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
        const std::uint32_t b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
        const std::uint32_t v = b0 << 16 | b1 << 8 | b2;
        out += table[v >> 18 & 63];
        out += table[v >> 12 & 63];
        out += i + 1 < data.size() ? table[v >> 6 & 63] : '=';
        out += i + 2 < data.size() ? table[v & 63] : '=';
        if ((column += 4) == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    return out + "\r\n";
}

inline std::string FiveLargeAttachmentParts() {
    std::string parts;
    std::uint32_t seed = 12345;
    for (int a = 0; a < 5; ++a) {
        std::string data(1536 * 1024, '\0');
        for (char& c : data) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>(seed >> 24);
        }
        parts += "--b\r\nContent-Type: application/octet-stream; name=\"file" + std::to_string(a) +
                 ".bin\"\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"file" +
                 std::to_string(a) + ".bin\"\r\n\r\n" + Base64Lines(data);
    }
    return parts;
}
