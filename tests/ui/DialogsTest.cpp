/*
 * Drives the confirmation, information and big information dialogs through their blocking Ask and
 * Inform calls. Captions, texts and button labels come from a language file written into a
 * temporary folder. Before each blocking call, a test queues a WhenShown action that runs inside
 * the dialog's event loop, reads widgets into locals and then closes the dialog. Once the call
 * returns, the test compares what was captured. The tests also cover the icon index tables, the
 * fallbacks for message numbers without keys, the rule that only a plain http line becomes a link,
 * and placement with and without an owner.
 */
#include "core/LanguageFile.h"
#include "support/TestHelpers.h"
#include "ui/BigInformationForm.h"
#include "ui/CaptionLabel.h"
#include "ui/ConfirmationForm.h"
#include "ui/DialogIcons.h"
#include "ui/InformationForm.h"
#include "ui/LinkLabel.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include "support/QtTestSupport.h"
#include <QLabel>
#include <QScreen>
#include <QtTest>

namespace {

// Answers a modal dialog once it is shown: records what it showed, then
// presses a key or runs an action on it.
template <typename Dialog, typename Action> void WhenShown(Dialog* d, Action action) {
    // A zero-delay timer with the dialog as context runs the action only after the modal call has
    // started its event loop, because Ask and Inform block and nothing queued inline could run.
    // QTRY_VERIFY keeps processing events until the dialog is visible.
    QTimer::singleShot(0, d, [d, action]() {
        QTRY_VERIFY(d->isVisible());
        action(d);
    });
}

QImage IconImage(QLabel* icon) {
    return icon->pixmap().toImage();
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
    TempDir dir;

private slots:
    void init() { FailOnUnexpectedWarnings(); }
    // The file is written once for all slots. Its keys are per message number: 6 is the
    // confirmation, 9 is the information text, and 30 to 32 fill the big dialog's third line with
    // differently written addresses.
    void initTestCase() {
        WriteFileBytes(
            dir / "language.ini",
            "\xEF\xBB\xBF[Buttons]\r\nYes=Yes\r\nNo=No\r\nOK=OK\r\n"
            "[Dialogs]\r\n6Capt=Delete\r\n6Txt=Delete the messages?\r\n"
            "9Txt=The help file is missing.\r\n"
            "30Capt=Note\r\n30Txt1=First\r\n30Txt2=Second\r\n"
            "30Txt3=http://ostrel.example.org/\r\n"
            "31Txt3=https://ostrel.example.org/\r\n32Txt3=HTTP://OSTREL.EXAMPLE.ORG/\r\n");
        // The language file stays open for every slot until cleanupTestCase closes it.
        OpenLanguageFile(dir.wide() + u"/language.ini");
    }
    void cleanupTestCase() { CloseLanguageFile(); }

    void askKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        // Return, keypad Enter and Space all make Ask answer true; Escape makes it answer false.
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void askKeys() {
        QFETCH(int, key);
        QFETCH(bool, answer);
        TConfirmationForm f;
        WhenShown(&f, [key](TConfirmationForm* d) { QTest::keyClick(d, Qt::Key(key)); });
        // Message 6 reads 6Capt and 6Txt. Afterwards CenterOn is expected to be null, matching the
        // null owner passed here.
        QCOMPARE(f.Ask(6, 2, nullptr), answer);
        QCOMPARE(f.CenterOn, nullptr);
    }

    void askButtons() {
        TConfirmationForm f;
        QCOMPARE(f.YesBtn->Caption(), QStringLiteral("Yes"));
        QCOMPARE(f.NoBtn->Caption(), QStringLiteral("No"));
        WhenShown(&f, [](TConfirmationForm* d) {
            QTest::mouseClick(d->NoBtn, Qt::LeftButton, {}, QPoint(5, 5));
        });
        // The same form is asked twice, so Ask must work again after an earlier call has returned.
        QVERIFY(!f.Ask(6, 2, nullptr));
        WhenShown(&f, [](TConfirmationForm* d) {
            QTest::mouseClick(d->YesBtn, Qt::LeftButton, {}, QPoint(5, 5));
        });
        QVERIFY(f.Ask(6, 2, nullptr));
    }

    void captionsAndTexts() {
        TConfirmationForm f;
        QString caption, title, text;
        WhenShown(&f, [&](TConfirmationForm* d) {
            caption = d->Capt()->text();
            title = d->windowTitle();
            text = d->Txt->text();
            d->reject();
        });
        f.Ask(6, 2, nullptr);
        // The caption label and the window title both carry six leading spaces before the text
        // from 6Capt.
        QCOMPARE(caption, QStringLiteral("      Delete"));
        QCOMPARE(title, QStringLiteral("      Delete"));
        QCOMPARE(text, QStringLiteral("Delete the messages?"));
    }

    void missingKeysFallBack() {
        TConfirmationForm c;
        QString cc, ct;
        WhenShown(&c, [&](TConfirmationForm* d) {
            cc = d->Capt()->text();
            ct = d->Txt->text();
            d->reject();
        });
        // Message 99 has no keys: the confirmation falls back to a padded "Confirmation" and an
        // empty text, and the information form falls back to "Information".
        c.Ask(99, 1, nullptr);
        QCOMPARE(cc, QStringLiteral("      Confirmation"));
        QCOMPARE(ct, QString());

        TInformationForm i;
        QString ic;
        WhenShown(&i, [&](TInformationForm* d) {
            ic = d->Capt()->text();
            d->accept();
        });
        i.Inform(99, 0, nullptr);
        QCOMPARE(ic, QStringLiteral("      Information"));

        TBigInformationForm b;
        QString bc, b1, b2, b3;
        WhenShown(&b, [&](TBigInformationForm* d) {
            bc = d->windowTitle();
            b1 = d->Txt1->text();
            b2 = d->Txt2->text();
            b3 = d->Txt3->text();
            d->accept();
        });
        b.Inform(99, 0, nullptr);
        QCOMPARE(bc, QString());
        // The big form gives an empty title and lines of two spaces, the same prefix a non-link
        // third line gets in bigDialogLinkOnlyForPlainHttp.
        QCOMPARE(b1, QStringLiteral("  "));
        QCOMPARE(b2, QStringLiteral("  "));
        QCOMPARE(b3, QStringLiteral("  "));
    }

    void iconTables() {
        struct Case {
            int kind, confirmation, information, big;
        } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 1}, {7, 1, 0, 0}, {-1, 1, 0, 0}};
        for (const auto& c : cases) {
            QCOMPARE(ConfirmationIconIndex(c.kind), c.confirmation);
            QCOMPARE(InformationIconIndex(c.kind), c.information);
            QCOMPARE(BigInformationIconIndex(c.kind), c.big);
        }
    }

    void informationShowsTheIconOfItsKind() {
        TInformationForm f;
        QImage shown;
        WhenShown(&f, [&](TInformationForm* d) {
            shown = IconImage(d->Icon());
            d->accept();
        });
        f.Inform(9, 2, nullptr);
        // Kind 2 selects information icon index 2, so the shown picture must equal shared icon 2.
        QCOMPARE(shown, SharedDialogIcon(2).toImage());
    }

    void informationKeys_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void informationKeys() {
        QFETCH(int, key);
        TInformationForm f;
        WhenShown(&f, [key](TInformationForm* d) { QTest::keyClick(d, Qt::Key(key)); });
        f.Inform(9, 2, nullptr);
        // Every key in the table, Escape included, ends Inform with the form hidden.
        QVERIFY(!f.isVisible());
    }

    void bigDialogLinkOnlyForPlainHttp_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("link");
        QTest::newRow("http") << 30 << true;
        QTest::newRow("https") << 31 << false;
        QTest::newRow("capitals") << 32 << false;
    }
    void bigDialogLinkOnlyForPlainHttp() {
        QFETCH(int, number);
        QFETCH(bool, link);
        TBigInformationForm f;
        // isLink starts as the opposite of the expected value, so the compare fails if the action
        // never runs.
        bool isLink = !link;
        QString line3;
        QString title, caption;
        WhenShown(&f, [&](TBigInformationForm* d) {
            isLink = d->Txt3->IsLink();
            line3 = d->Txt3->text();
            title = d->windowTitle();
            caption = d->Capt()->text();
            d->accept();
        });
        f.Inform(number, 0, nullptr);
        QCOMPARE(isLink, link);
        QCOMPARE(line3.startsWith(QStringLiteral("  ")), !link);
        // Only message 30 has a Capt key. Its title is the bare text, while the caption label has
        // the six-space padding.
        if (number == 30) {
            QCOMPARE(title, QStringLiteral("Note"));
            QCOMPARE(caption, QStringLiteral("      Note"));
        }
    }

    void placementWithoutOwnerIsAThirdDownTheScreen() {
        TInformationForm f;
        QPoint at;
        WhenShown(&f, [&](TInformationForm* d) {
            at = d->pos();
            d->accept();
        });
        f.Inform(9, 2, nullptr);
        QRect screen = QGuiApplication::primaryScreen()->geometry();
        // With no owner, the 256 by 152 form is centred across the primary screen and placed a
        // third of the spare height down.
        QCOMPARE(at, QPoint((screen.width() - 256) / 2, (screen.height() - 152) / 3));
    }

    void placementOverOwnerRoundsHalvesToEven() {
        QWidget owner;
        // The owner is 301 by 201, so the 256 by 152 form leaves 45 and 49 pixels spare. Their
        // halves, 22.5 and 24.5, round half to even to 22 and 24, which gives (122, 74).
        owner.setGeometry(100, 50, 301, 201); // halves of 45 and 49 round to even
        TInformationForm f;
        QPoint at;
        WhenShown(&f, [&](TInformationForm* d) {
            at = d->pos();
            d->accept();
        });
        f.Inform(9, 2, &owner);
        QCOMPARE(at, QPoint(100 + RoundHalfEven(22.5), 50 + RoundHalfEven(24.5)));
        QCOMPARE(at, QPoint(122, 74));
        // -0.5 goes to 0 and 1.5 goes to 2: ties round to the even neighbour on both sides of
        // zero.
        QCOMPARE(RoundHalfEven(-0.5), 0);
        QCOMPARE(RoundHalfEven(1.5), 2);
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
