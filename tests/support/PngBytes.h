#pragma once
// PNG files put together chunk by chunk, for the tests and the fuzz target
// of the PNG reader: any header, filters, zlib stream and chunk order, right
// or deliberately wrong.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace png_bytes {

inline std::string BigEndian32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A chunk with its length and a right CRC.
inline std::string Chunk(std::string_view type, std::string_view body) {
    std::string typed = std::string(type) + std::string(body);
    return BigEndian32(uint32_t(body.size())) + typed +
           BigEndian32(libdeflate_crc32(0, typed.data(), typed.size()));
}

inline std::string Signature() {
    return "\x89PNG\r\n\x1a\n";
}

inline std::string Header(uint32_t width, uint32_t height, int bitDepth, int colourType,
                          int interlace = 0) {
    return Chunk("IHDR", BigEndian32(width) + BigEndian32(height) + char(bitDepth) +
                             char(colourType) + '\0' + '\0' + char(interlace));
}

inline std::string End() {
    return Chunk("IEND", "");
}

// A zlib stream of `raw` as libdeflate makes it at `level` (0: stored).
inline std::string Zlib(std::string_view raw, int level = 6) {
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), raw.size()), '\0');
    out.resize(
        libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(), out.size()));
    return out;
}

// The 8-bit samples of a width x height picture of `channels` samples a
// pixel: gradients and a little noise, so that every filter has work.
inline std::vector<uint8_t> Samples(uint32_t width, uint32_t height, int channels) {
    std::vector<uint8_t> samples(size_t(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                samples[(size_t(y) * width + x) * channels + c] =
                    uint8_t(x * (37 + 20 * c) + y * (11 + 7 * c) + ((x * y + c) % 7) * 19);
    return samples;
}

// The rows of `samples` each behind its filter byte, filtered by the PNG
// rules; the filter of row y is filters[y % size]. Filters above 4 are
// written as given, over unfiltered bytes.
inline std::string FilterRows(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height,
                              int channels, const std::vector<int>& filters) {
    const size_t rowBytes = size_t(width) * channels;
    std::string out;
    out.reserve((rowBytes + 1) * height);
    for (size_t y = 0; y < height; ++y) {
        const int filter = filters[y % filters.size()];
        out += char(filter);
        const uint8_t* row = samples.data() + y * rowBytes;
        const uint8_t* up = y ? row - rowBytes : nullptr;
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= size_t(channels) ? row[i - channels] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= size_t(channels) ? up[i - channels] : 0;
            int predicted = 0;
            if (filter == 1)
                predicted = a;
            else if (filter == 2)
                predicted = b;
            else if (filter == 3)
                predicted = (a + b) / 2;
            else if (filter == 4) {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out += char(uint8_t(row[i] - predicted));
        }
    }
    return out;
}

// A whole file: the header, chunks before the picture, the zlib stream cut
// into `pieces` IDAT chunks, chunks after it and IEND.
inline std::string File(const std::string& header, const std::string& before,
                        std::string_view stream, const std::string& after, size_t pieces = 1) {
    std::string out = Signature() + header + before;
    const size_t piece = (stream.size() + pieces - 1) / pieces;
    for (size_t i = 0; i < pieces; ++i) {
        const size_t from = std::min(stream.size(), i * piece);
        out += Chunk("IDAT", stream.substr(from, std::min(piece, stream.size() - from)));
    }
    return out + after + End();
}

// What Qt's own reader makes of a file, as the viewer asks it.
inline QImage QtRead(const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

} // namespace png_bytes
