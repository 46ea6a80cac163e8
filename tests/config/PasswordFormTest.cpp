/*
 * Drives the password prompt TPasswordForm against a settings.ini with four accounts, rewritten
 * and reloaded into AccountTable before every slot. Each test goes through AskAndAnswer, which
 * queues its actions to run once the prompt is visible and then stays inside AskPassword until the
 * prompt closes; any prompt the actions leave open is rejected. Afterwards the test compares
 * AccountTable and settings.ini with what the answer should have changed, and it reads the
 * password keys back through ReadStoredPassword. One form, the language file and the dialogs are
 * created once and shared by all slots, so several checks make sure nothing from the previous
 * request shows.
 */
#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "core/MemIniFileW.h"
#include "core/StoredPassword.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/CaptionLabel.h"
#include "ui/Dialogs.h"
#include "ui/InformationForm.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include "core/IniTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

#include <functional>
#include <map>

namespace {

using TSection = std::map<std::u16string, std::u16string>;
using TSnapshot = std::map<std::u16string, TSection>;

// These two keys are the only ones whose file value is not the clear text, so they are decoded
// before comparing.
bool IsPasswordKey(const std::u16string& key) {
    return key == u"POPPass" || key == u"SMTPPass";
}

// Every value of settings.ini, the password keys read as the program reads
// them (so that the protected form, different at every write, compares).
TSnapshot ReadSettings() {
    // Kept as nested maps, so comparing two snapshots ignores the order of sections and keys in
    // the file.
    TMemIniFileW ini(SettingsFileName());
    TSnapshot snapshot;
    std::vector<std::u16string> sections;
    ini.ReadSections(sections);
    for (const std::u16string& section : sections) {
        std::vector<std::u16string> keys;
        ini.ReadSection(section, keys);
        for (const std::u16string& key : keys) {
            std::u16string value = ini.ReadString(section, key, u"");
            snapshot[section][key] = IsPasswordKey(key) ? ReadStoredPassword(value) : value;
        }
    }
    return snapshot;
}

// The raw (stored) value of a key.
std::u16string RawValue(const std::u16string& section, const std::u16string& key) {
    // Used to confirm that the bytes in the file differ from the typed password, which the decoded
    // snapshot cannot show.
    TMemIniFileW ini(SettingsFileName());
    return ini.ReadString(section, key, u"");
}

// Account 4's name, long enough that the title built from it overflows the caption strip.
const char16_t* const LongName = u"Faculty of Natural Sciences, staff mailbox";

// Four accounts: 1 without passwords or SMTP user, 2 with a stored incoming
// password and an SMTP user, 3 an IMAP account without passwords, 4 with a
// title longer than the title strip.
void WriteSettings() {
    // Deleting the file first means nothing written by a previous test survives into this one.
    std::filesystem::remove(std::filesystem::path(U8(SettingsFileName())));
    EnsureUserDataDir();
    TIniFileW ini(SettingsFileName());
    ini.WriteString(u"Main", u"CheckTime", u"0");
    ini.WriteString(u"Accounts", u"1", u"Home <anna@example.org>");
    ini.WriteString(u"Accounts", u"2", u"Work <bob@work.example>");
    ini.WriteString(u"Accounts", u"3", u"Uni <carol@uni.example>");
    // Account 4's list value is "x", yet titleLongerThanTheStrip expects its name and address. The
    // prompt's title is therefore built from AcntName and Addr, not from this list.
    ini.WriteString(u"Accounts", u"4", u"x");
    struct Acnt {
        const char16_t* n;
        const char16_t* name;
        const char16_t* addr;
        const char16_t* protocol;
        const char16_t* user;
        const char16_t* popPass;
        const char16_t* smtpUser;
        bool smtpAuth;
    } accounts[] = {
        {u"1", u"Home", u"anna@example.org", u"POP3", u"anna", u"", u"", false},
        {u"2", u"Work", u"bob@work.example", u"POP3", u"bob", u"stored-pop", u"bob.smtp", true},
        {u"3", u"Uni", u"carol@uni.example", u"IMAP", u"carol", u"", u"", false},
        {u"4", LongName, u"dora.longaddress@mail.faculty.university.example", u"POP3", u"dora", u"",
         u"", false},
    };
    for (const Acnt& a : accounts) {
        std::u16string s = std::u16string(u"Acnt") + a.n;
        ini.WriteInteger(s, u"AcntType", 0);
        ini.WriteString(s, u"AcntName", a.name);
        ini.WriteString(s, u"Addr", a.addr);
        ini.WriteString(s, u"Protocol", a.protocol);
        ini.WriteString(s, u"POPServer", u"mail.example.org");
        ini.WriteString(s, u"POPUser", a.user);
        // Only account 2 stores an incoming password, which is why kindTexts expects CheckUse
        // disabled for an 'S' request on it.
        ini.WriteString(s, u"POPPass", StoredPasswordForm(a.popPass));
        ini.WriteString(s, u"SMTPServer", u"smtp.example.org");
        ini.WriteBool(s, u"SMTPAuth", a.smtpAuth);
        ini.WriteString(s, u"SMTPUser", a.smtpUser);
        ini.WriteString(s, u"SMTPPass", u"");
    }
}

// How a row confirms the prompt.
enum class Confirm { OKButton, EnterInEditPass, EnterInCheckRemember, EnterInCheckUse };

// One scenario for answerReachesTableAndFile: which prompt to open, what to click, how to confirm,
// and the expected changes to the entry and to the file.
struct AnswerRow {
    const char* name;
    // An index into AccountTable, not an account number: 0 is Acnt1 and 1 is Acnt2.
    int position;
    char kind;
    bool clickUseLabel;      // toggles (or, when disabled, tries to toggle) CheckUse
    bool clickRememberLabel; // ticks CheckRemember
    Confirm confirm;
    // What the entry and the account's section of the file hold afterwards
    // (only the fields and keys that change).
    std::function<void(TAcnt&)> entryAfter;
    // An empty map means the file must stay byte for byte as it was, because nothing was
    // remembered.
    TSection keysAfter;
};

// The non-ASCII character checks that the text survives storage and reload unchanged.
const char16_t* const Typed = u"s3cret \u00e9";

// Rows in brief: 'I' on account 3 with the label clicked turns CheckUse off, so only POPPass
// changes. 'S' on account 2 has CheckUse disabled, so the label click leaves it off and only
// SMTPPass is set.
const AnswerRow AnswerRows[] = {
    {"P, both boxes, no SMTP user",
     0,
     'P',
     false,
     true,
     Confirm::OKButton,
     [](TAcnt& a) {
         // Account 1 has no SMTP user, so using the password for sending also turns on SMTPAuth
         // and copies POPUser "anna" into SMTPUser.
         a.POPPass = Typed;
         a.SMTPAuth = true;
         a.SMTPUser = u"anna";
         a.SMTPPass = Typed;
     },
     {{u"POPPass", Typed}, {u"SMTPAuth", u"1"}, {u"SMTPUser", u"anna"}, {u"SMTPPass", Typed}}},
    {"P, use for SMTP, not remembered",
     0,
     'P',
     false,
     false,
     Confirm::EnterInEditPass,
     [](TAcnt& a) {
         // The table changes as in the first row, but without Remember ticked nothing may reach
         // the file.
         a.POPPass = Typed;
         a.SMTPAuth = true;
         a.SMTPUser = u"anna";
         a.SMTPPass = Typed;
     },
     {}},
    {"P, use for SMTP keeps an SMTP user",
     1,
     'P',
     false,
     true,
     Confirm::EnterInCheckUse,
     [](TAcnt& a) {
         // Account 2 already has SMTPAuth and SMTPUser bob.smtp, so only the two passwords change.
         a.POPPass = Typed;
         a.SMTPPass = Typed;
     },
     {{u"POPPass", Typed}, {u"SMTPPass", Typed}}},
    {"I, remembered, not for SMTP",
     2,
     'I',
     true,
     true,
     Confirm::EnterInCheckRemember,
     [](TAcnt& a) { a.POPPass = Typed; },
     {{u"POPPass", Typed}}},
    {"S, incoming password stored: box disabled",
     1,
     'S',
     true,
     true,
     Confirm::OKButton,
     [](TAcnt& a) { a.SMTPPass = Typed; },
     {{u"SMTPPass", Typed}}},
    {"S, use for receiving, remembered",
     0,
     'S',
     false,
     true,
     Confirm::EnterInEditPass,
     [](TAcnt& a) {
         // For 'S' on account 1, CheckUse starts checked and enabled because no incoming password
         // is stored. Left that way, it fills POPPass too.
         a.SMTPPass = Typed;
         a.POPPass = Typed;
     },
     {{u"SMTPPass", Typed}, {u"POPPass", Typed}}},
};

// Each row is one way of closing the prompt without confirming.
struct CancelRow {
    const char* name;
    std::function<void(TPasswordForm&)> cancel;
};

const CancelRow CancelRows[] = {
    {"Cancel button", [](TPasswordForm& f) { QTest::mouseClick(f.CancelBtn, Qt::LeftButton); }},
    {"Escape in EditPass", [](TPasswordForm& f) { QTest::keyClick(f.EditPass, Qt::Key_Escape); }},
    {"Escape in CheckRemember",
     [](TPasswordForm& f) { QTest::keyClick(f.CheckRemember, Qt::Key_Escape); }},
    {"Escape in CheckUse", [](TPasswordForm& f) { QTest::keyClick(f.CheckUse, Qt::Key_Escape); }},
    {"closed", [](TPasswordForm& f) { f.close(); }},
};

// Asks through the form and runs `answer` once the prompt is on screen. A
// prompt the answer leaves open is cancelled, so a failing check never hangs.
bool AskAndAnswer(TPasswordForm& form, int position, char kind,
                  const std::function<void()>& answer) {
    // A zero-delay timer fires inside the event loop that AskPassword runs, so the actions see the
    // open prompt. If it never becomes visible within 5 s the actions are skipped, which callers
    // detect through their seen flag. The final reject makes AskPassword return even after a
    // failed check has left the lambda early.
    QTimer::singleShot(0, &form, [&form, &answer] {
        if (QTest::qWaitFor([&form] { return form.isVisible(); }, 5000))
            answer();
        if (form.isVisible())
            form.reject();
    });
    // AskPassword returns true when the prompt was confirmed and false when it was cancelled or
    // could not be shown.
    return form.AskPassword(position, kind);
}

} // namespace

