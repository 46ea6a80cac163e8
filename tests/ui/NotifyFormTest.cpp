/*
 * Tests the tray popups: ShowNewPopup for new messages and ShowNotePopup for a numbered note, each
 * given a NotifyHost that the popup calls back. FakeHost counts those callbacks, so tests can see
 * whether the message list was asked for and whether blinking started or stopped. Texts come from
 * a language file in a temporary folder. Each popup is held in a QPointer, and QTRY_VERIFY(!f)
 * waits until the popup has been deleted after closing.
 */
#include "ui/NotifyForm.h"
#include "core/LanguageFile.h"
#include "support/TestHelpers.h"
#include "ui/Placement.h"
#include "ui/SkinPictures.h"

#include "support/QtTestSupport.h"
#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {

// Each counter goes up once per callback, so a test can tell exactly which host calls a click or a
// timeout made.
struct FakeHost : NotifyHost {
    int shown = 0, started = 0, stopped = 0;
    void ShowMessages() override { ++shown; }
    void StartBlinking() override { ++started; }
    void StopBlinking() override { ++stopped; }
};

} // namespace

class NotifyFormTest : public QObject {
    Q_OBJECT
    TempDir dir;

private slots:
    void init() { FailOnUnexpectedWarnings(); }
    void initTestCase() {
        WriteFileBytes(dir / "language.ini",
                       "\xEF\xBB\xBF[Notify]\r\nTitle=New mail\r\nNewTxt1=You have\r\n"
                       "NewTxt2=new message(s)\r\n[Dialogs]\r\n5Capt=Connection\r\n"
                       "5Txt=The server could not be reached.\r\n");
        OpenLanguageFile(dir.wide() + u"/language.ini");
    }
    void cleanupTestCase() { CloseLanguageFile(); }

    void newPopupTextSymbolAndTimer() {
        FakeHost host;
        QPointer<TNotifyForm> f = TNotifyForm::ShowNewPopup(nullptr, &host, 2, 2);
        QVERIFY(f);
        // NewTxt1, the count and NewTxt2 are joined with single spaces.
        QCOMPARE(f->TxtLabel->text(), QStringLiteral("You have 2 new message(s)"));
        QCOMPARE(f->windowTitle(), QStringLiteral("New mail"));
        QCOMPARE(f->Symbol, 1);
        QVERIFY(f->BGImageNew->isVisible());
        QVERIFY(!f->BGImageError->isVisible());
        QVERIFY(!f->IsNote);
        // New-message popups close after 10 seconds; note popups close after 5 seconds.
        QCOMPARE(f->CloseTimer.interval(), 10000);
        QVERIFY(f->CloseTimer.isActive());
        QCOMPARE(host.started, 1);
        // The popup is drawn at opacity 205 out of 255.
        QCOMPARE(f->windowOpacity(), 205 / 255.0);
        f->close();
        // Closing deletes the popup, which clears the QPointer.
        QTRY_VERIFY(!f);
    }

    void noPopupForNothing() {
        FakeHost host;
        // A count of zero or below returns null and never starts blinking.
        QCOMPARE(TNotifyForm::ShowNewPopup(nullptr, &host, 0, 1), nullptr);
        QCOMPARE(TNotifyForm::ShowNewPopup(nullptr, &host, -3, 1), nullptr);
        QCOMPARE(host.started, 0);
    }

    void symbolsOfKinds_data() {
        QTest::addColumn<int>("kinds");
        QTest::addColumn<int>("symbol");
        // Kinds 1, 2 and 3 (mail, feeds, both) give symbols 0, 1 and 2.
        QTest::newRow("mail") << 1 << 0;
        QTest::newRow("feeds") << 2 << 1;
        QTest::newRow("both") << 3 << 2;
    }
    void symbolsOfKinds() {
        QFETCH(int, kinds);
        QFETCH(int, symbol);
        FakeHost host;
        QPointer<TNotifyForm> f = TNotifyForm::ShowNewPopup(nullptr, &host, 1, kinds);
        QCOMPARE(f->Symbol, symbol);
        f->close();
    }

