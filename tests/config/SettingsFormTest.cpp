/*
 * Drives the settings window through Qt Test the way a user would, by clicking, typing and
 * pressing keys. Before each test, Prepare writes the given settings text into a new temporary
 * program folder, loads it into the globals and builds a fresh TSettingsForm bound to the shared
 * timer. Each test then checks the widgets and what reached the globals, the settings file and the
 * timer. InformRecorder captures message boxes, so refused input and failed writes can be checked
 * without anything blocking. Account ordering is also tested directly through AccountListItems,
 * and the form's editor and wizard hooks are replaced by lambdas that record what they receive.
 */
#include "config/SettingsForm.h"
#include "config/AccountListOrder.h"
#include "config/Autostart.h"
#include "config/CheckInterval.h"
#include "config/SettingsWindowRef.h"
#include "core/IniFileW.h"
#include "ui/MyButton.h"

#include "ConfigTestSupport.h"
#include "support/QtTestSupport.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTimer>
#include <memory>

namespace {

// Account 2 is a feed (AcntType=1) and accounts 1 and 3 have no type key, so they list as mail.
// Sorting by name alone would put "Aaa feed" first, while the accounts page shows both mail
// accounts before it.
const char* const TwoMailOneFeed = "[Main]\r\nCheckTime=5\r\n[Accounts]\r\n1=x\r\n2=x\r\n3=x\r\n"
                                   "[Acnt1]\r\nAcntName=beta\r\nAddr=b@example.org\r\n"
                                   "[Acnt2]\r\nAcntType=1\r\nAcntName=Aaa feed\r\n"
                                   "[Acnt3]\r\nAcntName=Alpha\r\nAddr=a@example.org\r\n";

// Collects every row's text in display order, so a whole list can be compared with one QCOMPARE.
QStringList Captions(QListWidget* list) {
    QStringList captions;
    for (int i = 0; i < list->count(); ++i)
        captions.append(list->item(i)->text());
    return captions;
}

// Fills only the fields the ordering tests read; every other field keeps TAcnt's default.
TAcnt Account(uint8_t type, const char16_t* name, const char16_t* addr, int32_t no) {
    TAcnt a;
    a.AcntType = type;
    a.AcntName = name;
    a.Addr = addr;
    a.AcntNo = no;
    return a;
}

} // namespace

// One QTimer serves every test, so the tests can see what the form did to the timer it was given.
// The folder and the form are owned here and rebuilt for each test.
class SettingsFormTest : public QObject {
    Q_OBJECT
    QTimer timer;
    // The form is always reset before this folder, both in Prepare and in cleanup, so the form
    // never outlives the settings folder it reads and writes.
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<TSettingsForm> form;

