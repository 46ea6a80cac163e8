/*
 * Exercises the custom button. Its Look is 0 at rest, 1 highlighted and 2 pressed, as these tests
 * read it. The tests cover when OnClick fires, how the caption is cut and placed, auto-sizing from
 * its face pictures, and faces taken from an image list. Mouse and enter/leave events go straight
 * to the widget, and the results are read through Look, DisplayedText, TextOrigin or a grab of the
 * painted pixels.
 */
#include "ui/MyButton.h"
#include "ui/SkinPictures.h"

#include "support/QtTestSupport.h"
#include <QtTest>

class MyButtonTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void pressMoveOutReleaseGivesNoClick() {
        TMyButton b;
        b.resize(98, 33);
        int clicks = 0;
        b.OnClick = [&](TMyButton*, int, int) { ++clicks; };
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
        // A press alone switches the look to pressed (2).
        QCOMPARE(b.Look(), 2);
        // Releasing at x 150, outside the 98-pixel width, gives no click and drops the look back
        // to 0.
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(150, 10));
        QCOMPARE(clicks, 0);
        QCOMPARE(b.Look(), 0);
    }

    void releaseInsideClicksWithReleasePosition() {
        TMyButton b;
        b.resize(98, 33);
        QPoint got(-1, -1);
        TMyButton* sender = nullptr;
        b.OnClick = [&](TMyButton* s, int x, int y) {
            sender = s;
            got = QPoint(x, y);
        };
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(20, 12));
        QCOMPARE(sender, &b);
        // OnClick gets the release position (20, 12), not the press position, and the button
        // itself as sender.
        QCOMPARE(got, QPoint(20, 12));
        QCOMPARE(b.Look(), 1);
    }

    void releaseOnTheFarEdgesKeepsHighlight_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("look");
        // The inside test counts x up to the width and y up to the height as inside: 98 and 33
        // keep the highlight, while 99 or -1 lose it.
        QTest::newRow("right edge") << QPoint(98, 5) << 1;
        QTest::newRow("bottom edge") << QPoint(5, 33) << 1;
        QTest::newRow("corner") << QPoint(98, 33) << 1;
        QTest::newRow("past right") << QPoint(99, 5) << 0;
        QTest::newRow("left of it") << QPoint(-1, 5) << 0;
    }
    void releaseOnTheFarEdgesKeepsHighlight() {
        QFETCH(QPoint, at);
        QFETCH(int, look);
        TMyButton b;
        b.resize(98, 33);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, at);
        QCOMPARE(b.Look(), look);
    }

    void enterLeaveAndMoveChangeTheLook() {
        TMyButton b;
        // The three points are the local, window and screen positions.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&b, &enter);
        QCOMPARE(b.Look(), 1);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&b, &leave);
        QCOMPARE(b.Look(), 0);
        // A plain move with no button held highlights the button again after a leave.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&b, &move);
        QCOMPARE(b.Look(), 1);
    }

    void cutBigLinesShortensCentredCaptionsOnly() {
        TMyButton b;
        b.resize(60, 20);
        b.SetCaption(QStringLiteral("A caption far too long for the button"));
        // Until SetCutBigLines is on, an over-wide caption is shown whole.
        QCOMPARE(b.DisplayedText(), b.Caption());
        b.SetCutBigLines(true);
        QString shown = b.DisplayedText();
        QVERIFY(shown.endsWith(QStringLiteral("...")));
        // The cut text, dots included, must fit in the width less a 6-pixel margin.
        QVERIFY(QFontMetrics(b.font()).horizontalAdvance(shown) <= 60 - 6);
        // Cutting applies to the centred alignment; left-justified shows the whole caption again.
        b.SetAlignment(TMyButton::taLeftJustify);
        QCOMPARE(b.DisplayedText(), b.Caption());
    }

    void narrowButtonShowsOnlyDots() {
        TMyButton b;
        b.SetCutBigLines(true);
        b.SetCaption(QStringLiteral("Caption"));
        // The width is the dots' width plus 5, which is less than the dots plus the 6-pixel
        // margin, yet the dots are still shown rather than an empty caption.
        b.resize(QFontMetrics(b.font()).horizontalAdvance(QStringLiteral("...")) + 5, 20);
        QCOMPARE(b.DisplayedText(), QStringLiteral("..."));
    }

    void captionPlacement() {
        TMyButton b;
        b.resize(100, 40);
        b.SetCaption(QStringLiteral("OK"));
        QFontMetrics fm(b.font());
        int tw = fm.horizontalAdvance(QStringLiteral("OK")), th = fm.height();
        // Centred in 100 by 40, the origin is (50 - tw/2, 20 - th/2), with integer halves.
        QCOMPARE(b.TextOrigin(), QPoint(50 - tw / 2, 20 - th / 2));
        b.SetIndentX(4);
        b.SetIndentY(2);
        b.SetAlignment(TMyButton::taRightJustify);
        // Right-justified, x is the width minus the text width minus IndentX, and IndentY moves
        // the text 2 pixels down. Left-justified, x is IndentX.
        QCOMPARE(b.TextOrigin(), QPoint(100 - tw - 4, 20 + 2 - th / 2));
        b.SetAlignment(TMyButton::taLeftJustify);
        QCOMPARE(b.TextOrigin().x(), 4);
    }

    void pressedCaptionMovesOnePixel() {
        TMyButton b;
        b.resize(100, 40);
        b.SetCaption(QStringLiteral("Go"));
        // Pixels darker than gray 160 count as caption ink, and their bounding box is the
        // caption's painted extent.
        auto inkBox = [&]() {
            QImage img = b.grab().toImage();
            QRect box;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qGray(img.pixel(x, y)) < 160)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        QRect normal = inkBox();
        QVERIFY(!normal.isEmpty());
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(3, 3));
        // A press paints the same ink shifted one pixel right and one pixel down.
        QCOMPARE(inkBox(), normal.translated(1, 1));
    }

    void autoSizeTakesTheLargestPicturePlusOne() {
        TMyButton b;
        // The faces are 98 by 33 and 100 by 30. The largest width and height, 100 and 33, plus one
        // each give 101 by 34.
        b.SetBtnASimple(Skin::ButtonFace(QSize(98, 33), 0, 1));
        b.SetBtnHiLited(Skin::ButtonFace(QSize(100, 30), 1, 1));
        b.SetAutoSize(true);
        QCOMPARE(b.size(), QSize(101, 34));
    }

    void autoSizeWithoutPicturesKeepsTheSize() {
        TMyButton b;
        b.SetAutoSize(true);
        // With no pictures, auto-size leaves the size as it was, 100 by 100 here.
        QCOMPARE(b.size(), QSize(100, 100));
    }

    void imageListFacesFollowTheLook() {
        QList<QPixmap> list;
        for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            QPixmap p(20, 10);
            p.fill(c);
            list << p;
        }
        TMyButton b;
        b.resize(20, 10);
        // Indices 0, 1 and 2 pick the normal, highlighted and pressed faces. The pixel at (2, 2)
        // shows which face is painted: red at rest, blue while pressed, and green after a release
        // inside.
        b.SetImageList(&list);
        b.SetIndexASimple(0);
        b.SetIndexHiLited(1);
        b.SetIndexPressed(2);
        QCOMPARE(b.grab().toImage().pixelColor(2, 2), QColor(Qt::red));
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(b.grab().toImage().pixelColor(2, 2), QColor(Qt::blue));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(b.grab().toImage().pixelColor(2, 2), QColor(Qt::green));
    }
};

QTEST_MAIN(MyButtonTest)
#include "MyButtonTest.moc"
