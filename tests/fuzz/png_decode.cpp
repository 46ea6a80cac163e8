// The quick PNG reader must never crash, and whatever picture it gives must
// be the one QImageReader gives for the same bytes. The first byte picks how
// the rest becomes a file: as it is; with every chunk's CRC put right, so
// that changes reach past the CRC checks; or built around fuzzed rows, or
// a fuzzed deflate stream with its right Adler-32, so that they reach the
// inflating and the unfiltering.
#include "reading/PngFastDecode.h"
#include "tests/support/PngBytes.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImageReader>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <zlib.h>

using namespace png_bytes;

namespace {

bool Same(const QImage& a, const QImage& b) {
    if (a.format() != b.format() || a.size() != b.size() || !(a == b) ||
        a.dotsPerMeterX() != b.dotsPerMeterX() || a.dotsPerMeterY() != b.dotsPerMeterY() ||
        !(a.colorSpace() == b.colorSpace()) || a.offset() != b.offset() ||
        a.textKeys() != b.textKeys())
        return false;
    for (const QString& key : b.textKeys())
        if (a.text(key) != b.text(key))
            return false;
    return true;
}

// Calls `chunk(pos, length)` for each whole chunk after the signature.
template <typename F> void ForEachChunk(const std::string& file, F chunk) {
    size_t pos = 8;
    while (file.size() >= pos + 12) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + pos);
        const size_t length = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
        if (length > file.size() - pos - 12)
            break;
        chunk(pos, length);
        pos += length + 12;
    }
}

std::string WithRightCrcs(std::string file) {
    ForEachChunk(file, [&file](size_t pos, size_t length) {
        file.replace(pos + 8 + length, 4,
                     BigEndian32(libdeflate_crc32(0, file.data() + pos + 4, length + 4)));
    });
    return file;
}

// The IDAT chunks' data joined, as the reader inflates it.
std::string JoinedIdat(const std::string& file) {
    std::string stream;
    ForEachChunk(file, [&](size_t pos, size_t length) {
        if (file.compare(pos + 4, 4, "IDAT") == 0)
            stream.append(file, pos + 8, length);
    });
    return stream;
}

// The one known difference of the two inflaters: a dynamic block may declare
// up to 288 literal/length and 32 distance codes, of which 286 and 30 exist.
// libdeflate takes such a block as long as its data never uses the missing
// symbols; zlib refuses it, so libpng (and Qt) give no picture where the
// quick reader gives one. No encoder writes such blocks.
bool ZlibRefusesSymbolCounts(const std::string& stream) {
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK)
        __builtin_trap();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    std::string out(1 << 16, '\0');
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        result = inflate(&z, Z_NO_FLUSH);
    }
    const bool refused = result == Z_DATA_ERROR && z.msg &&
                         std::string_view(z.msg) == "too many length or distance symbols";
    inflateEnd(&z);
    return refused;
}

// libpng inflates with zlib (a 32K window whatever the header says): any
// stream libdeflate takes whole must give zlib the same bytes, or libpng
// fails where the quick reader gives a picture. zlib may stop later, at the
// Adler-32 or after the end: libpng reads those only to warn.
void ZlibAgrees(const std::string& stream) {
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    std::string ours(1 << 16, '\0');
    size_t used = 0, made = 0;
    if (libdeflate_zlib_decompress_ex(inflater.get(), stream.data(), stream.size(), ours.data(),
                                      ours.size(), &used, &made) != LIBDEFLATE_SUCCESS)
        return;
    std::string theirs(made + 1, '\0');
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK)
        __builtin_trap();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(theirs.data());
    z.avail_out = uInt(theirs.size());
    inflate(&z, Z_SYNC_FLUSH);
    const size_t produced = z.total_out;
    inflateEnd(&z);
    if (produced < made && ZlibRefusesSymbolCounts(stream))
        return;
    if (produced < made || ours.compare(0, made, theirs, 0, made) != 0)
        __builtin_trap();
}

// Four bytes of settings, then the rows (or the deflate stream).
std::string Built(std::string_view input, bool rawDeflate) {
    if (input.size() < 4)
        return {};
    const auto u = [&](size_t i) { return uint8_t(input[i]); };
    const uint32_t width = 1 + u(0) % 48, height = 1 + u(1) % 48;
    const int colourType = u(2) & 1 ? 6 : 2;
    const int channels = colourType == 6 ? 4 : 3;
    std::string before, after;
    if (u(2) & 2)
        before += Chunk("pHYs", BigEndian32(u(3) * 97u) + BigEndian32(u(3) * 31u) + char(u(3) & 1));
    if (u(2) & 4)
        before += Chunk("sRGB", std::string(1, char(u(3) & 3)));
    if (u(2) & 0x80) // sRGB's own gamma, or one a little off
        before += Chunk("gAMA", BigEndian32(45455 + (u(3) >> 5 & 1)));
    if (u(2) & 8)
        before += Chunk("tEXt", std::string("Key\0", 4) + std::string(input.substr(0, 3)));
    if (u(2) & 16)
        after += Chunk("tEXt", std::string("Key\0", 4) + std::string(1, char(u(3))));
    const size_t pieces = 1 + (u(2) >> 5 & 3);
    std::string body(input.substr(4));
    std::string stream;
    if (rawDeflate) {
        // Whatever libdeflate makes of it, with the right check.
        std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        std::string out(1 << 16, '\0');
        size_t made = 0;
        if (libdeflate_deflate_decompress(inflater.get(), body.data(), body.size(), out.data(),
                                          out.size(), &made) != LIBDEFLATE_SUCCESS)
            made = 0;
        stream = "\x78\x9c" + body + BigEndian32(libdeflate_adler32(1, out.data(), made));
        ZlibAgrees(stream);
    } else {
        const size_t expected = (size_t(width) * channels + 1) * height;
        if (u(3) & 0x80) {
            // Exactly the rows' size, filters within 0-4: pictures, mostly.
            body.resize(expected, '\x5a');
            for (size_t y = 0; y < height; ++y)
                body[y * (expected / height)] = char(uint8_t(body[y * (expected / height)]) % 5);
        }
        stream = Zlib(body, u(3) & 0x40 ? 0 : 6);
    }
    return File(Header(width, height, 8, colourType), before, stream, after, pieces);
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (qInstallMessageHandler(Quiet), true);
    (void)quiet;
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file;
    switch (data[0] % 4) {
    case 0:
        file = std::string(input);
        break;
    case 1:
        file = WithRightCrcs(std::string(input));
        break;
    case 2:
        file = Built(input, false);
        break;
    default:
        file = Built(input, true);
        break;
    }
    const std::optional<QImage> fast = FastDecodePng(file);
    if (!fast)
        return 0;
    const QImage qt = QtRead(file);
    if (qt.isNull() && ZlibRefusesSymbolCounts(JoinedIdat(file)))
        return 0;
    if (!Same(*fast, qt))
        __builtin_trap();
    return 0;
}
