/*
 * Drives TRSSAccountForm on the feed at table position 1 (account 4), with a fresh program folder
 * written from Settings and a fresh form for every slot. Edit queues the test's actions to run
 * once the editor is visible, rejects it if it is still open, and returns what EditAccount
 * returned. The slots cover placement over the settings window and the refused names and addresses
 * with their message and focus. They also check saving in place without moving the entry, the ways
 * of cancelling, Enter moving between controls, and a failed write. DiscoveryAnswer sets how the
 * address check answers; here it always saves.
 */
#include "config/RSSAccountForm.h"
#include "config/SettingsWindowRef.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include "ConfigTestSupport.h"
#include "DiscoveryAnswer.h"
#include "support/QtTestSupport.h"
#include <QCheckBox>
#include <QLineEdit>
#include <memory>

namespace {

// The feed at position 1 (number 4), between two mail accounts.
const char* const Settings =
    "[Main]\r\nLastAcnt=5\r\n[Accounts]\r\n2=x\r\n4=Old name\r\n5=x\r\n"
    "[Acnt2]\r\nAcntName=First\r\nAddr=first@example.org\r\n"
    "[Acnt4]\r\nAcntType=1\r\nAcntName=Old name\r\nURL=http://example.org/rss\r\nOnlyNew=1\r\n"
    "[Acnt5]\r\nAcntName=Last\r\nAddr=last@example.org\r\n";

} // namespace

class RSSAccountFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<TRSSAccountForm> form;

    // [Accounts] lists 2, 4 and 5 in that order, so position 1 is Acnt4, the feed.
    const TAcnt& Feed() const { return AccountTable.at(1); }
    // Same pattern as in the password test. The action runs inside EditAccount's loop, and a
    // still-open editor is rejected so that EditAccount returns.
    bool Edit(const std::function<void()>& action) {
        QTimer::singleShot(0, form.get(), [this, action]() {
            if (!form->isVisible())
                QFAIL("the editor is not shown");
            action();
            if (form->isVisible())
                form->reject();
        });
        return form->EditAccount(Feed());
    }
    // Clicks 5 pixels in from the corner, a point inside the button.
    void Click(TMyButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }

private slots:
    void initTestCase() { OpenConfigTestProgram(); }
    void cleanupTestCase() { CloseConfigTestProgram(); }
    void init() {
        FailOnUnexpectedWarnings();
        folder = std::make_unique<ProgramFolder>(Settings);
        form = std::make_unique<TRSSAccountForm>();
    }
    // SetSettingsWindow(nullptr) drops the pointer to the local widget that showing registers
    // before that widget is destroyed.
    void cleanup() {
        form.reset();
        folder.reset();
        SetSettingsWindow(nullptr);
    }

    void showing() {
        QWidget settings;
        settings.setGeometry(300, 121, 457, 331);
        SetSettingsWindow(&settings);
        Edit([&]() {
            QCOMPARE(form->pos(), CenteredOver(settings.geometry(), form->size()));
            QCOMPARE(form->windowTitle(), QStringLiteral("RSS feed"));
            QCOMPARE(form->EditAcntName->text(), QStringLiteral("Old name"));
            QCOMPARE(form->EditURL->text(), QStringLiteral("http://example.org/rss"));
            QVERIFY(form->CheckOnlyNew->isChecked());
            QCOMPARE(form->CheckOnlyNew->text(), QStringLiteral("Report only new messages"));
        });
    }

    // Message 2 covers a refused name, checked before the address, so "a/b" with no address still
    // gives 2. Message 21 is an empty address. A single space counts as an address and is saved
    // trimmed.
    void checks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("message"); // 0: saved
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("selected");
        QTest::newRow("name with a refused character")
            << "News: daily"
            << "http://example.org/rss" << 2 << "EditAcntName" << true;
        QTest::newRow("empty name") << ""
                                    << "http://example.org/rss" << 2 << "EditAcntName" << true;
        QTest::newRow("bad name and no address") << "a/b"
                                                 << "" << 2 << "EditAcntName" << true;
        QTest::newRow("empty address") << "News"
                                       << "" << 21 << "EditURL" << false;
        QTest::newRow("address of one space") << "News"
                                              << " " << 0 << "" << false;
        QTest::newRow("any address") << "News"
                                     << "not a link" << 0 << "" << false;
    }
    void checks() {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(int, message);
        QFETCH(QString, focus);
        QFETCH(bool, selected);
        const std::string before = ReadFileBytes(folder->SettingsPath());
        InformRecorder dialogs;
        // An address that can't be read is saved when the user insists.
        DiscoveryAnswer insist(form->Discovery, DiscoveryAnswer::Action::Save);
        const bool saved = Edit([&]() {
            form->EditAcntName->setText(name);
            form->EditURL->setText(url);
            Click(form->OKBtn);
            if (!message)
                return;
            QVERIFY(form->isVisible());
            auto* edit = form->findChild<QLineEdit*>(focus);
            QCOMPARE(form->focusWidget(), edit);
            // On a refused name the whole field is selected; on an empty address nothing is.
            QCOMPARE(edit->selectedText(), selected ? edit->text() : QString());
            QCOMPARE(form->EditAcntName->text(), name);
            QCOMPARE(form->EditURL->text(), url);
        });
        // The form saves exactly when no message was expected.
        QCOMPARE(saved, message == 0);
        if (message) {
            QCOMPARE(dialogs.captions, QStringList({MessageCaption(message)}));
            QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
            QVERIFY(insist.states.isEmpty());
        } else {
            // A saved row went through the address check once, and that check failed.
            QCOMPARE(insist.states, QStringList{"Failed"});
            QVERIFY(dialogs.captions.isEmpty());
            // Values read back trimmed: an address of blanks comes back empty.
            QCOMPARE(Feed().URL, url.trimmed().toStdU16String());
        }
    }

    void saveKeepsNumberAndPosition() {
        // Nothing listens there: saved on insistence.
        DiscoveryAnswer insist(form->Discovery, DiscoveryAnswer::Action::Save);
        QVERIFY(Edit([&]() {
            form->EditAcntName->setText(QStringLiteral("Nachrichten"));
            form->EditURL->setText(QStringLiteral("https://127.0.0.1:1/feed.xml"));
            // Clicks inside the box, turning OnlyNew off (it was 1).
            QTest::mouseClick(form->CheckOnlyNew, Qt::LeftButton, {}, QPoint(5, 8));
            Click(form->OKBtn);
        }));
        QCOMPARE(AccountTable.size(), size_t(3));
        TAcnt expected;
        expected.AcntType = 1;
        expected.AcntName = u"Nachrichten";
        expected.URL = u"https://127.0.0.1:1/feed.xml";
        expected.OnlyNew = false;
        expected.AcntNo = 4;
        // Comparing whole entries also requires every other field to keep its default.
        QVERIFY(Feed() == expected);
        QCOMPARE(folder->Read(u"Accounts", u"4"), u"Nachrichten");
        QCOMPARE(folder->Read(u"Acnt4", u"OnlyNew"), u"0");
        TMemIniFileW ini(SettingsFileName());
        std::vector<std::u16string> keys;
        ini.ReadSection(u"Acnt4", keys);
        // The section holds exactly these four keys, in this order.
        QVERIFY(keys ==
                std::vector<std::u16string>({u"AcntType", u"AcntName", u"URL", u"OnlyNew"}));
        ini.ReadSection(u"Accounts", keys);
        // The feed keeps number 4 and its place between 2 and 5.
        QVERIFY(keys == std::vector<std::u16string>({u"2", u"4", u"5"}));
        // The tray's submenu follows the table.
        QCOMPARE(folder->menu.captions.at(1), u"Nachrichten");
    }

    void cancelSavesNothing_data() {
        QTest::addColumn<QString>("control"); // empty: the Cancel button
        QTest::newRow("Cancel") << QString();
        for (const char* name : {"EditAcntName", "EditURL", "CheckOnlyNew"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void cancelSavesNothing() {
        QFETCH(QString, control);
        const std::string before = ReadFileBytes(folder->SettingsPath());
        const bool saved = Edit([&]() {
            form->EditAcntName->setText(QStringLiteral("Changed"));
            if (control.isEmpty()) {
                Click(form->CancelBtn);
            } else {
                QWidget* target = form->findChild<QWidget*>(control);
                target->setFocus();
                QTest::keyClick(target, Qt::Key_Escape);
            }
            // Cancel, and Escape from any control, close the editor at once.
            QVERIFY(!form->isVisible());
        });
        QVERIFY(!saved);
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
        QCOMPARE(Feed().AcntName, u"Old name");
    }

    // Enter in the name field moves focus to the address; Enter on CheckOnlyNew, the last control,
    // confirms and saves, so Edit returns true.
    void enterMovesOnAndConfirmsOnTheLastControl() {
        QVERIFY(Edit([&]() {
            form->EditAcntName->setFocus();
            QTest::keyClick(form->EditAcntName, Qt::Key_Return);
            QCOMPARE(form->focusWidget(), form->EditURL);
            form->CheckOnlyNew->setFocus();
            QTest::keyClick(form->CheckOnlyNew, Qt::Key_Return);
        }));
    }

    void failedWriteKeepsTheWindowAndTheFile() {
        const std::string before = ReadFileBytes(folder->SettingsPath());
        InformRecorder dialogs;
        const bool saved = Edit([&]() {
            // The longer name makes the file grow, which the size limit around the click refuses.
            form->EditAcntName->setText(QStringLiteral("A much longer feed name than before"));
            {
                ScopedFileSizeLimit limit(before.size());
                Click(form->OKBtn);
            }
            QVERIFY(form->isVisible());
            // Exactly one failure is reported, and the editor stays open so the user can retry.
            QCOMPARE(dialogs.failures.size(), 1);
            QVERIFY(dialogs.failures[0].startsWith(QStringLiteral("Unable to write to ")));
        });
        QVERIFY(!saved);
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
        QCOMPARE(Feed().AcntName, u"Old name");
    }
};

// QTEST_MAIN runs the slots; the .moc include completes the Q_OBJECT class.
QTEST_MAIN(RSSAccountFormTest)
#include "RSSAccountFormTest.moc"
