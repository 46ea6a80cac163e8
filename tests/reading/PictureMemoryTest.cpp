// Memory of decoded pictures: kept for the next pictures while a document
// holds it, within its bound, and all given back when the last hold ends or
// when nothing holds it; copies of a picture keep its memory until the last
// one goes, whichever thread lets it go.
#include "reading/PictureMemory.h"
#include "support/QtTestSupport.h"

#include <QtConcurrent>
#include <QtTest>
#include <optional>

class PictureMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void memoryLetGoIsReusedOnlyWhileHeld() {
        QCOMPARE(PictureMemoryKept(), std::size_t(0));
        {
            // Nothing holds it: a picture let go goes back at once.
            QImage loose = PooledPicture(320, 200, QImage::Format_RGB32);
            QVERIFY(!loose.isNull());
        }
        QCOMPARE(PictureMemoryKept(), std::size_t(0));

        std::optional<TPictureMemoryHold> document(std::in_place);
        const uchar* first = nullptr;
        {
            QImage picture = PooledPicture(320, 200, QImage::Format_RGB32);
            first = picture.constBits();
            picture.fill(Qt::red);
        }
        QCOMPARE(PictureMemoryKept(), std::size_t(320 * 200 * 4));
        {
            // The same size, or one a little smaller, takes the block kept;
            // one much smaller does not.
            QImage smaller = PooledPicture(20, 20, QImage::Format_ARGB32);
            QVERIFY(smaller.constBits() != first);
            QImage again = PooledPicture(320, 190, QImage::Format_ARGB32);
            QCOMPARE(again.constBits(), first);
            QCOMPARE(again.bytesPerLine(), qsizetype(320 * 4));
            QCOMPARE(PictureMemoryKept(), std::size_t(0));
        }
        QCOMPARE(PictureMemoryKept(), std::size_t(320 * 200 * 4 + 20 * 20 * 4));

        // A second document opened before the first closes keeps it all.
        std::optional<TPictureMemoryHold> next(std::in_place);
        document.reset();
        QVERIFY(PictureMemoryKept() > 0);
        next.reset();
        QCOMPARE(PictureMemoryKept(), std::size_t(0));
    }

    void keptMemoryStaysWithinItsBound() {
        TPictureMemoryHold document;
        {
            std::vector<QImage> pictures;
            // 24 pictures of 1 MB: more than may be kept.
            for (int i = 0; i < 24; ++i) {
                pictures.push_back(PooledPicture(512, 512, QImage::Format_RGB32));
                QVERIFY(!pictures.back().isNull());
            }
        }
        QCOMPARE(PictureMemoryKept(), PictureMemoryKeptAtMost);
    }

    // A copy shares the memory until it is changed; the memory is let go,
    // on any thread, once no copy uses it.
    void copiesAndOtherThreads() {
        TPictureMemoryHold document;
        QImage picture = PooledPicture(64, 64, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        QImage copy = picture;
        copy.setPixel(0, 0, qRgb(1, 2, 3));
        QVERIFY(copy.constBits() != picture.constBits());
        QCOMPARE(picture.pixel(0, 0), qRgb(0, 0, 255));
        QImage shared = picture;
        picture = QImage();
        QCOMPARE(PictureMemoryKept(), std::size_t(0));
        QtConcurrent::run([held = std::move(shared)]() mutable {
            held = QImage();
        }).waitForFinished();
        QCOMPARE(PictureMemoryKept(), std::size_t(64 * 64 * 4));
    }

    void refusedSizesAndFormats() {
        const struct {
            int Width, Height;
            QImage::Format Format;
        } refused[] = {{0, 10, QImage::Format_RGB32},
                       {10, -1, QImage::Format_RGB32},
                       {10, 10, QImage::Format_Indexed8},
                       {10, 10, QImage::Format_RGB888},
                       {1 << 30, 1 << 30, QImage::Format_ARGB32},
                       // 256 MB and 4 bytes: above Qt's readers' limit.
                       {16384, 4097, QImage::Format_ARGB32}};
        for (const auto& r : refused)
            QVERIFY(PooledPicture(r.Width, r.Height, r.Format).isNull());
        QCOMPARE(PictureMemoryKept(), std::size_t(0));
    }
};

QTEST_MAIN(PictureMemoryTest)
#include "PictureMemoryTest.moc"