    void notePopups_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("symbol");
        QTest::addColumn<bool>("error");
        // Note kind 2 gives symbol 4 on the error background; kinds 0 and 1 give symbol 3 on the
        // information background.
        QTest::newRow("error") << 2 << 4 << true;
        QTest::newRow("information") << 0 << 3 << false;
        QTest::newRow("kind 1 is information") << 1 << 3 << false;
    }
    void notePopups() {
        QFETCH(int, kind);
        QFETCH(int, symbol);
        QFETCH(bool, error);
        FakeHost host;
        QPointer<TNotifyForm> f = TNotifyForm::ShowNotePopup(nullptr, &host, 5, kind);
        QCOMPARE(f->Symbol, symbol);
        QCOMPARE(f->BGImageError->isVisible(), error);
        QCOMPARE(f->BGImageInfo->isVisible(), !error);
        QVERIFY(!f->BGImageNew->isVisible());
        QCOMPARE(f->CloseTimer.interval(), 5000);
        // Note number 5 reads its title from 5Capt and its text from 5Txt.
        QCOMPARE(f->windowTitle(), QStringLiteral("Connection"));
        QCOMPARE(f->TxtLabel->text(), QStringLiteral("The server could not be reached."));
        // Notes never start the tray blinking.
        QCOMPARE(host.started, 0);
        f->close();
    }

    void slidesUpSeventyFivePixels() {
        FakeHost host;
        QPointer<TNotifyForm> f = TNotifyForm::ShowNotePopup(nullptr, &host, 5, 2);
        QRect area = WorkArea();
        // After sliding, the popup sits 204 pixels left of the work area's right edge, and
        // SlideSteps plus 2 pixels above its bottom.
        QCOMPARE(f->pos(), QPoint(area.left() + area.width() - 204,
                                  area.top() + area.height() - 2 - TNotifyForm::SlideSteps));
        f->close();
    }

    void clickOnNewPopupOpensTheList() {
        FakeHost host;
        QPointer<TNotifyForm> f = TNotifyForm::ShowNewPopup(nullptr, &host, 3, 1);
        QTest::mouseClick(f->TxtLabel, Qt::LeftButton, {}, QPoint(5, 5));
        // A click on a new-message popup's text asks for the list and stops blinking, once each,
        // then closes the popup.
        QCOMPARE(host.shown, 1);
        QCOMPARE(host.stopped, 1);
        QTRY_VERIFY(!f);
    }

    void clickOnErrorNoteOpensNothing() {
        FakeHost host;
        QPointer<TNotifyForm> f = TNotifyForm::ShowNotePopup(nullptr, &host, 5, 2);
        // A click on the error background stops blinking and closes the popup, but opens no list.
        QTest::mouseClick(f->BGImageError, Qt::LeftButton, {}, QPoint(150, 65));
        QCOMPARE(host.shown, 0);
        QCOMPARE(host.stopped, 1);
        QTRY_VERIFY(!f);
    }

    void informationBackgroundIgnoresClicksButSymbolCloses() {
        FakeHost host;
        QPointer<TNotifyForm> f = TNotifyForm::ShowNotePopup(nullptr, &host, 5, 0);
        QTest::mouseClick(f->BGImageInfo, Qt::LeftButton, {}, QPoint(195, 70));
        // Events are processed so that any queued close would have happened before checking that
        // the popup still exists.
        QCoreApplication::processEvents();
        QVERIFY(f);
        QCOMPARE(host.stopped, 0);
        // The symbol closes the information note and stops blinking, but opens nothing.
        QTest::mouseClick(f->Icon, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(host.stopped, 1);
        QCOMPARE(host.shown, 0);
        QTRY_VERIFY(!f);
    }

    void timerClosesThePopup() {
        FakeHost host;
        QPointer<TNotifyForm> f = TNotifyForm::ShowNotePopup(nullptr, &host, 5, 0);
        // The interval is shortened to 10 ms. A timeout closes the popup without calling
        // StopBlinking.
        f->CloseTimer.setInterval(10);
        f->CloseTimer.start();
        QTRY_VERIFY(!f);
        QCOMPARE(host.stopped, 0);
    }
};

QTEST_MAIN(NotifyFormTest)
#include "NotifyFormTest.moc"
