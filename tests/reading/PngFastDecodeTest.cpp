// The quick PNG reader against Qt's own: for every file it takes, the very
// picture QImageReader makes of it (format, pixels, dots per meter, colour
// space, offset, texts); every file it is not sure of is left to Qt, and
// ContentPicture then still gives Qt's picture.
#include "reading/PngFastDecode.h"
#include "reading/PartPicture.h"
#include "support/PngBytes.h"
#include "support/QtTestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QtTest>

using namespace png_bytes;

namespace {

// Filter types 0 to 4 are every filter PNG defines; Rows and Picture cycle through this list by
// default, so each of the five is used.
const std::vector<int> kAllFilters = {0, 1, 2, 3, 4};

// Only colour types 2 (RGB, 3 samples) and 6 (RGBA, 4 samples) are built here; any other type
// would also be counted as 3 channels.
int Channels(int colourType) {
    return colourType == 6 ? 4 : 3;
}

// Each row is a filter byte followed by width × channels samples; for example, 6 × 4 RGB gives 4
// rows of 1 + 18 = 19 bytes.
std::string Rows(uint32_t width, uint32_t height, int colourType,
                 const std::vector<int>& filters = kAllFilters) {
    return FilterRows(Samples(width, height, Channels(colourType)), width, height,
                      Channels(colourType), filters);
}

// An 8-bit picture of the colour type, all filters used in turn.
std::string Picture(uint32_t width, uint32_t height, int colourType, const std::string& before = {},
                    const std::string& after = {}, size_t pieces = 1,
                    const std::vector<int>& filters = kAllFilters) {
    return File(Header(width, height, 8, colourType), before,
                Zlib(Rows(width, height, colourType, filters)), after, pieces);
}

// Encodes the image with Qt's own PNG writer into memory, so a test can feed exactly what Qt
// writes back to both readers.
std::string Saved(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// QImage's == compares pixels only; the metadata the quick reader must also reproduce (resolution,
// colour space, offset, texts) is checked one field at a time.
void CompareImages(const QImage& actual, const QImage& expected) {
    QCOMPARE(actual.format(), expected.format());
    QCOMPARE(actual.size(), expected.size());
    QVERIFY(actual == expected);
    QCOMPARE(actual.dotsPerMeterX(), expected.dotsPerMeterX());
    QCOMPARE(actual.dotsPerMeterY(), expected.dotsPerMeterY());
    QVERIFY(actual.colorSpace() == expected.colorSpace());
    QCOMPARE(actual.offset(), expected.offset());
    QCOMPARE(actual.textKeys(), expected.textKeys());
    for (const QString& key : expected.textKeys())
        QCOMPARE(actual.text(key), expected.text(key));
}

std::string Phys(uint32_t x, uint32_t y, int unit) {
    return Chunk("pHYs", BigEndian32(x) + BigEndian32(y) + char(unit));
}

// gAMA stores gamma × 100000; 45455 is the 1/2.2 that goes with sRGB.
std::string SrgbGamma() {
    return Chunk("gAMA", BigEndian32(45455));
}

// White point and red, green and blue primaries, each x then y, × 100000.
std::string SrgbChromaticities() {
    std::string body;
    for (uint32_t v : {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})
        body += BigEndian32(v);
    return Chunk("cHRM", body);
}

std::string Text(std::string_view key, std::string_view value) {
    return Chunk("tEXt", std::string(key) + '\0' + std::string(value));
}

// A picture from Qt's own writer, which adds pHYs and the image's texts.
std::string QtWritten(QImage::Format format) {
    // Every channel stays within a byte: 22 × 11 = 242, 8 × 27 = 216, 40 + 22 × 9 = 238; the alpha
    // values are dropped when the format is RGB32.
    QImage image(23, 9, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 11, y * 27, (x * y) & 0xff, 40 + x * 9));
    image.setText(QStringLiteral("Title"), QStringLiteral("Picture"));
    return Saved(image);
}

// A file with the byte at `at` (from the end when negative) changed.
std::string Flipped(std::string bytes, long at) {
    // A negative `at` counts from the end, so -1 is the last byte; XOR with a nonzero value always
    // changes the byte.
    const size_t index = at < 0 ? bytes.size() - size_t(-at) : size_t(at);
    bytes[index] = char(bytes[index] ^ 0x5a);
    return bytes;
}

} // namespace

class PngFastDecodeTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, so a warning nobody expected fails the test that caused it.
    void init() { FailOnUnexpectedWarnings(); }

    // Each row is a file that both the quick reader and Qt accept, with the QImage format the
    // quick reader must give.
    void fastPathGivesQtsPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("format");
        auto row = [](const char* name, const std::string& bytes, QImage::Format format) {
            QTest::newRow(name) << QByteArray::fromStdString(bytes) << int(format);
        };
        row("RGB, every filter", Picture(17, 11, 2), QImage::Format_RGB32);
        row("RGBA, every filter", Picture(17, 11, 6), QImage::Format_ARGB32);
        // Up, Average and Paeth on the first row see zeros above.
        for (int first : {1, 2, 3, 4}) {
            // With six rows, the first entry is the filter of the first row, where there is no row
            // above.
            const std::vector<int> filters = {first, 4, 3, 2, 1, 0};
            const std::string name = "first row filter " + std::to_string(first);
            row(name.c_str(), Picture(9, 6, 6, {}, {}, 1, filters), QImage::Format_ARGB32);
        }
        // Rows beyond the memory kept between pictures, in many IDAT chunks.
        row("large, in 9 IDAT chunks", Picture(1100, 1000, 6, {}, {}, 9), QImage::Format_ARGB32);
        row("one pixel wide", Picture(1, 12, 2), QImage::Format_RGB32);
        row("one pixel tall", Picture(40, 1, 6), QImage::Format_ARGB32);
        row("one pixel", Picture(1, 1, 2), QImage::Format_RGB32);
        // The extra 0 passed to Zlib is what makes this the stored-block case, so no compressed
        // blocks are decoded at all.
        row("stored zlib blocks", File(Header(30, 20, 8, 2), {}, Zlib(Rows(30, 20, 2), 0), {}),
            QImage::Format_RGB32);
        row("several IDAT chunks", Picture(33, 21, 2, {}, {}, 4), QImage::Format_RGB32);
        // Empty IDAT chunks add no bytes to the joined stream; both readers must skip them.
        row("empty IDAT chunk among them",
            Signature() + Header(8, 8, 8, 2) + Chunk("IDAT", "") +
                Chunk("IDAT", Zlib(Rows(8, 8, 2))) + Chunk("IDAT", "") + End(),
            QImage::Format_RGB32);
        // With unit 0 the pHYs values give only an aspect ratio, not dots per meter; the readers
        // must still agree on what lands in the image.
        row("pHYs in meters", Picture(5, 5, 2, Phys(3780, 2835, 1)), QImage::Format_RGB32);
        row("pHYs without unit", Picture(5, 5, 2, Phys(3, 2, 0)), QImage::Format_RGB32);
        // The sRGB chunk's single byte is the rendering intent; this row uses 0 and later rows use
        // 3 and 1.
        row("sRGB", Picture(5, 5, 6, Chunk("sRGB", std::string(1, '\0'))), QImage::Format_ARGB32);
        row("sRGB and pHYs", Picture(5, 5, 2, Chunk("sRGB", "\x03") + Phys(11811, 11811, 1)),
            QImage::Format_RGB32);
        // Taken with the declined rows, gAMA and cHRM are accepted only next to sRGB and only with
        // sRGB's own values.
        row("sRGB with the gamma and chromaticities of sRGB",
            Picture(5, 5, 2, SrgbGamma() + Chunk("sRGB", "\x01") + SrgbChromaticities()),
            QImage::Format_RGB32);
        // tEXt is Latin-1, so \xe9 tests byte-to-character conversion; the repeated key checks
        // that both readers keep the same one of the two values.
        row("texts before and after the picture, a key twice",
            Picture(4, 4, 2, Text("Title", "First") + Text("Software", "x\xe9y"),
                    Text("Title", "Second") + Text("Comment", "")),
            QImage::Format_RGB32);
        // A lowercase first letter marks a chunk as ancillary, so prVt and zzZz may be skipped
        // unread.
        row("tIME, bKGD and an unknown ancillary chunk",
            Picture(4, 4, 6,
                    Chunk("tIME", std::string("\x07\xea\x0c\x10\x0a\x28\x00", 7)) +
                        Chunk("bKGD", std::string("\0\x10\0\x20\0\x30", 6)) +
                        Chunk("prVt", "anything"),
                    Chunk("zzZz", "")),
            QImage::Format_ARGB32);
        // Bytes after IEND are ignored by both readers.
        row("bytes after IEND", Picture(6, 3, 2) + "trailing", QImage::Format_RGB32);
        row("Qt's writer, RGB32", QtWritten(QImage::Format_RGB32), QImage::Format_RGB32);
        row("Qt's writer, ARGB32", QtWritten(QImage::Format_ARGB32), QImage::Format_ARGB32);
    }
    // Qt's picture is the reference; the quick reader's result and ContentPicture's result must
    // both match it, the latter showing the quick path changes nothing.
    void fastPathGivesQtsPicture() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        const std::string content = bytes.toStdString();
        const QImage qt = QtRead(content);
        QVERIFY(!qt.isNull());
        const std::optional<QImage> fast = FastDecodePng(content);
        QVERIFY(fast);
        QCOMPARE(int(fast->format()), format);
        CompareImages(*fast, qt);
        CompareImages(ContentPicture(content, "image/png"), qt);
    }

    // Every row is a file the quick reader must decline. Each row may name the warning Qt logs
    // when it reads the file.
    void declinedFilesAreLeftToQt_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("qtWarning");
        auto row = [](const char* name, const std::string& bytes, const QString& warning = {}) {
            QTest::newRow(name) << QByteArray::fromStdString(bytes) << warning;
        };
        // One valid 6 × 4 RGB stream and header, reused by most rows so that each row differs from
        // a good file in a single way.
        const std::string rgb = Rows(6, 4, 2);
        const std::string stream = Zlib(rgb);
        const std::string header = Header(6, 4, 8, 2);
        row("16-bit RGB", File(Header(3, 2, 16, 2), {}, Zlib(std::string(2 * 13, '\x01')), {}));
        row("palette", File(Header(2, 2, 8, 3), Chunk("PLTE", std::string(6, '\x7f')),
                            Zlib(std::string(6, '\0')), {}));
        row("grey", File(Header(2, 2, 8, 0), {}, Zlib(std::string(6, '\x20')), {}));
        row("grey and alpha", File(Header(2, 2, 8, 4), {}, Zlib(std::string(10, '\x20')), {}));
        // One pixel: pass 1 of Adam7 holds it all, so the rows are the same.
        row("interlaced", File(Header(1, 1, 8, 2, 1), {}, Zlib(Rows(1, 1, 2)), {}));
        row("tRNS", File(header, Chunk("tRNS", std::string(6, '\0')), stream, {}));
        row("gAMA", File(header, Chunk("gAMA", BigEndian32(50000)), stream, {}));
        row("cHRM", File(header, Chunk("cHRM", std::string(32, '\x01')), stream, {}));
        row("iCCP", File(header, Chunk("iCCP", std::string("p\0\0x", 4)), stream, {}));
        row("gAMA of sRGB without sRGB", File(header, SrgbGamma(), stream, {}));
        row("cHRM of sRGB without sRGB", File(header, SrgbChromaticities(), stream, {}));
        row("sRGB with another gamma",
            File(header, Chunk("sRGB", "\x01") + Chunk("gAMA", BigEndian32(100000)), stream, {}));
        row("oFFs", File(header, Chunk("oFFs", std::string(8, '\0') + '\0'), stream, {}));
        row("zTXt", File(header, Chunk("zTXt", std::string("Key\0\0", 5) + Zlib("v")), stream, {}));
        row("iTXt", File(header, Chunk("iTXt", std::string("Key\0\0\0\0value", 12)), stream, {}));
        row("suggested palette in an RGB file",
            File(header, Chunk("PLTE", std::string(6, '\x7f')), stream, {}));
        // An uppercase first letter makes the chunk critical, so it may not be skipped.
        row("unknown critical chunk", File(header, Chunk("CRIT", ""), stream, {}));
        row("text without a key", File(header, Text("", "value"), stream, {}));
        row("pHYs after the picture", File(header, {}, stream, Phys(3780, 3780, 1)));
        row("two pHYs", File(header, Phys(1, 1, 1) + Phys(2, 2, 1), stream, {}));
        // IEND without data takes 12 bytes, so -13 is the last CRC byte of the IDAT chunk just
        // before it.
        row("bad CRC of IDAT", Flipped(File(header, {}, stream, {}), -13));
        // 8 signature bytes plus a 25-byte IHDR chunk give 33; the 8-byte pHYs chunk head and 9
        // data bytes bring it to the first CRC byte of pHYs.
        row("bad CRC of an ancillary chunk",
            Flipped(File(header, Phys(3780, 3780, 1), stream, {}), 33 + 8 + 9));
        // 8 signature bytes + 4 length + 4 type + 13 data = 29, the first CRC byte of IHDR.
        row("bad CRC of IHDR", Flipped(Signature() + header + Chunk("IDAT", stream) + End(), 29));
        // Dropping 7 bytes removes the 4-byte Adler-32 and the last 3 bytes of the compressed
        // data.
        row("truncated IDAT", File(header, {}, stream.substr(0, stream.size() - 7), {}));
        // The first 41 bytes are the signature, IHDR and the IDAT head, so the cut falls 19 bytes
        // into the IDAT data.
        row("file cut in IDAT", File(header, {}, stream, {}).substr(0, 60));
        row("no IEND", Signature() + header + Chunk("IDAT", stream));
        row("no IDAT", Signature() + header + End());
        // Here the IDAT chunks are not consecutive, as the row's name says, because another chunk
        // sits between them.
        row("IDAT after another chunk after IDAT",
            Signature() + header + Chunk("IDAT", stream.substr(0, 10)) + Chunk("prVt", "") +
                Chunk("IDAT", stream.substr(10)) + End());
        row("bytes after the zlib stream", File(header, {}, stream + "xyz", {}));
        // A row is 1 + 6 × 3 = 19 bytes, so the data has exactly one whole row too many.
        row("one row too many", File(header, {}, Zlib(rgb + rgb.substr(0, 19)), {}));
        row("one byte too few", File(header, {}, Zlib(rgb.substr(0, rgb.size() - 1)), {}));
        row("bad Adler-32", File(header, {}, Flipped(stream, -1), {}));
        // 5 is beyond the filter types 0 to 4.
        row("filter 5", File(header, {}, Zlib(Rows(6, 4, 2, {0, 5})), {}));
        row("width of 2^31-1", File(Header(0x7fffffff, 1, 8, 2), {}, stream, {}));
        // 1000001 is one over libpng's default width limit of 1,000,000.
        row("width over libpng's limit", File(Header(1000001, 1, 8, 2), {}, stream, {}));
        row("zero height", File(Header(5, 0, 8, 2), {}, stream, {}));
        // 20000 × 20000 × 4 = 1,600,000,000 bytes, above the allocation limit whose value the
        // expected message quotes.
        row("over the allocation limit", File(Header(20000, 20000, 8, 6), {}, stream, {}),
            QStringLiteral("QImageIOHandler: Rejecting image as it exceeds the current "
                           "allocation limit of %1 megabytes")
                .arg(QImageReader::allocationLimit()));
        // 8000001 is one byte over libpng's default chunk size limit of 8,000,000.
        row("ancillary chunk over libpng's limit",
            File(header, Chunk("prVt", std::string(8000001, 'x')), stream, {}));
    }
    // ignoreMessage covers a single message, and both QtRead and ContentPicture make Qt read the
    // file, so it is set again before the second read.
    void declinedFilesAreLeftToQt() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, qtWarning);
        const std::string content = bytes.toStdString();
        QVERIFY(!FastDecodePng(content));
        if (!qtWarning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(qtWarning));
        const QImage qt = QtRead(content);
        if (!qtWarning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(qtWarning));
        CompareImages(ContentPicture(content, "image/png"), qt);
    }

    // The one known difference: a dynamic deflate block may declare up to 288
    // literal/length codes, of which 286 exist. libdeflate takes the block
    // when its data never uses the two missing ones; zlib refuses it, and so
    // does Qt's reader. No encoder writes such blocks; the quick reader shows
    // a picture where Qt shows none. (Stream: one dynamic block, HLIT 31,
    // literals of 9 bits and codes 256-287 of 6, 96 zero literals: 24 black
    // RGB rows of one pixel.)
    void blockDeclaring288CodesIsTheOneDifference() {
        static const char stream[] =
            "\x78\x9c\xfd\xc0\x01\x00\x90\x00\x00\x00\x90\xff\xff\xff\xff\xff"
            "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
            "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
            "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
            "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xaa\xaa\xaa\xaa\xaa"
            "\xaa\xaa\x2a\x01\x02\x04\x08\x10\x20\x40\x80\x00\x01\x02\x04\x08"
            "\x10\x20\x40\x80\x00\x01\x02\x04\x08\x10\x20\x40\x80\x00\x01\x02"
            "\x04\x08\x10\x20\x40\x80\x00\x01\x02\x04\x08\x10\x20\x40\x80\x00"
            "\x01\x02\x04\x08\x10\x20\x40\x80\x00\x01\x02\x04\x08\x10\x20\x40"
            "\x80\x00\x01\x02\x04\x08\x10\x20\x40\x80\x00\x01\x02\x04\x08\x10"
            "\x20\x40\x80\x00\x01\x02\x04\x08\x10\x20\x40\x80\x00\x01\x02\x04"
            "\x08\x10\x20\x40\x80\x00\x01\x02\x04\x08\x10\x20\x40\x80\x00\x00"
            "\x00\x60\x00\x01";
        // Taking sizeof minus 1 drops the literal's terminating null; a string_view with that
        // length keeps the zero bytes inside the stream.
        const std::string file =
            File(Header(1, 24, 8, 2), {}, std::string_view(stream, sizeof stream - 1), {});
        QVERIFY(QtRead(file).isNull());
        const std::optional<QImage> fast = FastDecodePng(file);
        QVERIFY(fast);
        // Every sample in the stream is zero, so the quick reader must give black pixels, 1 wide
        // and 24 tall.
        QImage black(1, 24, QImage::Format_RGB32);
        black.fill(Qt::black);
        QCOMPARE(*fast, black);
    }
};

// Creates the application object and runs every private slot; the .moc include that follows is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(PngFastDecodeTest)
#include "PngFastDecodeTest.moc"
