/*
 * Tests the advert and feedback windows shown when the program ends. The app paths point at a
 * temporary folder whose Data folder holds a maker.ini and a language file. The tests check that a
 * ticked "don't show" box writes ShowAdvert or ShowFeedback as false when the window closes, and
 * that an unticked box writes nothing. They also check that the box and its label are centred as a
 * pair, and that the links take the maker's web address and support mail from maker.ini.
 */
#include "core/AppPaths.h"
#include "core/LanguageFile.h"
#include "core/MemIniFileW.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/AdvertForm.h"
#include "ui/FeedbackForm.h"
#include "ui/LinkLabel.h"
#include "ui/Placement.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

namespace {

// The settings file is reread on every call so it sees what a window wrote on close. def comes
// back when the key is absent.
bool SettingsKey(const char16_t* key, bool def) {
    TMemIniFileW ini(SettingsFileName());
    return ini.ReadBool(u"Main", key, def);
}

} // namespace

class ExitWindowsTest : public QObject {
    Q_OBJECT
    TempDir dir;

private slots:
    void initTestCase() {
        std::filesystem::create_directories(dir / "Data");
        WriteFileBytes(dir / "Data" / "maker.ini",
                       "[Maker]\nName=Makers\nWebText=ostrel.example.org\n"
                       "SupportMail=help@ostrel.example.org\n");
        WriteFileBytes(dir / "Data" / "language.ini",
                       "\xEF\xBB\xBF[Buttons]\r\nDontShow=Don't show this again\r\n"
                       "[Advert]\r\nTitle=Thanks\r\n");
        // This must run before OpenLanguageFile, because DataDir is only set from the folder given
        // here.
        InitAppPathsFor(dir.wide());
        OpenLanguageFile(DataDir + u"/language.ini");
    }
    void cleanupTestCase() { CloseLanguageFile(); }
    void init() { FailOnUnexpectedWarnings(); }

    void tickedBoxWritesItsKeyOnce() {
        {
            TAdvertForm advert;
            advert.show();
            advert.close();
        }
        // With a default of true, a true result means the unticked window left the key unwritten.
        QVERIFY(SettingsKey(u"ShowAdvert", true)); // unticked: nothing written
        {
            TAdvertForm advert;
            advert.show();
            QTest::mouseClick(advert.DontShowLabel, Qt::LeftButton); // the label ticks the box
            QVERIFY(advert.DontShowBox->isChecked());
            advert.close();
        }
        QVERIFY(!SettingsKey(u"ShowAdvert", true));
        QVERIFY(SettingsKey(u"ShowFeedback", true));
        {
            TFeedbackForm feedback;
            feedback.show();
            feedback.DontShowBox->setChecked(true);
            // Escape sent to the box closes the feedback window, and that close still writes the
            // key.
            QTest::keyClick(feedback.DontShowBox, Qt::Key_Escape); // keys on the box close
            QVERIFY(!feedback.isVisible());
        }
        QVERIFY(!SettingsKey(u"ShowFeedback", true));
    }

    void boxAndLabelStayCentredTogether_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("Hide");
        QTest::newRow("long") << QStringLiteral("Don't show this window again when Ostrel ends");
    }
    void boxAndLabelStayCentredTogether() {
        QFETCH(QString, text);
        TempDir lang;
        // This language file holds only the tested text. The form is built while it is open, then
        // the shared file is reopened, so the checks rely on the text read during construction.
        WriteFileBytes(lang / "language.ini",
                       "\xEF\xBB\xBF[Buttons]\r\nDontShow=" + text.toStdString() + "\r\n");
        OpenLanguageFile(lang.wide() + u"/language.ini");
        TAdvertForm advert;
        OpenLanguageFile(DataDir + u"/language.ini");
        int labelWidth = advert.DontShowLabel->fontMetrics().horizontalAdvance(text);
        QCOMPARE(advert.DontShowLabel->text(), text);
        QCOMPARE(advert.DontShowLabel->width(), labelWidth);
        // The pair is centred in 302 pixels, counting the label width plus 22 for the box. For
        // example, a 100-pixel label gives (302 - 122) / 2 = 90, so the box is at 90 and the label
        // at 108.
        QCOMPARE(advert.DontShowBox->x(), RoundHalfEven((302 - labelWidth - 22) / 2.0));
        QCOMPARE(advert.DontShowLabel->x(), advert.DontShowBox->x() + 18);
    }

    void exitLinksOpenTheMakersPage() {
        TAdvertForm advert;
        QCOMPARE(advert.InetLink->text(), QStringLiteral("ostrel.example.org"));
        QCOMPARE(advert.InetLink->Target, QStringLiteral("http://ostrel.example.org"));
        TFeedbackForm feedback;
        // The mail subject is percent-encoded, with %20 for each space.
        QVERIFY(feedback.Line3->Target.startsWith(
            QStringLiteral("mailto:help@ostrel.example.org?subject=Support%20-%20Ostrel%202.0")));
    }
};

QTEST_MAIN(ExitWindowsTest)
#include "ExitWindowsTest.moc"
