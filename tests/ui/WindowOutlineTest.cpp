#include "ui/WindowOutline.h"

#include "support/QtTestSupport.h"
#include <QtTest>

namespace {

// Expected corner cut of a W x H window, worked out by hand from the corner
// triangles and strips: at a corner, the pixel at distances (dx, dy) from it
// is cut when dx + dy <= c - 2 or when it lies on the window's outer row or
// column within c pixels of the corner.
bool Cut(int x, int y, int W, int H, int c) {
    const int dx = std::min(x, W - 1 - x), dy = std::min(y, H - 1 - y);
    if (dx >= c || dy >= c)
        return false;
    if ((dy == 0 && dx < c) || (dx == 0 && dy < c))
        return true;
    return dx + dy <= c - 2;
}

} // namespace

class WindowOutlineTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void knownPixelsOfTheDialogOutline() {
        QRegion r = WindowOutlineRegion(256, 152, 7);
        QVERIFY(!r.contains(QPoint(0, 0)));
        QVERIFY(!r.contains(QPoint(255, 151)));
        QVERIFY(r.contains(QPoint(7, 0)));
        QVERIFY(r.contains(QPoint(128, 76)));
    }

    void everyPixelOfTheDialogOutline() {
        const int W = 256, H = 152, c = 7;
        QRegion r = WindowOutlineRegion(W, H, c);
        int mismatches = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (r.contains(QPoint(x, y)) == Cut(x, y, W, H, c)) {
                    if (++mismatches < 10)
                        qInfo("pixel %d,%d", x, y);
                }
        QCOMPARE(mismatches, 0);
        QVERIFY(!r.contains(QPoint(W, 10)));
        QVERIFY(!r.contains(QPoint(10, H)));
    }

    void popupCornerIsSmaller() {
        QRegion r = WindowOutlineRegion(202, 74, 5);
        QVERIFY(!r.contains(QPoint(3, 0)));
        QVERIFY(r.contains(QPoint(5, 0)));
        QVERIFY(!r.contains(QPoint(1, 1))); // 1 + 1 <= 3
        QVERIFY(!r.contains(QPoint(2, 1)));
        QVERIFY(r.contains(QPoint(2, 2)));
    }
};

QTEST_MAIN(WindowOutlineTest)
#include "WindowOutlineTest.moc"
