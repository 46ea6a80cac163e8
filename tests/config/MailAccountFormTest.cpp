/*
 * Tests the mail account editor: the ordered input checks, port text parsing, and what the form
 * shows, refuses and writes when it edits the account at table position 1 (number 3). Before every
 * slot, init builds a fresh program folder from Settings and a fresh form, and cleanup drops both.
 * Edit queues a zero-delay action that runs inside the editor's modal loop. That action fills
 * fields, clicks or presses keys, and ends the editor with OK, Escape or reject, after which
 * EditAccount returns whether it saved. The results are then checked through folder->Read,
 * AccountTable, the signature file and recorded dialogs.
 */
#include "config/MailAccountForm.h"
#include "config/AccountSectionWrite.h"
#include "config/SettingsWindowRef.h"
#include "core/AccountKeys.h"
#include "core/IniFileW.h"
#include "core/PasswordCode.h"
#include "core/SignatureFile.h"
#include "core/StoredPassword.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include "ConfigTestSupport.h"
#include "support/QtTestSupport.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStyle>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A feed at position 0 (number 1) and the mail account at position 1
// (number 3).
const char* const Settings =
    "[Main]\r\nLastAcnt=3\r\n[Accounts]\r\n1=x\r\n3=Home <ann@example.org>\r\n"
    "[Acnt1]\r\nAcntType=1\r\nAcntName=Feed\r\nURL=http://example.org/rss\r\n"
    "[Acnt3]\r\nAcntType=0\r\nAcntName=Home\r\nFullName=Ann Smith\r\nAddr=ann@example.org\r\n"
    "Protocol=POP3\r\nPOPServer=pop.example.org\r\nPOPPort=110\r\nPOPUser=ann\r\n"
    "SMTPServer=smtp.example.org\r\nSMTPPort=25\r\nSMTPAuth=1\r\nSMTPUser=ann.smtp\r\n";

using Page = TMailAccountPage;
using Field = TMailAccountField;

// Input every check accepts.
TMailAccountInput ValidInput() {
    // ReplyTo, AutoCC, AutoBCC and both passwords stay empty; optionalFieldsMayBeEmpty shows that
    // empty values in these fields pass every check.
    TMailAccountInput in;
    in.AcntName = QStringLiteral("Work");
    in.FullName = QStringLiteral("Ann Smith");
    in.Addr = QStringLiteral("ann@example.org");
    in.Protocol = QStringLiteral("POP3");
    in.POPServer = QStringLiteral("pop.example.org");
    in.POPPort = QStringLiteral("110");
    in.POPUser = QStringLiteral("ann");
    in.SMTPServer = QStringLiteral("smtp.example.org");
    in.SMTPPort = QStringLiteral("25");
    return in;
}

// The twelve checks in their order: how to make each one fail, and what the
// failure must name. Case k spoils its own field and every later one, so
// only the order decides which message comes.
struct CheckCase {
    // Used as the failure message and, in okShowsTheFirstFailure, compared as a string to find
    // where spoiling starts, so each name must be unique.
    const char* name;
    // Edits the input in place so that this case's check fails, without touching any field an
    // earlier check looks at.
    std::function<void(TMailAccountInput&)> spoil;
    // Given as message number, page, field and whether the whole field text is selected; tests
    // read these as Message, Page, Field and SelectText.
    TFailedCheck expected;
};

// The vector order is the order the checks run. All user checks come before all server checks, and
// those before all port checks. So the incoming user check precedes the outgoing user check, both
// precede the server checks, and the ports come last.
std::vector<CheckCase> CheckCases() {
    return {
        {"account name",
         [](auto& in) { in.AcntName = QStringLiteral("a/b"); },
         {2, Page::Acnt, Field::AcntName, true}},
        {"full name",
         [](auto& in) { in.FullName = QStringLiteral("a:b"); },
         {2, Page::Acnt, Field::FullName, true}},
        {"address",
         [](auto& in) { in.Addr = QStringLiteral("no-at-sign"); },
         {17, Page::Acnt, Field::Addr, true}},
        {"reply-to",
         [](auto& in) { in.ReplyTo = QStringLiteral("x@"); },
         {17, Page::Acnt, Field::ReplyTo, true}},
        {"cc",
         [](auto& in) { in.AutoCC = QStringLiteral("cc.example.org"); },
         {17, Page::Acnt, Field::AutoCC, true}},
        {"bcc",
         [](auto& in) { in.AutoBCC = QStringLiteral("b c@example.org"); },
         {17, Page::Acnt, Field::AutoBCC, true}},
        {"incoming user",
         [](auto& in) { in.POPUser.clear(); },
         {20, Page::POP, Field::POPUser, false}},
        {"outgoing user",
         [](auto& in) {
             // The outgoing user is only demanded with SMTPAuth on, so this case switches it on as
             // well. optionalFieldsMayBeEmpty shows that an empty user with SMTPAuth off passes.
             in.SMTPAuth = true;
             in.SMTPUser.clear();
         },
         {20, Page::SMTP, Field::SMTPUser, false}},
        {"incoming server",
         [](auto& in) { in.POPServer.clear(); },
         {18, Page::POP, Field::POPServer, false}},
        {"outgoing server",
         [](auto& in) { in.SMTPServer.clear(); },
         {18, Page::SMTP, Field::SMTPServer, false}},
        {"incoming port",
         [](auto& in) { in.POPPort = QStringLiteral("65536"); },
         {19, Page::POP, Field::POPPort, true}},
        {"outgoing port",
         [](auto& in) { in.SMTPPort.clear(); },
         {19, Page::SMTP, Field::SMTPPort, true}},
    };
}

} // namespace

class MailAccountFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFolder> folder;
    // Rebuilt in init for each slot, so no field text or shown page carries over between tests.
    std::unique_ptr<TMailAccountForm> form;

    // Position 1 of AccountTable, which Settings makes account number 3 (section Acnt3); at()
    // throws if the table shrank below two entries.
    const TAcnt& Entry() const { return AccountTable.at(1); }
    // Account 3's signature file. Several tests demand that it is absent whenever nothing was
    // saved.
    std::filesystem::path SignaturePath() const {
        return folder->dir / "UserData" / "signature3.dat";
    }

    // EditAccount of the entry; once the editor is shown, runs the action,
    // then cancels the editor if the action left it open.
    bool Edit(const TAcnt& acnt, const std::function<void()>& action) {
        // Queued before EditAccount because that call does not return until the editor closes; the
        // timer then fires inside its modal loop. The form serves as context, so the timer is
        // dropped if the form is destroyed first.
        QTimer::singleShot(0, form.get(), [this, action]() {
            if (!form->isVisible())
                QFAIL("the editor is not shown");
            action();
            // An accepted OK or an Escape has already closed the form. If OK was refused by a
            // check or a failed write, reject ends the editor so EditAccount returns false.
            if (form->isVisible())
                form->reject();
        });
        // True only when OK saved; a reject or Escape gives false.
        return form->EditAccount(acnt);
    }
    // Clicks a point inside the button rather than its centre, so small buttons still receive the
    // click.
    void Click(TMyButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }
    // Writes every field, empty ones too, so no value loaded from the edited account survives.
    void Fill(const TMailAccountInput& in) {
        form->EditAcntName->setText(in.AcntName);
        form->EditFullName->setText(in.FullName);
        form->EditAddr->setText(in.Addr);
        form->EditOrg->setText(in.Org);
        form->EditReplyTo->setText(in.ReplyTo);
        form->EditAutoCC->setText(in.AutoCC);
        form->EditAutoBCC->setText(in.AutoBCC);
        form->EditPOPServer->setText(in.POPServer);
        form->EditPOPPort->setText(in.POPPort);
        form->CheckSSL->setChecked(in.SSL);
        form->EditPOPUser->setText(in.POPUser);
        form->EditPOPPass->setText(in.POPPass);
        form->CheckOnlyNew->setChecked(in.OnlyNew);
        form->EditSMTPServer->setText(in.SMTPServer);
        form->EditSMTPPort->setText(in.SMTPPort);
        form->CheckTLS->setChecked(in.TLS);
        form->CheckSMTPAuth->setChecked(in.SMTPAuth);
        form->EditSMTPUser->setText(in.SMTPUser);
        form->EditSMTPPass->setText(in.SMTPPass);
        form->CheckQuote->setChecked(in.Quote);
        form->EditSign->setPlainText(in.Signature);
    }