    // Shows the window as the tray does and waits until it has the focus.
    void Show() {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // The old form is dropped first, then the new folder's settings are loaded into the globals,
    // and only then is the form built, so it starts from those values. The timer is stopped and
    // set to 600000 ms afterwards, so every test begins with a known idle timer whatever the
    // constructor did to it.
    void Prepare(const std::string& settings) {
        form.reset();
        folder.reset();
        folder = std::make_unique<ProgramFolder>(settings);
        LoadMainSettings();
        form = std::make_unique<TSettingsForm>(&timer);
        timer.stop();
        timer.setInterval(600000);
    }

private slots:
    void initTestCase() { OpenConfigTestProgram(); }
    // Releases the form and the folder before closing the config test program, the same order
    // cleanup uses.
    void cleanupTestCase() {
        form.reset();
        folder.reset();
        CloseConfigTestProgram();
    }
    // FailOnUnexpectedWarnings turns stray Qt warnings into failures. The default settings use
    // CheckTime=20, which the tests for refused input and failed writes expect to find unchanged.
    void init() {
        FailOnUnexpectedWarnings();
        Prepare("[Main]\r\nCheckTime=20\r\n");
    }
    void cleanup() {
        form.reset();
        folder.reset();
    }

    // The box shows the entry as the desktop will follow it, whoever wrote it;
    // Apply writes or removes it.
    void startAtLogin_data() {
        QTest::addColumn<QString>("entry"); // "": none
        QTest::addColumn<bool>("shown");
        QTest::newRow("no entry") << "" << false;
        QTest::newRow("ours") << "[Desktop Entry]\nExec=ostrel\n" << true;
        // These entries exist on disk but still read as off, because the desktop would not start
        // them.
        QTest::newRow("hidden by the desktop") << "[Desktop Entry]\nHidden=true\n" << false;
        QTest::newRow("switched off in GNOME")
            << "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"
            << false;
    }
    // Each row flips the box and applies, so the entry ends opposite to how it started. An entry
    // that was on is deleted. Any off state, including a file the desktop hides, is replaced by
    // the program's own entry text built from the running executable's path. The second Apply
    // leaves the box ticked and compares modification times, proving that an unchanged state is
    // not rewritten.
    void startAtLogin() {
        QFETCH(QString, entry);
        QFETCH(bool, shown);
        const std::filesystem::path path(AutostartEntryPath());
        // rfind with position 0 acts as a starts-with test: the entry must sit under the test
        // folder's config/autostart, so the test never touches the user's real autostart folder.
        QVERIFY(path.string().rfind((folder->dir / "config" / "autostart").string(), 0) == 0);
        if (!entry.isEmpty()) {
            std::filesystem::create_directories(path.parent_path());
            WriteFileBytes(path, entry.toStdString());
        }
        Show();
        QCOMPARE(form->CheckAutostart->isChecked(), shown);
        form->CheckAutostart->setChecked(!shown);
        // CloseBtn carries the caption "Apply", and a click at (5, 5) lands inside the button.
        QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!form->isVisible());
        QCOMPARE(AutostartEnabled(), !shown);
        if (shown) {
            QVERIFY(!std::filesystem::exists(path));
            return;
        }
        QCOMPARE(ReadFileBytes(path),
                 AutostartEntryText(QCoreApplication::applicationFilePath().toStdString()));
        // Applying again with the box as it is leaves the entry alone.
        const auto written = std::filesystem::last_write_time(path);
        Show();
        QVERIFY(form->CheckAutostart->isChecked());
        QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(std::filesystem::last_write_time(path), written);
    }

    // An autostart folder that can't be made is told, and the window stays.
    void startAtLoginFailureIsShown() {
        // A regular file placed where the autostart folder belongs makes creating that folder
        // fail. Exactly one message naming autostart is expected, the window stays open, and the
        // box is unticked again to match the real state.
        std::filesystem::create_directories(folder->dir / "config");
        WriteFileBytes(folder->dir / "config" / "autostart", "a file, not a folder");
        Show();
        form->CheckAutostart->setChecked(true);
        InformRecorder dialogs;
        QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        // QTRY_COMPARE keeps processing events until the recorder holds the message or the timeout
        // ends.
        QTRY_COMPARE(dialogs.failures.size(), 1);
        QVERIFY(dialogs.failures[0].contains(QStringLiteral("autostart")));
        QVERIFY(form->isVisible());
        QVERIFY(!form->CheckAutostart->isChecked());
        QVERIFY(!AutostartEnabled());
    }

    void soundAndNotificationBoxes_data() {
        QTest::addColumn<QString>("stored"); // "": no key
        QTest::addColumn<bool>("shown");
        QTest::newRow("on by default") << "" << true;
        QTest::newRow("off") << "0" << false;
        QTest::newRow("on") << "1" << true;
    }
    // Rebuilds the form with each row's Sound key and checks that LoadMainSettings and the box
    // agree, then flips Sound, ticks desktop notifications and applies. Both values must be stored
    // in [Main] as "0" or "1", and reloading proves DesktopNotifications survives the round trip.
    // The global outlives the test, so it is set back to false for the next row, which expects it
    // off.
    void soundAndNotificationBoxes() {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        Prepare("[Main]\r\nCheckTime=20\r\n" +
                (stored.isEmpty() ? std::string() : "Sound=" + stored.toStdString() + "\r\n"));
        QCOMPARE(NewMailSound, shown);
        Show();
        QCOMPARE(form->CheckSound->isChecked(), shown);
        form->CheckSound->setChecked(!shown);
        // The desktop's notifications: off until chosen.
        QVERIFY(!form->CheckDesktopNotify->isChecked());
        form->CheckDesktopNotify->setChecked(true);
        QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(NewMailSound, !shown);
        QCOMPARE(folder->Read(u"Main", u"Sound"), std::u16string(shown ? u"0" : u"1"));
        QVERIFY(DesktopNotifications);
        QCOMPARE(folder->Read(u"Main", u"DesktopNotifications"), std::u16string(u"1"));
        LoadMainSettings();
        QVERIFY(DesktopNotifications);
        DesktopNotifications = false;
    }