class PasswordFormTest : public QObject {
    Q_OBJECT
    TempDir dir;
    std::unique_ptr<ScopedCodePage> codePage;
    std::unique_ptr<TPasswordForm> form;

private slots:
    void initTestCase() {
        // The code page is set before any file is read and is reset last in cleanupTestCase.
        codePage = std::make_unique<ScopedCodePage>("windows-1252");
        std::filesystem::create_directories(dir / "Data");
        // A UTF-8 BOM and CRLF lines. The [Password] and [Dialogs] texts are exactly the strings
        // the slots compare.
        WriteFileBytes(dir / "Data" / "language.ini",
                       "\xEF\xBB\xBF[Buttons]\r\nOK=OK\r\nCancel=Cancel\r\n"
                       "[Password]\r\nPOP=Password of the POP3 server, please.\r\n"
                       "IMAP=Password of the IMAP server, please.\r\n"
                       "SMTP=Password of the SMTP server, please.\r\nRemember=Keep it\r\n"
                       "Use4SMTP=Also for sending\r\nUse4POP=Also for receiving\r\n"
                       "[Dialogs]\r\n1Capt=No password\r\n1Txt=Type a password first.\r\n");
        // Paths come first, so DataDir here and SettingsFileName later point inside dir.
        InitAppPathsFor(dir.wide());
        OpenLanguageFile(DataDir + u"/language.ini");
        CreateDialogs();
        form = std::make_unique<TPasswordForm>();
    }
    void cleanupTestCase() {
        // Teardown runs in reverse order of setup, with the form gone before the dialogs and
        // language file it used.
        form.reset();
        DestroyDialogs();
        CloseLanguageFile();
        AccountTable.clear();
        codePage.reset();
    }
    // A fresh file and table before every slot keep one test's saved passwords out of the next.
    void init() {
        FailOnUnexpectedWarnings();
        WriteSettings();
        LoadAccounts();
    }