private slots:
    void initTestCase() { OpenConfigTestProgram(); }
    void cleanupTestCase() { CloseConfigTestProgram(); }
    void init() {
        // Any unexpected Qt warning during the slot fails it.
        FailOnUnexpectedWarnings();
        folder = std::make_unique<ProgramFolder>(Settings);
        form = std::make_unique<TMailAccountForm>();
    }
    // The form goes before the folder it writes to. The settings window is cleared because showing
    // sets it to a local widget that is destroyed at the end of that slot.
    void cleanup() {
        form.reset();
        folder.reset();
        SetSettingsWindow(nullptr);
    }

    // For each k, cases k through the last are spoiled together, yet the failure must be case k's.
    // This proves every later check runs after k. For example, k=6 spoils POPUser, SMTPUser, both
    // servers and both ports, and the result must still be message 20 on the POP page for POPUser.
    void checkOrder() {
        const std::vector<CheckCase> cases = CheckCases();
        // Without this line, an always-failing check could pass every comparison below.
        QVERIFY(!FirstFailedCheck(ValidInput()));
        for (size_t k = 0; k < cases.size(); ++k) {
            TMailAccountInput in = ValidInput();
            for (size_t j = k; j < cases.size(); ++j)
                cases[j].spoil(in);
            QCOMPARE(FirstFailedCheck(in), std::optional<TFailedCheck>(cases[k].expected));
            // Alone, each spoilt field fails its own check.
            TMailAccountInput alone = ValidInput();
            cases[k].spoil(alone);
            // Rules out a check firing on some other field's value by coincidence.
            QCOMPARE(FirstFailedCheck(alone), std::optional<TFailedCheck>(cases[k].expected));
        }
    }

    void optionalFieldsMayBeEmpty() {
        TMailAccountInput in = ValidInput();
        in.FullName.clear();
        in.ReplyTo.clear();
        in.AutoCC.clear();
        in.AutoBCC.clear();
        in.POPPass.clear();
        in.SMTPAuth = false;
        in.SMTPUser.clear();
        QVERIFY(!FirstFailedCheck(in));
    }

    // Decimal text from 0 to 65535 passes, leading zeros included ("00995" is 995). Empty text, a
    // sign, inner spaces, six digits, and values above 65535 ("65536", "99999") all fail.
    void portTexts() {
        struct Case {
            const char* text;
            bool valid;
        } cases[] = {{"0", true},      {"65535", true},  {"110", true},    {"00995", true},
                     {"65536", false}, {"", false},      {"99999", false}, {"-1", false},
                     {"1 2", false},   {"123456", false}};
        for (const auto& c : cases)
            QCOMPARE(IsPortText(QString::fromLatin1(c.text)), c.valid);
    }

    // Works like checkOrder, but through the real OK button and starting from the loaded account
    // instead of ValidInput, so values read from Settings must not trip an earlier check.
    void okShowsTheFirstFailure() {
        for (const CheckCase& c : CheckCases()) {
            TMailAccountInput in = TMailAccountInput::FromAccount(Entry());
            const std::vector<CheckCase> cases = CheckCases();
            bool from = false;
            for (const CheckCase& later : cases) {
                // Turns on at the case with the same name and stays on, so that case and every
                // later one are spoiled.
                from = from || std::string(later.name) == c.name;
                if (from)
                    later.spoil(in);
            }
            // Byte snapshot taken before the edit, to show that a refused OK writes nothing to the
            // settings file.
            const std::string before = ReadFileBytes(folder->SettingsPath());
            InformRecorder dialogs;
            const bool saved = Edit(Entry(), [&]() {
                Fill(in);
                Click(form->OKBtn);
                QVERIFY2(form->isVisible(), c.name);
                // Exactly one message box, whose caption is the text for the expected message
                // number.
                QCOMPARE(dialogs.captions, QStringList({MessageCaption(c.expected.Message)}));
                QCOMPARE(form->CurrentPage(), c.expected.Page);
                QLineEdit* edit = form->FieldEdit(c.expected.Field);
                QCOMPARE(form->focusWidget(), edit);
                // With SelectText, the whole field is selected on focus; without it, as for the
                // emptied user and server fields, nothing is.
                QCOMPARE(edit->selectedText(), c.expected.SelectText ? edit->text() : QString());
            });
            QVERIFY2(!saved, c.name);
            QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
            QVERIFY(!std::filesystem::exists(SignaturePath()));
        }
    }

    // Eight rows: each of the four texts once for the incoming port and once for the outgoing
    // port.
    void ports_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("accepted");
        for (bool incoming : {true, false})
            for (const auto& [text, accepted] :
                 {std::pair{"0", true}, {"65535", true}, {"65536", false}, {"", false}})
                QTest::addRow("%s '%s'", incoming ? "incoming" : "outgoing", text)
                    << QString::fromLatin1(text) << incoming << accepted;
    }
    void ports() {
        QFETCH(QString, text);
        QFETCH(bool, incoming);
        QFETCH(bool, accepted);
        InformRecorder dialogs;
        const bool saved = Edit(Entry(), [&]() {
            (incoming ? form->EditPOPPort : form->EditSMTPPort)->setText(text);
            Click(form->OKBtn);
        });
        QCOMPARE(saved, accepted);
        if (accepted) {
            QVERIFY(dialogs.captions.isEmpty());
            // Stored exactly as typed; for example "0" stays "0" and is not turned into a default
            // port.
            QCOMPARE(folder->Read(u"Acnt3", incoming ? u"POPPort" : u"SMTPPort"),
                     text.toStdU16String());
            // The table entry holds the parsed number, for example 65535 from "65535".
            QCOMPARE(incoming ? Entry().POPPort : Entry().SMTPPort, text.toInt());
        } else {
            // A rejected port shows one box with message 19, the same one the port cases in
            // CheckCases expect.
            QCOMPARE(dialogs.captions, QStringList({MessageCaption(19)}));
        }
    }

    // Non-digit key presses are dropped, and the field holds at most five characters. Typing
    // "8a0-8 01 7" gives the digits 808017, of which the first five are kept as "80801". Backspace
    // then removes the last one, leaving "8080".
    void portsTakeDigitsOnly() {
        Edit(Entry(), [&]() {
            for (QLineEdit* edit : {form->EditPOPPort, form->EditSMTPPort}) {
                edit->clear();
                QTest::keyClicks(edit, QStringLiteral("8a0-8 01 7"));
                QCOMPARE(edit->text(), QStringLiteral("80801"));
                QTest::keyClick(edit, Qt::Key_Backspace);
                QCOMPARE(edit->text(), QStringLiteral("8080"));
            }
        });
    }

    // Checked without opening the editor, so the masking must already be set when the form is
    // constructed.
    void passwordsAreMasked() {
        for (QLineEdit* edit : {form->EditPOPPass, form->EditSMTPPass}) {
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                     0x25CF);
        }
    }

    // POP3, IMAP, IMAP, POP3 on one form instance covers switching in both directions and a repeat
    // that must not toggle the labels.
    void relabelProtocol() {
        TAcnt imap = Entry();
        imap.Protocol = u"IMAP";
        struct Step {
            // Points into AccountTable through Entry(). The table stays put because these edits
            // are cancelled by reject and save nothing.
            const TAcnt* acnt;
            const char* type;
            const char* server;
            const char* port;
        } steps[] = {{&Entry(), "POP3", "POP3 server:", "POP3 port:"},
                     {&imap, "IMAP", "IMAP server:", "IMAP port:"},
                     {&imap, "IMAP", "IMAP server:", "IMAP port:"},
                     {&Entry(), "POP3", "POP3 server:", "POP3 port:"}};
        for (const Step& s : steps) {
            Edit(*s.acnt, [&]() {
                QCOMPARE(form->TypeLabel->text(), QString::fromLatin1(s.type));
                QCOMPARE(form->POPServerLabel->text(), QString::fromLatin1(s.server));
                QCOMPARE(form->POPPortLabel->text(), QString::fromLatin1(s.port));
            });
        }
    }

    // OK with no change must keep IMAP both in the file and in the table, so loading an IMAP
    // account must not reset the protocol to POP3.
    void imapAccountKeepsItsProtocol() {
        TAcnt imap = Entry();
        imap.Protocol = u"IMAP";
        QVERIFY(Edit(imap, [&]() { Click(form->OKBtn); }));
        QCOMPARE(folder->Read(u"Acnt3", u"Protocol"), u"IMAP");
        QCOMPARE(Entry().Protocol, u"IMAP");
    }

    // The push box is IMAP's alone: POP3 has no IDLE, and its section gets
    // no Push key.
    void pushBoxOnlyForImap() {
        TAcnt imap = Entry();
        imap.Protocol = u"IMAP";
        QVERIFY(Edit(imap, [&]() {
            QVERIFY(!form->CheckPush->isHidden());
            // An IMAP section without a Push key shows the box checked.
            QVERIFY(form->CheckPush->isChecked()); // on unless switched off
            QCOMPARE(form->CheckPush->text(), QStringLiteral("Announce new mail at once (IDLE)"));
            form->ShowPage(Page::POP);
            form->CheckPush->setChecked(false);
            Click(form->OKBtn);
        }));
        QCOMPARE(folder->Read(u"Acnt3", u"Push"), u"0");
        QVERIFY(!Entry().Push);
        // Reloaded from the table, so the second edit starts from the saved Push=0 and the box
        // must come up unchecked.
        imap = Entry();
        QVERIFY(Edit(imap, [&]() {
            QVERIFY(!form->CheckPush->isChecked());
            form->CheckPush->setChecked(true);
            Click(form->OKBtn);
        }));
        QCOMPARE(folder->Read(u"Acnt3", u"Push"), u"1");
        QVERIFY(Entry().Push);
        TAcnt pop = Entry();
        pop.Protocol = u"POP3";
        QVERIFY(Edit(pop, [&]() {
            QVERIFY(form->CheckPush->isHidden());
            Click(form->OKBtn);
        }));
        // Read gives "<missing>" for an absent key, so saving as POP3 removes the Push key that
        // the IMAP saves wrote.
        QCOMPARE(folder->Read(u"Acnt3", u"Push"), u"<missing>");
    }

    void showing() {
        QWidget settings;
        settings.setGeometry(101, 50, 457, 331);
        SetSettingsWindow(&settings);
        Edit(Entry(), [&]() {
            // Placed at the centre of the settings window set above, using its geometry and the
            // form's own size.
            QCOMPARE(form->pos(), CenteredOver(settings.geometry(), form->size()));
            QCOMPARE(form->CurrentPage(), Page::Acnt);
            QCOMPARE(form->windowTitle(), QStringLiteral("Mail account"));
            QCOMPARE(form->Capt()->text(), QStringLiteral("      Mail account"));
            QCOMPARE(form->AcntBtn->Caption(), QStringLiteral("Account"));
            QCOMPARE(form->EditAcntName->text(), QStringLiteral("Home"));
            QCOMPARE(form->EditPOPPort->text(), QStringLiteral("110"));
            QVERIFY(form->CheckSMTPAuth->isChecked());
            // Settings has SMTPAuth=1, so the outgoing user field starts enabled.
            QVERIFY(form->EditSMTPUser->isEnabled());
            Click(form->SMTPBtn);
            QCOMPARE(form->CurrentPage(), Page::SMTP);
            Click(form->POPBtn);
            QCOMPARE(form->CurrentPage(), Page::POP);
            Click(form->AcntBtn);
            QCOMPARE(form->CurrentPage(), Page::Acnt);
        });
    }

    void smtpLoginFollowsItsBox() {
        const bool saved = Edit(Entry(), [&]() {
            Click(form->SMTPBtn);
            form->EditSMTPPass->setText(QStringLiteral("secret"));
            // The other two boxes leave the login as the login box says.
            form->ShowPage(Page::POP);
            QTest::mouseClick(form->CheckSSL, Qt::LeftButton, {}, QPoint(5, 8));
            QVERIFY(form->EditSMTPUser->isEnabled());
            form->ShowPage(Page::SMTP);
            QTest::mouseClick(form->CheckTLS, Qt::LeftButton, {}, QPoint(5, 8));
            QVERIFY(form->EditSMTPUser->isEnabled());
            QTest::mouseClick(form->CheckSMTPAuth, Qt::LeftButton, {}, QPoint(5, 8));
            // Unchecking the login box disables both login fields but keeps their text on screen.
            // The save below still writes SMTPUser and SMTPPass empty and clears SMTPAuth in the
            // table.
            QVERIFY(!form->EditSMTPUser->isEnabled());
            QVERIFY(!form->EditSMTPPass->isEnabled());
            QCOMPARE(form->EditSMTPUser->text(), QStringLiteral("ann.smtp"));
            Click(form->OKBtn);
        });
        QVERIFY(saved);
        QCOMPARE(folder->Read(u"Acnt3", u"SMTPAuth"), u"0");
        QCOMPARE(folder->Read(u"Acnt3", u"SMTPUser"), u"");
        QCOMPARE(folder->Read(u"Acnt3", u"SMTPPass"), u"");
        QVERIFY(!Entry().SMTPAuth);
        QCOMPARE(Entry().SMTPUser, u"");
    }

    // Every field gets a non-default value, including non-ASCII text and a blank signature line,
    // so a field that is dropped or swapped shows up in one of the comparisons.
    void roundTrip() {
        TMailAccountInput typed;
        typed.AcntName = QStringLiteral("Büro");
        typed.FullName = QStringLiteral("Anna Schmidt");
        typed.Addr = QStringLiteral("anna@example.de");
        typed.Org = QStringLiteral("Schmidt & Söhne");
        typed.ReplyTo = QStringLiteral("reply@example.de");
        typed.AutoCC = QStringLiteral("cc@example.de");
        typed.AutoBCC = QStringLiteral("bcc@example.de");
        typed.Protocol = QStringLiteral("POP3");
        typed.POPServer = QStringLiteral("pop.example.de");
        typed.POPPort = QStringLiteral("995");
        typed.SSL = true;
        typed.POPUser = QStringLiteral("anna");
        typed.POPPass = QStringLiteral("pässwort 1");
        typed.OnlyNew = false;
        typed.SMTPServer = QStringLiteral("smtp.example.de");
        typed.SMTPPort = QStringLiteral("465");
        typed.TLS = true;
        typed.SMTPAuth = true;
        typed.SMTPUser = QStringLiteral("anna.out");
        typed.SMTPPass = QStringLiteral("geheim");
        typed.Quote = false;
        typed.Signature = QStringLiteral("-- \nAnna Schmidt\n\nSchmidt & Söhne");
        QVERIFY(Edit(Entry(), [&]() {
            Fill(typed);
            Click(form->OKBtn);
        }));

        // AcntNo 3 and AcntType 0 must survive renaming: the entry keeps its number even though
        // its name and address both change.
        TAcnt expected;
        expected.AcntType = 0;
        expected.AcntName = u"Büro";
        expected.FullName = u"Anna Schmidt";
        expected.Addr = u"anna@example.de";
        expected.Org = u"Schmidt & Söhne";
        expected.ReplyTo = u"reply@example.de";
        expected.AutoCC = u"cc@example.de";
        expected.AutoBCC = u"bcc@example.de";
        expected.Protocol = u"POP3";
        expected.POPServer = u"pop.example.de";
        expected.POPPort = 995;
        expected.SSL = true;
        expected.POPUser = u"anna";
        expected.POPPass = u"pässwort 1";
        expected.OnlyNew = false;
        expected.SMTPServer = u"smtp.example.de";
        expected.SMTPPort = 465;
        expected.TLS = true;
        expected.SMTPAuth = true;
        expected.SMTPUser = u"anna.out";
        expected.SMTPPass = u"geheim";
        expected.Quote = false;
        expected.AcntNo = 3;
        // Still two entries: saving replaces the account and does not add one.
        QCOMPARE(AccountTable.size(), size_t(2));
        QVERIFY(Entry() == expected); // same number, same position
        QCOMPARE(AccountTable[0].AcntName, u"Feed");

        // Passwords are never in the file in clear; without a keyring they
        // take the coded form.
        QCOMPARE(folder->Read(u"Acnt3", u"POPPass"), EncodePassword(u"pässwort 1"));
        QCOMPARE(folder->Read(u"Acnt3", u"SMTPPass"), EncodePassword(u"geheim"));
        // The Accounts list entry is rebuilt as name plus angle-bracketed address from the new
        // values.
        QCOMPARE(folder->Read(u"Accounts", u"3"), u"Büro <anna@example.de>");
        // Split at each newline, with the blank third line kept as an empty string.
        QCOMPARE(ReadSignatureLines(3), std::optional<std::vector<std::u16string>>(
                                            {u"-- ", u"Anna Schmidt", u"", u"Schmidt & Söhne"}));
        // The key order of the section is the editor's.
        TMemIniFileW ini(SettingsFileName());
        std::vector<std::u16string> keys;
        ini.ReadSection(u"Acnt3", keys);
        const std::vector<std::u16string> order = {
            u"AcntType", u"AcntName", u"FullName", u"Addr",       u"Org",      u"ReplyTo",
            u"AutoCC",   u"AutoBCC",  u"Protocol", u"POPServer",  u"POPPort",  u"SSL",
            u"POPUser",  u"POPPass",  u"OnlyNew",  u"SMTPServer", u"SMTPPort", u"TLS",
            u"SMTPAuth", u"SMTPUser", u"SMTPPass", u"Quote"};
        QVERIFY(keys == order);
        std::vector<std::u16string> accounts;
        ini.ReadSection(u"Accounts", accounts);
        // The account list keeps number 1 before number 3, its order before the save.
        QVERIFY(accounts == std::vector<std::u16string>({u"1", u"3"}));

        // Opened again, the editor shows what was typed.
        Edit(Entry(), [&]() {
            // Reading the form's input back shows the stored coded passwords are decoded when the
            // editor loads them.
            const TMailAccountInput shown = form->Input();
            QCOMPARE(shown.AcntName, typed.AcntName);
            QCOMPARE(shown.POPPass, typed.POPPass);
            QCOMPARE(shown.SMTPPass, typed.SMTPPass);
            QCOMPARE(shown.POPPort, typed.POPPort);
            QCOMPARE(shown.Signature, typed.Signature);
            QCOMPARE(shown.SSL, typed.SSL);
            QCOMPARE(shown.Quote, typed.Quote);
        });
    }

    // Case 1 keeps the server and protocol, so TLSSeen stays "1". Changing the server (case 2) or
    // only the protocol (case 3) removes it.
    void tlsSeenStaysWhileTheIncomingServerStaysTheSame() {
        struct Case {
            const char* server;
            const char* protocol;
            const char16_t* after;
        } cases[] = {{"pop.example.org", "POP3", u"1"},
                     {"pop.other.example", "POP3", u"<missing>"},
                     {"pop.example.org", "IMAP", u"<missing>"}};
        for (const Case& c : cases) {
            {
                // The three keys are rewritten before every case, since the previous case may have
                // removed TLSSeen.
                TIniFileW ini(SettingsFileName());
                ini.WriteString(u"Acnt3", u"POPServer", u"pop.example.org");
                ini.WriteString(u"Acnt3", u"Protocol", u"POP3");
                ini.WriteBool(u"Acnt3", u"TLSSeen", true);
            }
            TMailAccountInput in = ValidInput();
            in.POPServer = QString::fromLatin1(c.server);
            in.Protocol = QString::fromLatin1(c.protocol);
            // Saves through SaveMailAccount directly, without the form, under number 3.
            SaveMailAccount(3, in);
            QCOMPARE(folder->Read(u"Acnt3", u"TLSSeen"), std::u16string(c.after));
        }
    }

    void smtpTlsSeenStaysWhileTheOutgoingServerStaysTheSame() {
        struct Case {
            const char* name;
            std::function<void(TMailAccountInput&)> edit;
            const char16_t* tlsSeen;
            const char16_t* smtpTlsSeen;
        } cases[] = {
            {"nothing of the servers",
             [](TMailAccountInput& in) { in.FullName = QStringLiteral("Ann B"); }, u"1", u"1"},
            {"SMTP server",
             [](TMailAccountInput& in) { in.SMTPServer = QStringLiteral("smtp.other.example"); },
             u"1", u"<missing>"},
            {"SMTP port", [](TMailAccountInput& in) { in.SMTPPort = QStringLiteral("587"); }, u"1",
             u"<missing>"},
            {"TLS from the first byte", [](TMailAccountInput& in) { in.TLS = true; }, u"1",
             u"<missing>"},
            // Each server keeps its own memory.
            {"incoming server",
             [](TMailAccountInput& in) { in.POPServer = QStringLiteral("pop.other.example"); },
             u"<missing>", u"1"},
        };
        for (const Case& c : cases) {
            {
                TIniFileW ini(SettingsFileName());
                ini.WriteString(u"Acnt3", u"POPServer", u"pop.example.org");
                ini.WriteString(u"Acnt3", u"Protocol", u"POP3");
                ini.WriteString(u"Acnt3", u"SMTPServer", u"smtp.example.org");
                ini.WriteString(u"Acnt3", u"SMTPPort", u"25");
                // TLS starts off, so the case that turns it on counts as an outgoing change.
                ini.WriteBool(u"Acnt3", u"TLS", false);
                ini.WriteBool(u"Acnt3", u"TLSSeen", true);
                ini.WriteBool(u"Acnt3", u"SMTPTLSSeen", true);
            }
            TMailAccountInput in = ValidInput();
            c.edit(in);
            SaveMailAccount(3, in);
            // QVERIFY2 is used, so each failure names its case.
            QVERIFY2(folder->Read(u"Acnt3", u"TLSSeen") == c.tlsSeen, c.name);
            QVERIFY2(folder->Read(u"Acnt3", u"SMTPTLSSeen") == c.smtpTlsSeen, c.name);
        }
    }

    // The editor once read the signature file on the window's thread to its
    // end: a FIFO there held the window until something wrote to it, and a
    // huge file was read whole. Now it reads as a reply does; a file it can't
    // show whole is not edited (the box is read-only and says why) and OK
    // leaves it as it is, so saving never cuts a longer file to what was shown.
    void signatureFifoOrHugeFileHoldsNoWindowAndIsKept() {
        // 1024 lines of 64 bytes fill the cap exactly.
        std::string full;
        for (int i = 0; i < 1024; ++i)
            full += std::string(62, static_cast<char>('a' + i % 26)) + "\r\n";
        QCOMPARE(full.size(), kReplySignatureCap);
        struct Case {
            const char* name;
            std::function<void(const std::filesystem::path&)> make;
            bool editable;
            std::filesystem::file_type kind;
        } cases[] = {
            {"a FIFO without a writer",
             [](const auto& path) { QCOMPARE(mkfifo(path.c_str(), 0600), 0); }, false,
             std::filesystem::file_type::fifo},
            {"a folder", [](const auto& path) { std::filesystem::create_directories(path); }, false,
             std::filesystem::file_type::directory},
            {"a file one line past the cap",
             [&](const auto& path) { WriteFileBytes(path, full + "x\r\n"); }, false,
             std::filesystem::file_type::regular},
            {"a file of exactly the cap", [&](const auto& path) { WriteFileBytes(path, full); },
             true, std::filesystem::file_type::regular},
        };
        for (const Case& c : cases) {
            // The slot-level init ran only once, so each case gets a fresh folder and form here; a
            // FIFO or folder from one case would otherwise block the next.
            cleanup();
            init();
            const std::filesystem::path path = SignaturePath();
            c.make(path);
            // Only a regular file has bytes to compare afterwards.
            const std::string before =
                std::filesystem::is_regular_file(path) ? ReadFileBytes(path) : std::string();

            // Should the editor wait on the FIFO, a writer lets it go on
            // after a while, and the test fails instead of hanging.
            std::atomic<bool> shown{false};
            std::atomic<bool> rescued{false};
            // Waits up to 15 seconds for the editor to show, then for up to 5 more seconds tries a
            // non-blocking write open. On a FIFO that open only succeeds while a reader has it
            // open, so success means the editor is stuck reading it. The write then releases the
            // editor.
            std::thread watchdog([&]() {
                for (int i = 0; i < 150 && !shown; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                for (int i = 0; i < 50 && !shown; ++i) {
                    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        (void)!::write(fd, "held\n", 5);
                        ::close(fd);
                        rescued = true;
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
            QString shownText;
            bool readOnly = false;
            QString note;
            const bool saved = Edit(Entry(), [&]() {
                shown = true;
                shownText = form->EditSign->toPlainText();
                readOnly = form->EditSign->isReadOnly();
                note = form->EditSign->placeholderText();
                Click(form->OKBtn);
            });
            // Set again after Edit returns, so the watchdog stops even if the action never ran.
            shown = true;
            watchdog.join();
            // A rescue means the editor blocked on the path, which fails the case even though the
            // editor went on.
            QVERIFY2(!rescued, c.name);
            QVERIFY2(saved, c.name);
            QVERIFY2(readOnly == !c.editable, c.name);
            // The read-only box carries a placeholder saying why; an editable box has none.
            QVERIFY2(note.isEmpty() == c.editable, c.name);
            QVERIFY2(std::filesystem::status(path).type() == c.kind, c.name);
            if (c.editable) {
                QString expected = QString::fromLatin1(full);
                // CR LF becomes LF and the final newline is cut, because the box shows the lines
                // joined by newlines with none after the last.
                expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).chop(1);
                QVERIFY2(shownText == expected, c.name);
                // Saved again whole (as UTF-16, so read back past the cap).
                const auto lines = ReadSignatureLinesCapped(SignatureFileName(3), 4 * full.size());
                QVERIFY2(lines && lines->size() == 1024 && (*lines)[0] == std::u16string(62, u'a'),
                         c.name);
                continue;
            }
            QVERIFY2(shownText.isEmpty(), c.name);
            // The over-cap file is kept byte for byte, not cut to what was shown; the FIFO and
            // folder keep their kind, checked above.
            if (c.kind == std::filesystem::file_type::regular)
                QVERIFY2(ReadFileBytes(path) == before, c.name);
        }
    }

    void emptyPasswordAndSignature() {
        QVERIFY(Edit(Entry(), [&]() {
            form->EditPOPPass->clear();
            form->EditSign->clear();
            Click(form->OKBtn);
        }));
        // An empty password is stored as an empty value, not in the coded form.
        QCOMPARE(folder->Read(u"Acnt3", u"POPPass"), u"");
        QCOMPARE(Entry().POPPass, u"");
        // The signature file holds the byte-order mark alone.
        QCOMPARE(ReadFileBytes(SignaturePath()), std::string("\xFF\xFE"));
    }

    // Controls on different pages and of different kinds, including the multi-line signature box,
    // which could otherwise consume the key.
    void escapeSavesNothing_data() {
        QTest::addColumn<QString>("control");
        for (const char* name : {"EditAcntName", "EditSign", "CheckQuote", "EditPOPPort"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void escapeSavesNothing() {
        QFETCH(QString, control);
        const std::string before = ReadFileBytes(folder->SettingsPath());
        const TAcnts table = AccountTable;
        const bool saved = Edit(Entry(), [&]() {
            form->EditAcntName->setText(QStringLiteral("Changed"));
            form->EditSign->setPlainText(QStringLiteral("changed"));
            // Found by object name, so each row's string must match the member's object name.
            QWidget* target = form->findChild<QWidget*>(control);
            QVERIFY(target);
            // Shows the page holding the control so that it can take focus.
            form->ShowPage(target->parentWidget() == form->SMTPPage  ? Page::SMTP
                           : target->parentWidget() == form->POPPage ? Page::POP
                                                                     : Page::Acnt);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            QVERIFY(!form->isVisible());
        });
        // Escape discards both changes made above: the file, the table and the signature stay as
        // they were.
        QVERIFY(!saved);
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
        QVERIFY(AccountTable == table);
        QVERIFY(!std::filesystem::exists(SignaturePath()));
    }

    void enterMovesOnAndConfirmsOnTheLastField() {
        const bool saved = Edit(Entry(), [&]() {
            form->activateWindow();
            // Focus changes and key handling need the window to be active.
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            form->EditAcntName->setFocus();
            QTest::keyClick(form->EditAcntName, Qt::Key_Return);
            QCOMPARE(form->focusWidget(), form->EditFullName);
            QVERIFY(form->isVisible());
            form->EditAutoBCC->setFocus();
            // AutoBCC is the last field of the account page, where Return confirms as OK does
            // instead of moving on.
            QTest::keyClick(form->EditAutoBCC, Qt::Key_Return);
        });
        QVERIFY(saved);
    }

    // The size limit equals the current file size, so writing a longer account name fails. The
    // limit ends before the assertions run.
    void failedWriteKeepsTheWindowAndTheFile() {
        const std::string before = ReadFileBytes(folder->SettingsPath());
        const TAcnts table = AccountTable;
        InformRecorder dialogs;
        const bool saved = Edit(Entry(), [&]() {
            form->EditAcntName->setText(QStringLiteral("A much longer account name than before"));
            form->EditSign->setPlainText(QStringLiteral("Regards"));
            {
                ScopedFileSizeLimit limit(before.size());
                Click(form->OKBtn);
            }
            QVERIFY(form->isVisible());
            // One failure dialog naming the settings file; the name of its folder is not checked.
            QCOMPARE(dialogs.failures.size(), 1);
            QVERIFY(dialogs.failures[0].startsWith(QStringLiteral("Unable to write to ")));
            QVERIFY(dialogs.failures[0].endsWith(QStringLiteral("settings.ini")));
            QCOMPARE(form->EditAcntName->text(),
                     QStringLiteral("A much longer account name than before"));
        });
        QVERIFY(!saved);
        // No validation box appeared, so the refusal came from the write alone.
        QVERIFY(dialogs.captions.isEmpty());
        QCOMPARE(ReadFileBytes(folder->SettingsPath()), before);
        // The signature is not written when the settings write fails, and the table stays
        // unchanged.
        QVERIFY(!std::filesystem::exists(SignaturePath()));
        QVERIFY(AccountTable == table);
    }
};

// Creates the application object that the widgets need and runs every private slot in turn.
QTEST_MAIN(MailAccountFormTest)
#include "MailAccountFormTest.moc"