    // While the form exists, SettingsWindow() returns it.
    void isTheSettingsWindowTheEditorsCentreOver() { QCOMPARE(SettingsWindow(), form.get()); }

    void showingTakesTheInterval_data() {
        QTest::addColumn<int>("checkTime");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("automatic checks") << 20 << true;
        QTest::newRow("none") << 0 << false;
    }
    // Sets CheckTime directly and moves to the Accounts page before showing. Showing must reread
    // the global: the box is ticked only for a nonzero value, the edit shows the number even when
    // it is 0, and the edit is enabled only when ticked. Showing also returns to the General page
    // with the list focused. The caption label carries six leading spaces.
    void showingTakesTheInterval() {
        QFETCH(int, checkTime);
        QFETCH(bool, ticked);
        CheckTime = checkTime;
        form->SettingsList->setCurrentRow(1);
        Show();
        QCOMPARE(form->CheckChkOnTimer->isChecked(), ticked);
        QCOMPARE(form->EditMinutes->text(), QString::number(checkTime));
        QCOMPARE(form->EditMinutes->isEnabled(), ticked);
        QCOMPARE(form->SettingsWindow->currentWidget(), form->GeneralPage);
        QCOMPARE(form->SettingsList->currentRow(), 0);
        QVERIFY(form->SettingsList->hasFocus());
        QCOMPARE(form->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(form->Capt()->text(), QStringLiteral("      Settings"));
        QCOMPARE(Captions(form->SettingsList), QStringList({"General", "Accounts"}));
        QCOMPARE(form->CloseBtn->Caption(), QStringLiteral("Apply"));
    }

    // TryCheckMinutes accepts only plain decimal digits with a value from 3 to 360. Leading zeros
    // are allowed, so "003" gives 3. Values outside the range, zero, signs, spaces and empty text
    // are refused. The output is compared only on success, so what a refused call leaves in it is
    // not checked.
    void minutesTable() {
        struct Case {
            const char* text;
            int minutes; // 0: refused
        } cases[] = {{"3", 3}, {"360", 360}, {"10", 10},   {"003", 3}, {"2", 0}, {"361", 0},
                     {"", 0},  {"00", 0},    {"99999", 0}, {"+5", 0},  {" 5", 0}};
        for (const auto& c : cases) {
            int minutes = -1;
            QCOMPARE(TryCheckMinutes(QString::fromLatin1(c.text), minutes), c.minutes != 0);
            if (c.minutes)
                QCOMPARE(minutes, c.minutes);
        }
    }

    void acceptedMinutesRestartTheTimer_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("3") << "3";
        QTest::newRow("360") << "360";
    }
    // Covers both ends of the accepted range. No message appears, the window hides, and CheckTime
    // and the file hold the text. Prepare stopped the timer, so isActive proves Apply restarted
    // it, at minutes × 60000 ms; for example, "3" gives 180000.
    void acceptedMinutesRestartTheTimer() {
        QFETCH(QString, text);
        Show();
        form->EditMinutes->setText(text);
        InformRecorder dialogs;
        QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialogs.captions.isEmpty());
        QVERIFY(!form->isVisible());
        QCOMPARE(CheckTime, text.toInt());
        QCOMPARE(folder->Read(u"Main", u"CheckTime"), text.toStdU16String());
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), text.toInt() * 60000);
    }

    // Four refused texts, each applied once by the button and once by Escape, give eight rows.
    void refusedMinutesShowMessage7_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key"); // 0: the Apply button
        for (const char* text : {"2", "361", "", "00"}) {
            QTest::addRow("'%s' by Apply", text) << QString::fromLatin1(text) << 0;
            QTest::addRow("'%s' by Escape", text)
                << QString::fromLatin1(text) << int(Qt::Key_Escape);
        }
    }
    // The timer runs at 20 minutes and focus sits in the account list on the other page, so the
    // refusal has to bring the user back. Message 7 appears exactly once, the General page
    // returns, and the edit gets focus with its whole text selected. CheckTime, the timer and the
    // file's bytes stay unchanged.
    void refusedMinutesShowMessage7() {
        QFETCH(QString, text);
        QFETCH(int, key);
        const std::string before = ReadFileBytes(folder->SettingsPath());
        timer.start(1200000);
        Show();
        form->EditMinutes->setText(text);
        form->SettingsList->setCurrentRow(1); // the other page
        form->AccountsWindow->setFocus();
        InformRecorder dialogs;
        if (key)
            QTest::keyClick(form->AccountsWindow, Qt::Key(key));
        else
            QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(dialogs.captions, QStringList({MessageCaption(7)}));
        QVERIFY(form->isVisible());
        QCOMPARE(form->SettingsWindow->currentWidget(), form->GeneralPage);
        QCOMPARE(form->focusWidget(), form->EditMinutes);
        QCOMPARE(form->EditMinutes->selectedText(), text);
        QCOMPARE(form->EditMinutes->text(), text);
        QCOMPARE(CheckTime, 20);
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 1200000);
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
    }

    // Unticking puts 0 in the edit and disables it. The stored value is still 0 after the edit's
    // text is changed to 77, so the tick, not the text, decides. Escape on the box applies just as
    // the button does, and the timer stops.
    void untickedStoresZeroAndStopsTheTimer() {
        timer.start(1200000);
        Show();
        QTest::mouseClick(form->CheckChkOnTimer, Qt::LeftButton);
        QVERIFY(!form->CheckChkOnTimer->isChecked());
        QCOMPARE(form->EditMinutes->text(), QStringLiteral("0"));
        QVERIFY(!form->EditMinutes->isEnabled());
        // Whatever the edit shows.
        form->EditMinutes->setText(QStringLiteral("77"));
        QTest::keyClick(form->CheckChkOnTimer, Qt::Key_Escape); // applies
        QVERIFY(!form->isVisible());
        QCOMPARE(folder->Read(u"Main", u"CheckTime"), u"0");
        QCOMPARE(CheckTime, 0);
        QVERIFY(!timer.isActive());
    }

    // CheckTime starts at 0, so the steps alternate ticked and unticked. Clicking the box or
    // either label toggles the tick. Ticking always puts 10 in the edit and unticking puts 0, even
    // though the edit is set to 42 before each click.
    void tickPutsTenUntickPutsZero() {
        CheckTime = 0;
        Show();
        struct Step {
            QWidget* target;
            bool ticked;
            const char* text;
        } steps[] = {{form->CheckChkOnTimer, true, "10"},
                     {form->CheckChkOnTimer, false, "0"},
                     {form->ChkOnTimerLabel1, true, "10"},
                     {form->ChkOnTimerLabel2, false, "0"},
                     {form->ChkOnTimerLabel2, true, "10"}};
        for (const Step& s : steps) {
            form->EditMinutes->setText(QStringLiteral("42"));
            QTest::mouseClick(s.target, Qt::LeftButton, {}, QPoint(3, 3));
            QCOMPARE(form->CheckChkOnTimer->isChecked(), s.ticked);
            QCOMPARE(form->EditMinutes->isEnabled(), s.ticked);
            QCOMPARE(form->EditMinutes->text(), QString::fromLatin1(s.text));
        }
    }

    // Letters, signs and spaces are dropped and input stops at five characters, so "1a2-3 45678"
    // becomes "12345". Backspace still works at that limit.
    void minutesTakeDigitsOnly() {
        Show();
        form->EditMinutes->clear();
        QTest::keyClicks(form->EditMinutes, QStringLiteral("1a2-3 45678"));
        QCOMPARE(form->EditMinutes->text(), QStringLiteral("12345"));
        QTest::keyClick(form->EditMinutes, Qt::Key_Backspace);
        QCOMPARE(form->EditMinutes->text(), QStringLiteral("1234"));
    }

    // Return inside the edit applies the form, just as the Apply button does.
    void enterInMinutesApplies() {
        Show();
        form->EditMinutes->setText(QStringLiteral("15"));
        form->EditMinutes->setFocus();
        QTest::keyClick(form->EditMinutes, Qt::Key_Return);
        QVERIFY(!form->isVisible());
        QCOMPARE(CheckTime, 15);
    }

    // The size limit makes the write fail. Apply must then show one "Unable to write to " message
    // and keep the window, CheckTime, the timer and the file bytes as they were. The limit ends at
    // the closing brace, so the later reads are not restricted.
    void failedWriteKeepsTheWindowAndTheTimer() {
        timer.start(1200000);
        Show();
        // A longer value: the file must grow, which the limit forbids.
        form->EditMinutes->setText(QStringLiteral("100"));
        const std::string before = ReadFileBytes(folder->SettingsPath());
        InformRecorder dialogs;
        {
            ScopedFileSizeLimit limit(before.size());
            QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        }
        QCOMPARE(dialogs.failures.size(), 1);
        QVERIFY(dialogs.failures[0].startsWith(QStringLiteral("Unable to write to ")));
        QVERIFY(form->isVisible());
        QCOMPARE(CheckTime, 20);
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 1200000);
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
    }

    // The task bar button exists only while the window is shown; Apply hides the window and
    // removes the button.
    void taskBarButtonWhileShown() {
        QVERIFY(!form->HasTaskBarButton());
        Show();
        QVERIFY(form->HasTaskBarButton());
        QTest::mouseClick(form->CloseBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!form->HasTaskBarButton());
    }

    // Mail accounts (type 0) come before feeds (type 1), and each group is sorted by caption under
    // the given locale, ignoring case ("Alpha" before "beta"). Each expected entry holds the
    // caption, the type, the table index and the account number. Mail captions are " name <addr>"
    // and feed captions " name", each with a leading space. "Alpha" and "ALPHA" tie on text and
    // keep the order of their indexes, 2 before 4.
    void listOrder() {
        TAcnts table = {
            Account(0, u"beta", u"b@example.org", 1),  Account(1, u"Aaa feed", u"", 2),
            Account(0, u"Alpha", u"a@example.org", 3), Account(1, u"zulu", u"", 4),
            Account(0, u"ALPHA", u"a@example.org", 5), Account(1, u"Beta feed", u"", 6),
        };
        std::vector<TAccountListItem> items = AccountListItems(table, QLocale(QLocale::English));
        std::vector<TAccountListItem> expected = {
            {QStringLiteral(" Alpha <a@example.org>"), 0, 2, 3},
            {QStringLiteral(" ALPHA <a@example.org>"), 0, 4, 5},
            {QStringLiteral(" beta <b@example.org>"), 0, 0, 1},
            {QStringLiteral(" Aaa feed"), 1, 1, 2},
            {QStringLiteral(" Beta feed"), 1, 5, 6},
            {QStringLiteral(" zulu"), 1, 3, 4},
        };
        QCOMPARE(items, expected);
    }

    void sameTextKeepsTheOrderOfThePositionTexts() {
        // Eleven accounts of one name: position 10 sorts between 1 and 2.
        TAcnts table(11, Account(0, u"same", u"s@example.org", 0));
        // Numbers 1 to 11 keep the rows distinct, while their name and address stay equal.
        for (int i = 0; i < 11; ++i)
            table[static_cast<size_t>(i)].AcntNo = i + 1;
        QList<int> positions;
        for (const TAccountListItem& item : AccountListItems(table, QLocale(QLocale::English)))
            positions.append(item.Position);
        QCOMPARE(positions, QList<int>({0, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9}));
    }

    // Selecting row 1 switches the stacked widget to the Accounts page. The list fills in
    // mail-first order and starts with nothing selected.
    void accountsPageFillsTheList() {
        Prepare(TwoMailOneFeed);
        Show();
        form->SettingsList->setCurrentRow(1);
        QCOMPARE(form->SettingsWindow->currentWidget(), form->AccountsPage);
        QCOMPARE(Captions(form->AccountsWindow),
                 QStringList({" Alpha <a@example.org>", " beta <b@example.org>", " Aaa feed"}));
        QVERIFY(form->AccountsWindow->selectedItems().isEmpty());
        QCOMPARE(form->AddAcntBtn->Caption(), QStringLiteral("Add"));
        QCOMPARE(form->EditAcntBtn->Caption(), QStringLiteral("Edit"));
        QCOMPARE(form->DelAcntBtn->Caption(), QStringLiteral("Remove"));
    }

    // Both editors are replaced by recorders that return `saved`. Three ways open the selected
    // account: the Edit button, Return in the list, and a double-click on the viewport (after a
    // click makes the row current). Each calls the editor matching the account's type with that
    // account's record. After an editor returns true, the list is refilled, and that clears the
    // selection.
    void editOpensTheEditorOfTheKind() {
        Prepare(TwoMailOneFeed);
        QList<int32_t> mail, feeds;
        bool saved = false;
        form->EditMailAccount = [&](const TAcnt& a) {
            mail.append(a.AcntNo);
            return saved;
        };
        form->EditRSSAccount = [&](const TAcnt& a) {
            feeds.append(a.AcntNo);
            return saved;
        };
        Show();
        form->SettingsList->setCurrentRow(1);
        QListWidget* list = form->AccountsWindow;
        // Nothing selected: nothing happens.
        QTest::mouseClick(form->EditAcntBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(mail.isEmpty() && feeds.isEmpty());
        list->setCurrentRow(1); // beta, account 1
        QTest::mouseClick(form->EditAcntBtn, Qt::LeftButton, {}, QPoint(5, 5));
        list->setFocus();
        list->setCurrentRow(2); // the feed, account 2
        QTest::keyClick(list, Qt::Key_Return);
        saved = true;
        // Alpha, account 3
        const QPoint alpha = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, alpha);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, alpha);
        QCOMPARE(mail, QList<int32_t>({1, 3}));
        QCOMPARE(feeds, QList<int32_t>({2}));
        // A save refills the list: no selection left.
        QVERIFY(list->selectedItems().isEmpty());
    }

    // The wizard hook adds a feed through AddRSSAccount. After the Add button, the list is
    // refilled from the table, placing "New feed" after "Aaa feed" by name.
    void addRunsTheWizardAndRefills() {
        Prepare(TwoMailOneFeed);
        int runs = 0;
        form->RunAddAccountWizard = [&]() {
            ++runs;
            TAcnt feed;
            feed.AcntName = u"New feed";
            feed.URL = u"http://example.org/rss";
            AddRSSAccount(feed);
        };
        Show();
        form->SettingsList->setCurrentRow(1);
        QTest::mouseClick(form->AddAcntBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runs, 1);
        QCOMPARE(Captions(form->AccountsWindow),
                 QStringList({" Alpha <a@example.org>", " beta <b@example.org>", " Aaa feed",
                              " New feed"}));
    }

    // Side files for account 1 are written first. Delete with nothing selected asks nothing. With
    // beta selected, message 8 is asked, and the default No answer changes neither the file, the
    // table, the list nor the side files. A Yes through the Delete key removes the account, its
    // [Accounts] key and both side files, then refills the list.
    void deleteAsksMessage8() {
        Prepare(TwoMailOneFeed);
        WriteFileBytes(folder->dir / "UserData" / "signature1.dat", "\xFF\xFE");
        WriteFileBytes(folder->dir / "UserData" / "UIDs1.dat", "a\r\n");
        Show();
        form->SettingsList->setCurrentRow(1);
        QListWidget* list = form->AccountsWindow;
        const std::string before = ReadFileBytes(folder->SettingsPath());
        // A copy taken before the No answer, used to prove the table is unchanged afterwards.
        const TAcnts table = AccountTable;

        InformRecorder dialogs;
        QTest::keyClick(list, Qt::Key_Delete); // nothing selected: no question
        QVERIFY(dialogs.questions.isEmpty());
        list->setCurrentRow(1); // beta, account 1
        QTest::mouseClick(form->DelAcntBtn, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(dialogs.questions, QStringList({MessageCaption(8)}));
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
        QVERIFY(AccountTable == table);
        QCOMPARE(list->count(), 3);
        QVERIFY(std::filesystem::exists(folder->dir / "UserData" / "signature1.dat"));

        dialogs.answerYes = true;
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(dialogs.questions.size(), 2);
        QCOMPARE(AccountTable.size(), size_t(2));
        QCOMPARE(Captions(list), QStringList({" Alpha <a@example.org>", " Aaa feed"}));
        QCOMPARE(folder->Read(u"Accounts", u"1"), u"<missing>");
        QVERIFY(!std::filesystem::exists(folder->dir / "UserData" / "signature1.dat"));
        QVERIFY(!std::filesystem::exists(folder->dir / "UserData" / "UIDs1.dat"));
        // The tray's submenu follows the table.
        QCOMPARE(folder->menu.captions,
                 std::vector<std::u16string>({u"Aaa feed", u"Alpha <a@example.org>"}));
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test, with each _data slot
// feeding rows to the slot of the same name.
QTEST_MAIN(SettingsFormTest)
#include "SettingsFormTest.moc"