    void windowAndStaticTexts() {
        QCOMPARE(form->size(), QSize(296, 192));
        QCOMPARE(form->OKBtn->Caption(), QStringLiteral("OK"));
        QCOMPARE(form->CancelBtn->Caption(), QStringLiteral("Cancel"));
        QCOMPARE(form->RememberLabel->text(), QStringLiteral("Keep it"));
        QCOMPARE(form->EditPass->echoMode(), QLineEdit::Password);
        form->EditPass->setText(QStringLiteral("abc"));
        // The echo shows one U+25CF per typed character, three here for "abc".
        QCOMPARE(form->EditPass->displayText(), QString(3, QChar(0x25CF)));
        form->EditPass->clear();
    }

    // useEnabled is false only for 'S' on account 2, the account that stores an incoming password;
    // it also gives the expected checked state.
    void kindTexts_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<char>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("useLabel");
        QTest::addColumn<bool>("useEnabled");
        QTest::newRow("P") << 0 << 'P' << QStringLiteral("Home <anna@example.org>")
                           << QStringLiteral("Password of the POP3 server, please.")
                           << QStringLiteral("Also for sending") << true;
        QTest::newRow("I") << 2 << 'I' << QStringLiteral("Uni <carol@uni.example>")
                           << QStringLiteral("Password of the IMAP server, please.")
                           << QStringLiteral("Also for sending") << true;
        QTest::newRow("S, no incoming password")
            << 0 << 'S' << QStringLiteral("Home <anna@example.org>")
            << QStringLiteral("Password of the SMTP server, please.")
            << QStringLiteral("Also for receiving") << true;
        QTest::newRow("S, incoming password stored")
            << 1 << 'S' << QStringLiteral("Work <bob@work.example>")
            << QStringLiteral("Password of the SMTP server, please.")
            << QStringLiteral("Also for receiving") << false;
    }
    void kindTexts() {
        QFETCH(int, position);
        QFETCH(char, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, useLabel);
        QFETCH(bool, useEnabled);
        // What the previous request left behind must not show.
        form->CheckRemember->setChecked(true);
        form->CheckUse->setChecked(!useEnabled);
        bool seen = false;
        const TAcnts before = AccountTable;
        bool ok = AskAndAnswer(*form, position, kind, [&] {
            seen = true;
            QCOMPARE(form->windowTitle(), title);
            // The strip holds the title after six leading spaces.
            QCOMPARE(form->Capt()->text(), QStringLiteral("      ") + title);
            QCOMPARE(form->TxtLabel->text(), text);
            QCOMPARE(form->UseLabel->text(), useLabel);
            QCOMPARE(form->CheckUse->isEnabled(), useEnabled);
            QCOMPARE(form->CheckUse->isChecked(), useEnabled);
            QVERIFY(!form->CheckRemember->isChecked());
            QVERIFY(form->EditPass->text().isEmpty());
            // QTRY_COMPARE waits, since focus may arrive only after the window is shown.
            QTRY_COMPARE(QApplication::focusWidget(), form->EditPass);
            QCOMPARE(form->pos(), ThirdDown(WorkArea(), form->size()));
            // Cancelling makes the request return false and must leave the table as it was.
            QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
        });
        // seen proves the checks inside the lambda actually ran and were not skipped by the
        // visibility timeout.
        QVERIFY(seen);
        QVERIFY(!ok);
        QCOMPARE(AccountTable, before);
    }

    // The long title is cut with a trailing U+2026 so that it fits the strip's width minus
    // CaptRightMargin, and the full title goes into the tooltip.
    void titleLongerThanTheStrip() {
        const QString title = QString::fromStdU16String(
            std::u16string(LongName) + u" <dora.longaddress@mail.faculty.university.example>");
        bool seen = false;
        AskAndAnswer(*form, 3, 'P', [&] {
            seen = true;
            QCOMPARE(form->windowTitle(), title);
            const QString strip = form->Capt()->text();
            QVERIFY(strip.startsWith(QStringLiteral("      Faculty of")));
            QVERIFY(strip.endsWith(QChar(0x2026)));
            QVERIFY(form->Capt()->fontMetrics().horizontalAdvance(strip) <=
                    form->Capt()->width() - TPasswordForm::CaptRightMargin);
            QCOMPARE(form->Capt()->toolTip(), title);
        });
        QVERIFY(seen);
        // A title that fits is shown whole, without a tip.
        AskAndAnswer(*form, 0, 'P', [&] {
            QCOMPARE(form->Capt()->text(), QStringLiteral("      Home <anna@example.org>"));
            QVERIFY(form->Capt()->toolTip().isEmpty());
        });
    }

    void answerReachesTableAndFile_data() {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < std::size(AnswerRows); ++i)
            QTest::newRow(AnswerRows[i].name) << static_cast<int>(i);
    }
    void answerReachesTableAndFile() {
        QFETCH(int, row);
        const AnswerRow& r = AnswerRows[row];
        const std::string bytesBefore = ReadFileBytes(dir / "UserData" / "settings.ini");
        const TSnapshot fileBefore = ReadSettings();
        TAcnts expectedTable = AccountTable;
        // The expected table is the current one with the row's changes applied at its position.
        r.entryAfter(expectedTable[static_cast<size_t>(r.position)]);

        bool ok = AskAndAnswer(*form, r.position, r.kind, [&] {
            // Recorded first, so the toggle check holds whatever the prompt's initial state is.
            const bool useBefore = form->CheckUse->isChecked();
            TypeText(form->EditPass, QString::fromStdU16String(Typed));
            if (r.clickUseLabel) {
                QTest::mouseClick(form->UseLabel, Qt::LeftButton);
                QCOMPARE(form->CheckUse->isChecked(),
                         form->CheckUse->isEnabled() ? !useBefore : useBefore);
            }
            if (r.clickRememberLabel) {
                QTest::mouseClick(form->RememberLabel, Qt::LeftButton);
                QVERIFY(form->CheckRemember->isChecked());
            }
            switch (r.confirm) {
            case Confirm::OKButton:
                QTest::mouseClick(form->OKBtn, Qt::LeftButton);
                break;
            case Confirm::EnterInEditPass:
                QTest::keyClick(form->EditPass, Qt::Key_Return);
                break;
            case Confirm::EnterInCheckRemember:
                QTest::keyClick(form->CheckRemember, Qt::Key_Enter);
                break;
            case Confirm::EnterInCheckUse:
                QTest::keyClick(form->CheckUse, Qt::Key_Return);
                break;
            }
        });
        QVERIFY(ok);
        QCOMPARE(AccountTable, expectedTable);
        QVERIFY(form->EditPass->text().isEmpty());

        // The section comes from the entry's AcntNo, so position 1 maps to Acnt2.
        const std::u16string section =
            u"Acnt" + Utf8ToWide(std::to_string(AccountTable[r.position].AcntNo));
        if (r.keysAfter.empty()) {
            QCOMPARE(ReadFileBytes(dir / "UserData" / "settings.ini"), bytesBefore);
            return;
        }
        TSnapshot expectedFile = fileBefore;
        for (const auto& [key, value] : r.keysAfter) {
            expectedFile[section][key] = value;
            if (IsPasswordKey(key))
                QVERIFY(RawValue(section, key) != value); // never in clear text
        }
        QVERIFY(ReadSettings() == expectedFile);
        // What was remembered survives a reload; the rest is gone with it.
        LoadAccounts();
        const TAcnt& reloaded = AccountTable[static_cast<size_t>(r.position)];
        const TAcnt& typed = expectedTable[static_cast<size_t>(r.position)];
        QCOMPARE(reloaded.POPPass, r.keysAfter.count(u"POPPass")
                                       ? typed.POPPass
                                       : fileBefore.at(section).at(u"POPPass"));
        QCOMPARE(reloaded.SMTPPass, r.keysAfter.count(u"SMTPPass") ? typed.SMTPPass : u"");
        QCOMPARE(reloaded.SMTPUser, typed.SMTPUser);
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < std::size(CancelRows); ++i)
            QTest::newRow(CancelRows[i].name) << static_cast<int>(i);
    }
    // Typing and ticking Remember before cancelling make sure that any save would show in the
    // table or the file.
    void cancelChangesNothing() {
        QFETCH(int, row);
        const std::string bytesBefore = ReadFileBytes(dir / "UserData" / "settings.ini");
        const TAcnts before = AccountTable;
        bool ok = AskAndAnswer(*form, 0, 'P', [&] {
            QTest::keyClicks(form->EditPass, QStringLiteral("typed"));
            QTest::mouseClick(form->RememberLabel, Qt::LeftButton);
            CancelRows[row].cancel(*form);
        });
        QVERIFY(!ok);
        QCOMPARE(AccountTable, before);
        QCOMPARE(ReadFileBytes(dir / "UserData" / "settings.ini"), bytesBefore);
        // The typed text is cleared, so the next prompt does not show it.
        QVERIFY(form->EditPass->text().isEmpty());
    }

    void emptyPasswordIsRefused_data() {
        QTest::addColumn<int>("trigger");
        QTest::newRow("OK button") << 0;
        QTest::newRow("Enter in EditPass") << 1;
        QTest::newRow("Enter in CheckRemember") << 2;
    }
    // The inner timer is queued before the confirm. It fires inside the loop of the information
    // box opened by that confirm, checks the box and accepts it, so informed is already 1 when the
    // click returns.
    void emptyPasswordIsRefused() {
        QFETCH(int, trigger);
        int informed = 0;
        bool ok = AskAndAnswer(*form, 0, 'P', [&] {
            QTimer::singleShot(0, form.get(), [&] {
                if (QTest::qWaitFor([] { return InformationForm->isVisible(); }, 5000)) {
                    ++informed;
                    // The information box title also carries the six-space prefix.
                    QCOMPARE(InformationForm->windowTitle(), QStringLiteral("      No password"));
                    QCOMPARE(InformationForm->Txt->text(),
                             QStringLiteral("Type a password first."));
                    QCOMPARE(InformationForm->CenterOn, form.get());
                }
                // The box is accepted even if the wait timed out, so the click can return.
                InformationForm->accept();
            });
            if (trigger == 0)
                QTest::mouseClick(form->OKBtn, Qt::LeftButton);
            else if (trigger == 1)
                QTest::keyClick(form->EditPass, Qt::Key_Return);
            else
                QTest::keyClick(form->CheckRemember, Qt::Key_Return);
            QCOMPARE(informed, 1);
            // Refusing leaves the prompt open with focus back in EditPass, where "pw" then
            // confirms normally.
            QVERIFY(form->isVisible());
            QCOMPARE(form->focusWidget(), form->EditPass);
            QTest::keyClicks(form->EditPass, QStringLiteral("pw"));
            QTest::keyClick(form->EditPass, Qt::Key_Return);
        });
        QVERIFY(ok);
        QCOMPARE(AccountTable[0].POPPass, u"pw");
    }

    void failedWriteIsShownAndThePasswordServes() {
        const auto settings = dir / "UserData" / "settings.ini";
        const std::string bytesBefore = ReadFileBytes(settings);
        QString shown;
        bool ok = false;
        {
            // Any write that makes the file larger fails, as on a full disk.
            ScopedFileSizeLimit limit(bytesBefore.size());
            ok = AskAndAnswer(*form, 0, 'P', [&] {
                QTest::keyClicks(form->EditPass, QStringLiteral("kept in memory"));
                QTest::mouseClick(form->RememberLabel, Qt::LeftButton);
                QTimer::singleShot(0, form.get(), [&] {
                    QMessageBox* box = nullptr;
                    if (QTest::qWaitFor(
                            [&] {
                                // The message box is modal, so it is found by polling
                                // activeModalWidget.
                                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                                return box != nullptr;
                            },
                            5000)) {
                        shown = box->text();
                        box->accept();
                    }
                });
                QTest::mouseClick(form->OKBtn, Qt::LeftButton);
            });
        }
        QVERIFY(ok);
        QCOMPARE(shown, QStringLiteral("Unable to write to ") +
                            QString::fromStdU16String(SettingsFileName()));
        // The write failed, but the typed password still reaches the table for this session, and
        // the file is left unchanged.
        QCOMPARE(AccountTable[0].POPPass, u"kept in memory");
        QCOMPARE(ReadFileBytes(settings), bytesBefore);
    }

    void requestsThatCanNotBeShown_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<char>("kind");
        // Index 4 is one past the four entries, 0 to 3.
        QTest::newRow("position past the table") << 4 << 'P';
        QTest::newRow("negative position") << -1 << 'P';
        QTest::newRow("unknown kind") << 0 << 'X';
    }
    void requestsThatCanNotBeShown() {
        QFETCH(int, position);
        QFETCH(char, kind);
        // These requests return false at once without showing the prompt.
        QVERIFY(!form->AskPassword(position, kind));
        QVERIFY(!form->isVisible());
    }

    void secondRequestWhileOpenIsRefused() {
        bool inner = true;
        bool ok = AskAndAnswer(*form, 0, 'P', [&] {
            // A second request while the prompt is open returns false and leaves account 1's
            // prompt, title included, as it was.
            inner = form->AskPassword(1, 'S');
            QVERIFY(form->isVisible());
            QCOMPARE(form->windowTitle(), QStringLiteral("Home <anna@example.org>"));
            QTest::keyClicks(form->EditPass, QStringLiteral("outer"));
            QTest::keyClick(form->EditPass, Qt::Key_Return);
        });
        QVERIFY(!inner);
        QVERIFY(ok);
        QCOMPARE(AccountTable[0].POPPass, u"outer");
        // Account 2's SMTP password stays empty because the refused request saved nothing.
        QVERIFY(AccountTable[1].SMTPPass.empty());
    }

    void tableReloadedWhileOpen() {
        // Account 1 removed while the prompt is open: the password goes to
        // the account it was asked for, now at another position.
        bool ok = AskAndAnswer(*form, 1, 'S', [&] {
            RemoveAccount(1);
            QTest::keyClicks(form->EditPass, QStringLiteral("for work"));
            QTest::keyClick(form->EditPass, Qt::Key_Return);
        });
        QVERIFY(ok);
        // Account 2, asked for at position 1, now sits at position 0 and gets the password; the
        // entry now at position 1 gets nothing.
        QCOMPARE(AccountTable[0].AcntNo, 2);
        QCOMPARE(AccountTable[0].SMTPPass, u"for work");
        QVERIFY(AccountTable[1].SMTPPass.empty());
    }
};

// QTEST_MAIN provides main(); the .moc include is needed for the Q_OBJECT class defined in this
// file.
QTEST_MAIN(PasswordFormTest)
#include "PasswordFormTest.moc"
