#include "reading/PngFastDecode.h"

#include "reading/PictureMemory.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QImageReader>
#include <QString>
#include <QThread>
#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

using TBytes = const unsigned char*;

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// libpng's default limits, beyond which Qt's reader refuses the file: its
// user limit on either side of the picture and on any chunk but IDAT.
constexpr uint32_t kLargestSide = 1000000;
constexpr uint32_t kLargestOtherChunk = 8000000;
constexpr uint32_t kLargest31Bit = 0x7fffffff;
// libpng keeps at most ~1,000 texts and other stored chunks, dropping the
// rest; real pictures carry a handful of chunks besides IDAT.
constexpr int kMostOtherChunks = 64;

constexpr uint32_t Name(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

// Chunks libpng acts on whose effect on Qt's picture is not reproduced here:
// transparency, colour profiles, offsets, compressed texts, significant
// bits, palette histograms and suggestions, animation (some builds of libpng
// read APNG) and the newer colour information chunks.
constexpr uint32_t kDeclinedChunks[] = {Name("tRNS"), Name("iCCP"), Name("sBIT"), Name("hIST"),
                                        Name("sPLT"), Name("pCAL"), Name("sCAL"), Name("oFFs"),
                                        Name("zTXt"), Name("iTXt"), Name("eXIf"), Name("acTL"),
                                        Name("fcTL"), Name("fdAT"), Name("cICP"), Name("mDCV"),
                                        Name("mDCv"), Name("cLLI"), Name("cLLi")};

// gAMA 1/2.2 and cHRM of sRGB's white point and primaries, in 1/100000.
constexpr char kSrgbGamma[] = {0, 0, char(0xb1), char(0x8f)}; // 45455
constexpr char kSrgbChromaticities[] = {
    0, 0, 0x7a,       0x26,       0, 0, char(0x80), char(0x84), // white 31270, 32900
    0, 0, char(0xfa), 0,          0, 0, char(0x80), char(0xe8), // red 64000, 33000
    0, 0, 0x75,       0x30,       0, 0, char(0xea), 0x60,       // green 30000, 60000
    0, 0, 0x3a,       char(0x98), 0, 0, 0x17,       0x70};      // blue 15000, 6000

const char* Chars(TBytes body) {
    return reinterpret_cast<const char*>(body);
}

uint32_t BigEndian32(TBytes p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool IsChunkName(TBytes type) {
    return std::all_of(type, type + 4, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

struct TText {
    std::string_view Key;
    std::string_view Value;
};

// What the chunks say, with the place of the zlib stream: IDAT chunks are
// consecutive, so the first one's offset and their count find them all.
struct TPngLayout {
    uint32_t Width = 0;
    uint32_t Height = 0;
    int Channels = 0;
    uint64_t IdatLimit = 0;
    size_t FirstIdat = 0;
    size_t IdatChunks = 0;
    size_t IdatBytes = 0;
    bool HavePhys = false;
    uint32_t PhysX = 0;
    uint32_t PhysY = 0;
    uint8_t PhysUnit = 0;
    bool Srgb = false;
    bool SrgbGamma = false;
    bool SrgbChromaticities = false;
    std::vector<TText> Texts;
};

// libpng's own bound on one IDAT chunk: the filtered rows plus zlib's
// overhead.
uint64_t IdatLimit(uint32_t width, uint32_t height, int channels) {
    uint64_t rowFactor = uint64_t(width) * uint64_t(channels) + 1;
    uint64_t limit = height > 0xffffffffu / rowFactor ? kLargest31Bit : height * rowFactor;
    rowFactor = std::min<uint64_t>(rowFactor, 32566);
    limit += 6 + 5 * (limit / rowFactor + 1);
    return std::min<uint64_t>(limit, kLargest31Bit);
}

bool ReadHeader(TBytes body, uint32_t length, TPngLayout& png) {
    if (length != 13)
        return false;
    png.Width = BigEndian32(body);
    png.Height = BigEndian32(body + 4);
    const unsigned bitDepth = body[8], colourType = body[9];
    const unsigned compression = body[10], filterMethod = body[11], interlace = body[12];
    if (png.Width == 0 || png.Height == 0 || png.Width > kLargestSide || png.Height > kLargestSide)
        return false;
    if (bitDepth != 8 || (colourType != 2 && colourType != 6) || compression != 0 ||
        filterMethod != 0 || interlace != 0)
        return false;
    png.Channels = colourType == 6 ? 4 : 3;
    png.IdatLimit = IdatLimit(png.Width, png.Height, png.Channels);
    return true;
}

// A tEXt chunk as libpng reads it: the key up to the first NUL, the text up
// to the next. Malformed ones (no key, a key longer than the format allows, a
// NUL in the text) are left to Qt.
bool ReadText(TBytes body, uint32_t length, TPngLayout& png) {
    const char* chars = Chars(body);
    const auto* separator = static_cast<const char*>(std::memchr(chars, 0, length));
    if (!separator || separator == chars || separator - chars > 79)
        return false;
    const size_t keyLength = size_t(separator - chars);
    const std::string_view value(separator + 1, length - keyLength - 1);
    if (value.find('\0') != std::string_view::npos)
        return false;
    png.Texts.push_back({std::string_view(chars, keyLength), value});
    return true;
}

// Any chunk but IHDR, IDAT and IEND; beforeImage: no IDAT seen yet.
bool ReadOtherChunk(uint32_t name, TBytes body, uint32_t length, bool beforeImage,
                    TPngLayout& png) {
    if ((name & 0x20000000u) == 0) // critical: PLTE, a second IHDR, unknown ones
        return false;
    if (name == Name("pHYs")) {
        // libpng ignores a late or second one with a warning; leave that to Qt.
        if (!beforeImage || length != 9 || png.HavePhys)
            return false;
        png.HavePhys = true;
        png.PhysX = BigEndian32(body);
        png.PhysY = BigEndian32(body + 4);
        png.PhysUnit = body[8];
        // QImage takes an int.
        return png.PhysUnit != 1 || (png.PhysX <= uint32_t(std::numeric_limits<int>::max()) &&
                                     png.PhysY <= uint32_t(std::numeric_limits<int>::max()));
    }
    if (name == Name("sRGB")) {
        if (!beforeImage || length != 1 || png.Srgb || body[0] > 3)
            return false;
        png.Srgb = true;
        return true;
    }
    // Writers that mark sRGB often add the gamma and chromaticities of sRGB
    // itself (libpng's png_set_sRGB_gAMA_and_cHRM); libpng finds them
    // consistent and Qt takes sRGB. Any other values describe a different
    // colour space, left to Qt.
    if (name == Name("gAMA")) {
        if (!beforeImage || png.SrgbGamma ||
            std::string_view(Chars(body), length) !=
                std::string_view(kSrgbGamma, sizeof kSrgbGamma))
            return false;
        png.SrgbGamma = true;
        return true;
    }
    if (name == Name("cHRM")) {
        if (!beforeImage || png.SrgbChromaticities ||
            std::string_view(Chars(body), length) !=
                std::string_view(kSrgbChromaticities, sizeof kSrgbChromaticities))
            return false;
        png.SrgbChromaticities = true;
        return true;
    }
    if (name == Name("tEXt"))
        return ReadText(body, length, png);
    // Read by libpng, never looked at by Qt.
    if (name == Name("tIME") || name == Name("bKGD"))
        return true;
    // Any other ancillary chunk libpng does not know is skipped by it too.
    return std::find(std::begin(kDeclinedChunks), std::end(kDeclinedChunks), name) ==
           std::end(kDeclinedChunks);
}

// Walks the chunks up to IEND; false declines. Bytes after IEND are never
// read by Qt either.
bool ReadLayout(std::string_view content, TPngLayout& png) {
    const auto* data = reinterpret_cast<TBytes>(content.data());
    const size_t size = content.size();
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return false;
    enum class TStage { Header, BeforeImage, InImage, AfterImage };
    TStage stage = TStage::Header;
    int otherChunks = 0;
    size_t pos = sizeof kSignature;
    for (;;) {
        if (size - pos < 12)
            return false;
        const uint32_t length = BigEndian32(data + pos);
        if (length > kLargest31Bit || length > size - pos - 12)
            return false;
        TBytes type = data + pos + 4;
        TBytes body = type + 4;
        if (!IsChunkName(type) ||
            libdeflate_crc32(0, type, size_t(length) + 4) != BigEndian32(body + length))
            return false;
        const uint32_t name = BigEndian32(type);
        if (stage == TStage::Header) {
            if (name != Name("IHDR") || !ReadHeader(body, length, png))
                return false;
            stage = TStage::BeforeImage;
        } else if (name == Name("IDAT")) {
            if (stage == TStage::AfterImage || length > png.IdatLimit)
                return false;
            if (stage == TStage::BeforeImage)
                png.FirstIdat = pos;
            stage = TStage::InImage;
            ++png.IdatChunks;
            png.IdatBytes += length;
        } else {
            if (++otherChunks > kMostOtherChunks || length > kLargestOtherChunk)
                return false;
            if (stage == TStage::InImage)
                stage = TStage::AfterImage;
            if (name == Name("IEND"))
                return length == 0 && stage == TStage::AfterImage &&
                       (png.Srgb || (!png.SrgbGamma && !png.SrgbChromaticities));
            if (!ReadOtherChunk(name, body, length, stage == TStage::BeforeImage, png))
                return false;
        }
        pos += size_t(length) + 12;
    }
}

// QImageIOHandler::allocateImage refuses what exceeds the reader's limit.
bool WithinAllocationLimit(const TPngLayout& png) {
    const int limitMb = QImageReader::allocationLimit();
    const uint64_t bytes = uint64_t(png.Width) * 4 * png.Height;
    return limitMb <= 0 || bytes <= uint64_t(limitMb) << 20;
}

struct TDecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

// The memory for the inflated rows (and joined IDAT data) of the pictures
// read on one thread, kept between pictures up to kKeptScratch bytes: with a
// fresh block for each picture malloc mapped new pages and gave them back
// every time (a 320x200 RGBA picture took 1.7 ms instead of 0.16).
class TScratch {
public:
    static constexpr size_t kKeptScratch = size_t(4) << 20;

    unsigned char* Get(size_t bytes) {
        if (bytes > size_) {
            buffer_.reset();
            buffer_.reset(new (std::nothrow) unsigned char[bytes]);
            size_ = buffer_ ? bytes : 0;
        }
        return buffer_.get();
    }
    // After each picture: a large one's memory goes back at once, and so
    // does all of it on the main thread, which lives as long as the tray
    // program (the decoding workers end when idle, and their memory with
    // them).
    void Trim() {
        const QCoreApplication* app = QCoreApplication::instance();
        if (size_ > kKeptScratch || (app && QThread::currentThread() == app->thread())) {
            buffer_.reset();
            size_ = 0;
        }
    }

private:
    std::unique_ptr<unsigned char[]> buffer_;
    size_t size_ = 0;
};

// The zlib stream inflated to exactly rawBytes bytes, all of the IDAT data
// used; anything else declines. Several IDAT chunks are joined first, into
// `joined` (room for png.IdatBytes).
bool Inflate(std::string_view content, const TPngLayout& png, unsigned char* raw, size_t rawBytes,
             unsigned char* joined) {
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (!decompressor)
        return false;
    const auto* data = reinterpret_cast<TBytes>(content.data());
    TBytes stream = data + png.FirstIdat + 8;
    if (png.IdatChunks > 1) {
        size_t pos = png.FirstIdat, filled = 0;
        for (size_t i = 0; i < png.IdatChunks; ++i) {
            const uint32_t length = BigEndian32(data + pos);
            std::memcpy(joined + filled, data + pos + 8, length);
            filled += length;
            pos += size_t(length) + 12;
        }
        stream = joined;
    }
    size_t usedIn = 0, madeOut = 0;
    return libdeflate_zlib_decompress_ex(decompressor, stream, png.IdatBytes, raw, rawBytes,
                                         &usedIn, &madeOut) == LIBDEFLATE_SUCCESS &&
           usedIn == png.IdatBytes && madeOut == rawBytes;
}

uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Undoes one row's filter in place; prev is the row above, already
// unfiltered, or null for the first row (where it counts as zeros).
template <size_t Bpp>
bool Unfilter(unsigned char* row, const unsigned char* prev, size_t n, unsigned filter) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = Bpp; i < n; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - Bpp]);
        return true;
    case 2:
        if (prev)
            for (size_t i = 0; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + prev[i]);
        return true;
    case 3:
        if (prev) {
            for (size_t i = 0; i < Bpp; ++i)
                row[i] = static_cast<unsigned char>(row[i] + (prev[i] >> 1));
            for (size_t i = Bpp; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
        } else {
            for (size_t i = Bpp; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + (row[i - Bpp] >> 1));
        }
        return true;
    case 4: {
        // With zeros above, Paeth predicts the left byte (Sub); at the left
        // edge it predicts the byte above (Up).
        if (!prev)
            return Unfilter<Bpp>(row, nullptr, n, 1);
        for (size_t i = 0; i < Bpp; ++i)
            row[i] = static_cast<unsigned char>(row[i] + prev[i]);
        // Predicted as libpng does: the first of a (left), b (above), c
        // (above left) nearest to a + b - c, ties going in that order. The
        // channels of a pixel side by side, so their chains overlap.
        for (size_t i = Bpp; i < n; i += Bpp) {
            for (size_t k = 0; k < Bpp; ++k) {
                int a = row[i + k - Bpp];
                const int b = prev[i + k], c = prev[i + k - Bpp];
                int pa = std::abs(b - c);
                const int pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                if (pb < pa) {
                    pa = pb;
                    a = b;
                }
                if (pc < pa)
                    a = c;
                row[i + k] = static_cast<unsigned char>(row[i + k] + a);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// Bytes the word-wide reads of a row may look at past its end: the next
// row's, or spare bytes after the last row.
constexpr size_t kReadPast = 16;

#if defined(__x86_64__)
// Four RGB pixels a step, with one byte shuffle (SSSE3, nearly every x86-64
// machine has it).
__attribute__((target("ssse3"))) size_t RgbToPixelsSsse3(const unsigned char* row, uint32_t* out,
                                                         size_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    size_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_shuffle_epi8(rgb, order), opaque));
    }
    return x;
}
#endif

// One unfiltered row to QImage::Format_RGB32 / Format_ARGB32 words
// (0xAARRGGBB). Reads up to kReadPast bytes past the row when Bpp is 3.
template <size_t Bpp> void ToPixels(const unsigned char* row, uint32_t* out, size_t width) {
    if constexpr (std::endian::native == std::endian::little && Bpp == 3) {
        size_t x = 0;
#if defined(__x86_64__)
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
        if (ssse3)
            x = RgbToPixelsSsse3(row, out, width);
#endif
        // R G B and the next byte, read as one word, turned into 0x00RRGGBB.
        for (; x < width; ++x)
            out[x] = 0xff000000u | __builtin_bswap32(Load32(row + 3 * x)) >> 8;
    } else if constexpr (std::endian::native == std::endian::little) {
        // R G B A read as one word: swap R and B.
        for (size_t x = 0; x < width; ++x) {
            const uint32_t v = Load32(row + 4 * x);
            out[x] = (v & 0xff00ff00u) | (v >> 16 & 0xffu) | (v & 0xffu) << 16;
        }
    } else {
        for (size_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * Bpp;
            const uint32_t alpha = Bpp == 4 ? p[3] : 0xffu;
            out[x] = alpha << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
}

template <size_t Bpp> bool DecodeRows(unsigned char* raw, const TPngLayout& png, QImage& image) {
    const size_t rowBytes = size_t(png.Width) * Bpp;
    uchar* bits = image.bits();
    const auto bytesPerLine = size_t(image.bytesPerLine());
    const unsigned char* prev = nullptr;
    for (size_t y = 0; y < png.Height; ++y) {
        unsigned char* row = raw + y * (rowBytes + 1) + 1;
        if (!Unfilter<Bpp>(row, prev, rowBytes, row[-1]))
            return false;
        ToPixels<Bpp>(row, reinterpret_cast<uint32_t*>(bits + y * bytesPerLine), png.Width);
        prev = row;
    }
    return true;
}

} // namespace

std::optional<QImage> FastDecodePng(std::string_view content) {
    TPngLayout png;
    if (!ReadLayout(content, png) || !WithinAllocationLimit(png))
        return std::nullopt;
    // Bounded by the sides' limit (and so far below SIZE_MAX on 64 bits), but
    // never trusted on 32.
    const uint64_t rawBytes = (uint64_t(png.Width) * uint64_t(png.Channels) + 1) * png.Height;
    const uint64_t scratchBytes = rawBytes + kReadPast + (png.IdatChunks > 1 ? png.IdatBytes : 0);
    if (scratchBytes > std::numeric_limits<size_t>::max() / 2)
        return std::nullopt;
    thread_local TScratch scratch;
    struct TTrim {
        TScratch& Scratch;
        ~TTrim() { Scratch.Trim(); }
    } trim{scratch};
    unsigned char* raw = scratch.Get(size_t(scratchBytes));
    if (!raw || !Inflate(content, png, raw, size_t(rawBytes), raw + rawBytes + kReadPast))
        return std::nullopt;
    std::memset(raw + rawBytes, 0, kReadPast);
    QImage image = PooledPicture(int(png.Width), int(png.Height),
                                 png.Channels == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    if (!(png.Channels == 4 ? DecodeRows<4>(raw, png, image) : DecodeRows<3>(raw, png, image)))
        return std::nullopt;
    if (png.HavePhys && png.PhysUnit == 1) {
        image.setDotsPerMeterX(int(png.PhysX));
        image.setDotsPerMeterY(int(png.PhysY));
    }
    if (png.Srgb)
        image.setColorSpace(QColorSpace::SRgb);
    for (const TText& text : png.Texts)
        image.setText(QString::fromLatin1(text.Key.data(), qsizetype(text.Key.size())),
                      QString::fromLatin1(text.Value.data(), qsizetype(text.Value.size())));
    return image;
}
