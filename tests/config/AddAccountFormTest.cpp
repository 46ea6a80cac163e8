#include "config/AddAccountForm.h"
#include "DiscoveryAnswer.h"
#include "config/SettingsWindowRef.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/BigInformationForm.h"
#include "ui/CaptionLabel.h"
#include "ui/Dialogs.h"
#include "ui/InformationForm.h"
#include "ui/MyButton.h"
#include "ui/Placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QtTest>
#include <functional>

namespace {

// A directory of made-up domains, one per case the wizard must handle.
const char kDirectory[] = "\xEF\xBB\xBF"
                          "[Domains]\r\n"
                          "known.example=1\r\n"
                          "twin.example=1\r\n"
                          "cut.example=2\r\n"
                          "emptysmtp.example=3\r\n"
                          "nosection.example=9\r\n"
                          "info.example=4\r\n"
                          "[Server1]\r\n"
                          "POPServer=pop.known.example\r\nPOPPort=995\r\n"
                          "IMAPServer=imap.known.example\r\nIMAPPort=993\r\n"
                          "SMTPServer=smtp.known.example\r\nSMTPPort=465\r\n"
                          "SMTPAuth=1\r\nSSL=1\r\nTLS=1\r\n"
                          "[Server2]\r\nPOPServer=pop.cut.example\r\nCutDN=1\r\n"
                          "[Server3]\r\nPOPServer=pop.emptysmtp.example\r\nSMTPPort=\r\n"
                          "[Server4]\r\nPOPServer=pop.info.example\r\nInfo1=7\r\nInfo2=0\r\n";

const char kLanguage[] = "\xEF\xBB\xBF"
                         "[Buttons]\r\nCancel=Cancel\r\nBack=Back\r\nNext=Next\r\nFinish=Finish\r\n"
                         "OK=OK\r\n"
                         "[Dialogs]\r\n2Capt=Msg2\r\n17Capt=Msg17\r\n18Capt=Msg18\r\n"
                         "19Capt=Msg19\r\n20Capt=Msg20\r\n21Capt=Msg21\r\n7Capt=Seven\r\n"
                         "[AcntSet]\r\nPOPServer=POP3 server:\r\nPOPPort=POP3 port:\r\n"
                         "SMTPServer=SMTP server:\r\nSMTPPort=SMTP port:\r\n"
                         "AcntName=Account name:\r\nFullName=Your name:\r\nAddr=E-mail:\r\n"
                         "User=User:\r\nPass=Password:\r\nAuth=Login\r\nProtocol=Protocol:\r\n"
                         "[RSSAcnt]\r\nAcntName=Feed name:\r\nURL=Feed address:\r\n"
                         "[AddAcnt]\r\nTitle=New account\r\nStep0=Step zero\r\n"
                         "StepM4=Ready\r\nStepM4x=Press Finish\r\nStepM4xx=Change later\r\n";

// Answers every message dialog and error box that opens while the action
// runs: records "info:<caption>", "big:<caption>" or "error:<text>" and
// closes it.
QStringList Answering(const std::function<void()>& action) {
    QStringList seen;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&seen]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (modal == InformationForm) {
            seen << QStringLiteral("info:") + InformationForm->windowTitle().trimmed();
            InformationForm->accept();
        } else if (modal == BigInformationForm) {
            seen << QStringLiteral("big:") + BigInformationForm->windowTitle();
            BigInformationForm->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << QStringLiteral("error:") + box->text();
            box->accept();
        }
    });
    timer.start();
    action();
    timer.stop();
    return seen;
}

QString Page(const TAddAccountForm& w) {
    return w.Steps->currentWidget()->objectName();
}

QString Focused(const TAddAccountForm& w) {
    QWidget* f = w.Steps->currentWidget()->focusWidget();
    return f ? f->objectName() : QString();
}

TAcnt LastAccount() {
    return AccountTable.empty() ? TAcnt() : AccountTable.back();
}

} // namespace

class AddAccountFormTest : public QObject {
    Q_OBJECT
    TempDir dir;
    std::u16string directoryFile;

    std::filesystem::path Settings() const { return dir / "UserData" / "settings.ini"; }

    // Fills the first mail page and goes to the server page.
    static void ToServers(TAddAccountForm& w, const QString& addr,
                          const QString& fullName = QStringLiteral("Ann Smith")) {
        w.CheckEMail->setChecked(true);
        w.NextBtn0Click();
        w.EditMailAcntName->setText(QStringLiteral("Home"));
        w.EditFullName->setText(fullName);
        w.EditAddr->setText(addr);
        w.NextBtnM1Click();
    }
    static void ToLastPage(TAddAccountForm& w, const QString& addr) {
        ToServers(w, addr);
        w.NextBtnM2Click();
        w.EditPass->setText(QStringLiteral("secret"));
        w.NextBtnM3Click();
    }

private slots:
    void initTestCase() {
        // Passwords take their coded form here; the keyring has tests of its own.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-config-tests");
        SetCodePage("windows-1252");
        std::filesystem::create_directories(dir / "Data");
        WriteFileBytes(dir / "Data" / "language.ini", kLanguage);
        WriteFileBytes(dir / "servers.dat", kDirectory);
        directoryFile = dir.wide() + u"/servers.dat";
        InitAppPathsFor(dir.wide());
        QCOMPARE(UserDataDir, dir.wide() + u"/UserData");
        OpenLanguageFile(DataDir + u"/language.ini");
        CreateDialogs();
    }
    void cleanupTestCase() {
        DestroyDialogs();
        CloseLanguageFile();
    }
    void init() {
        FailOnUnexpectedWarnings();
        std::filesystem::remove_all(dir / "UserData");
        AccountTable.clear();
    }

    void proposals_data() {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("popServer");
        QTest::addColumn<QString>("popPort");
        QTest::addColumn<QString>("smtpServer");
        QTest::addColumn<QString>("smtpPort");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<QString>("user");
        QTest::newRow("known") << "ann@known.example"
                               << "pop.known.example"
                               << "995"
                               << "smtp.known.example"
                               << "465" << true << "ann@known.example";
        QTest::newRow("second domain of one section") << "ann@twin.example"
                                                      << "pop.known.example"
                                                      << "995"
                                                      << "smtp.known.example"
                                                      << "465" << true << "ann@twin.example";
        // A domain the directory does not know: TLS from the first byte.
        QTest::newRow("unknown") << "ann@unknown.example"
                                 << "mail.unknown.example"
                                 << "995"
                                 << "mail.unknown.example"
                                 << "465" << false << "ann@unknown.example";
        QTest::newRow("section missing") << "ann@nosection.example"
                                         << "mail.nosection.example"
                                         << "995"
                                         << "mail.nosection.example"
                                         << "465" << false << "ann@nosection.example";
        QTest::newRow("user name without domain") << "ann.b@cut.example"
                                                  << "pop.cut.example"
                                                  << "110"
                                                  << "mail.cut.example"
                                                  << "25" << false << "ann.b";
        QTest::newRow("domain matched ignoring case") << "ann@KNOWN.example"
                                                      << "pop.known.example"
                                                      << "995"
                                                      << "smtp.known.example"
                                                      << "465" << true << "ann@KNOWN.example";
    }
    void proposals() {
        QFETCH(QString, addr);
        TAddAccountForm w(directoryFile);
        w.show();
        ToServers(w, addr);
        QCOMPARE(Page(w), QStringLiteral("StepM2"));
        QCOMPARE(Focused(w), QStringLiteral("EditPOPServer"));
        QTEST(w.EditPOPServer->text(), "popServer");
        QTEST(w.EditPOPPort->text(), "popPort");
        QTEST(w.EditSMTPServer->text(), "smtpServer");
        QTEST(w.EditSMTPPort->text(), "smtpPort");
        QTEST(w.CheckSMTPAuth->isChecked(), "auth");
        QCOMPARE(w.EditProtocol->currentText(), QStringLiteral("POP3"));
        w.NextBtnM2Click();
        QCOMPARE(Page(w), QStringLiteral("StepM3"));
        QCOMPARE(Focused(w), QStringLiteral("EditUser"));
        QTEST(w.EditUser->text(), "user");
        QCOMPARE(w.EditPass->text(), QString());
    }

    void missingDirectoryFileProposesTheGuesses() {
        TAddAccountForm w(dir.wide() + u"/no-such-directory.dat");
        w.show();
        ToServers(w, QStringLiteral("ann@known.example"));
        QCOMPARE(w.EditPOPServer->text(), QStringLiteral("mail.known.example"));
        QCOMPARE(w.EditPOPPort->text(), QStringLiteral("995"));
        QCOMPARE(w.EditSMTPPort->text(), QStringLiteral("465"));
    }

    void emptySmtpPortFailsOnNext() {
        TAddAccountForm w(directoryFile);
        w.show();
        ToServers(w, QStringLiteral("ann@emptysmtp.example"));
        QCOMPARE(w.EditSMTPPort->text(), QString());
        QCOMPARE(w.EditPOPServer->text(), QStringLiteral("pop.emptysmtp.example"));
        QCOMPARE(Answering([&] { w.NextBtnM2Click(); }), QStringList{"info:Msg19"});
        QCOMPARE(Page(w), QStringLiteral("StepM2"));
        QCOMPARE(Focused(w), QStringLiteral("EditSMTPPort"));
    }

    void applyProtocol() {
        TAddAccountForm w(directoryFile);
        w.show();
        ToServers(w, QStringLiteral("ann@known.example"));
        w.EditProtocol->setCurrentIndex(1);
        QCOMPARE(w.EditPOPServer->text(), QStringLiteral("imap.known.example"));
        QCOMPARE(w.EditPOPPort->text(), QStringLiteral("993"));
        QCOMPARE(w.POPServerLabel->text(), QStringLiteral("IMAP server:"));
        QCOMPARE(w.POPPortLabel->text(), QStringLiteral("IMAP port:"));
        w.EditProtocol->setCurrentIndex(0);
        QCOMPARE(w.EditPOPServer->text(), QStringLiteral("pop.known.example"));
        QCOMPARE(w.POPPortLabel->text(), QStringLiteral("POP3 port:"));

        // Unknown address: the protocol's port of TLS from the first byte,
        // the server left alone.
        w.BackBtnClick(w.StepM2);
        w.EditAddr->setText(QStringLiteral("ann@unknown.example"));
        w.NextBtnM1Click();
        w.EditPOPServer->setText(QStringLiteral("typed.example"));
        w.ApplyProtocol(1);
        QCOMPARE(w.EditPOPServer->text(), QStringLiteral("typed.example"));
        QCOMPARE(w.EditPOPPort->text(), QStringLiteral("993"));
        // The next address page starts over with POP3.
        w.BackBtnClick(w.StepM2);
        w.NextBtnM1Click();
        QCOMPARE(w.EditProtocol->currentIndex(), 0);
        QCOMPARE(w.POPServerLabel->text(), QStringLiteral("POP3 server:"));
        QCOMPARE(w.EditPOPPort->text(), QStringLiteral("995"));
    }

    void replaceFirstIsExactAndOnce() {
        struct Case {
            const char *text, *from, *to, *expected;
        } cases[] = {{"POP3 server (POP3):", "POP3", "IMAP", "IMAP server (POP3):"},
                     {"pop3 server:", "POP3", "IMAP", "pop3 server:"},
                     {"Server:", "IMAP", "POP3", "Server:"},
                     {"", "IMAP", "POP3", ""}};
        for (const Case& c : cases)
            QCOMPARE(ReplaceFirst(c.text, c.from, c.to), QString::fromUtf8(c.expected));
    }

    void backKeepsFieldsAndNextProposesAgain() {
        TAddAccountForm w(directoryFile);
        w.show();
        ToServers(w, QStringLiteral("ann@known.example"));
        w.EditPOPServer->setText(QStringLiteral("typed.example"));
        w.CheckSMTPAuth->setChecked(false);
        w.BackBtnClick(w.StepM2);
        QCOMPARE(Page(w), QStringLiteral("StepM1"));
        QCOMPARE(w.EditAddr->text(), QStringLiteral("ann@known.example"));
        QCOMPARE(w.EditPOPServer->text(), QStringLiteral("typed.example"));
        w.NextBtnM1Click();
        QCOMPARE(w.EditPOPServer->text(), QStringLiteral("pop.known.example"));
        QVERIFY(w.CheckSMTPAuth->isChecked());

        w.NextBtnM2Click();
        w.EditUser->setText(QStringLiteral("someone"));
        w.EditPass->setText(QStringLiteral("secret"));
        w.NextBtnM3Click();
        QCOMPARE(Page(w), QStringLiteral("StepM4"));
        w.BackBtnClick(w.StepM4);
        QCOMPARE(Page(w), QStringLiteral("StepM3"));
        w.BackBtnClick(w.StepM3);
        QCOMPARE(Page(w), QStringLiteral("StepM2"));
        QCOMPARE(w.EditUser->text(), QStringLiteral("someone"));
        QCOMPARE(w.EditPass->text(), QStringLiteral("secret"));
        w.NextBtnM2Click();
        QCOMPARE(w.EditUser->text(), QStringLiteral("ann@known.example"));
        QCOMPARE(w.EditPass->text(), QString());

        // Back from the first pages of both kinds leads to the choice.
        w.BackBtnClick(w.StepM3);
        w.BackBtnClick(w.StepM2);
        w.BackBtnClick(w.StepM1);
        QCOMPARE(Page(w), QStringLiteral("Step0"));
        QCOMPARE(w.EditMailAcntName->text(), QStringLiteral("Home"));
        w.CheckRSS->setChecked(true);
        w.NextBtn0Click();
        QCOMPARE(Page(w), QStringLiteral("StepR1"));
        w.BackBtnClick(w.StepR1);
        QCOMPARE(Page(w), QStringLiteral("Step0"));
        // Next on the choice empties the mail page.
        w.CheckEMail->setChecked(true);
        w.NextBtn0Click();
        QCOMPARE(w.EditMailAcntName->text(), QString());
        QCOMPARE(w.EditAddr->text(), QString());
        QCOMPARE(Focused(w), QStringLiteral("EditMailAcntName"));
    }

    void addressPageChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("empty account name") << ""
                                            << "Ann"
                                            << "ann@known.example"
                                            << "info:Msg2"
                                            << "EditMailAcntName";
        QTest::newRow("bad account name") << "a/b"
                                          << ""
                                          << "bad"
                                          << "info:Msg2"
                                          << "EditMailAcntName";
        QTest::newRow("blank full name") << "Home"
                                         << "   "
                                         << "ann@known.example"
                                         << "info:Msg2"
                                         << "EditFullName";
        QTest::newRow("empty full name") << "Home"
                                         << ""
                                         << "ann@known.example"
                                         << "info:Msg2"
                                         << "EditFullName";
        QTest::newRow("bad address") << "Home"
                                     << "Ann"
                                     << "ann.known.example"
                                     << "info:Msg17"
                                     << "EditAddr";
    }
    void addressPageChecks() {
        QFETCH(QString, name);
        QFETCH(QString, fullName);
        QFETCH(QString, addr);
        QFETCH(QString, field);
        TAddAccountForm w(directoryFile);
        w.show();
        w.NextBtn0Click();
        w.EditMailAcntName->setText(name);
        w.EditFullName->setText(fullName);
        w.EditAddr->setText(addr);
        QTEST(Answering([&] { w.NextBtnM1Click(); }).join(u','), "message");
        QCOMPARE(Page(w), QStringLiteral("StepM1"));
        QCOMPARE(Focused(w), field);
        auto* edit = w.findChild<QLineEdit*>(field);
        QCOMPARE(edit->selectedText(), edit->text());
    }

    void serverPageChecks_data() {
        QTest::addColumn<QString>("popServer");
        QTest::addColumn<QString>("smtpServer");
        QTest::addColumn<QString>("popPort");
        QTest::addColumn<QString>("smtpPort");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("no incoming server") << ""
                                            << ""
                                            << "x"
                                            << "x"
                                            << "info:Msg18"
                                            << "EditPOPServer";
        QTest::newRow("no outgoing server") << "pop"
                                            << ""
                                            << "x"
                                            << "x"
                                            << "info:Msg18"
                                            << "EditSMTPServer";
        QTest::newRow("incoming port too big") << "pop"
                                               << "smtp"
                                               << "65536"
                                               << "25"
                                               << "info:Msg19"
                                               << "EditPOPPort";
        QTest::newRow("incoming port empty") << "pop"
                                             << "smtp"
                                             << ""
                                             << "25"
                                             << "info:Msg19"
                                             << "EditPOPPort";
        QTest::newRow("outgoing port no number") << "pop"
                                                 << "smtp"
                                                 << "0"
                                                 << "2a"
                                                 << "info:Msg19"
                                                 << "EditSMTPPort";
        QTest::newRow("outgoing port with sign") << "pop"
                                                 << "smtp"
                                                 << "110"
                                                 << "+25"
                                                 << "info:Msg19"
                                                 << "EditSMTPPort";
        QTest::newRow("lowest and highest ports") << "pop"
                                                  << "smtp"
                                                  << "0"
                                                  << "65535"
                                                  << ""
                                                  << "EditUser";
        QTest::newRow("leading zeros") << "pop"
                                       << "smtp"
                                       << "00110"
                                       << "025"
                                       << ""
                                       << "EditUser";
    }
    void serverPageChecks() {
        QFETCH(QString, popServer);
        QFETCH(QString, smtpServer);
        QFETCH(QString, popPort);
        QFETCH(QString, smtpPort);
        QFETCH(QString, field);
        TAddAccountForm w(directoryFile);
        w.show();
        ToServers(w, QStringLiteral("ann@unknown.example"));
        w.EditPOPServer->setText(popServer);
        w.EditSMTPServer->setText(smtpServer);
        w.EditPOPPort->setText(popPort);
        w.EditSMTPPort->setText(smtpPort);
        QStringList seen = Answering([&] { w.NextBtnM2Click(); });
        QTEST(seen.join(u','), "message");
        QCOMPARE(Focused(w), field);
        if (field.endsWith(QStringLiteral("Port"))) {
            auto* edit = w.findChild<QLineEdit*>(field);
            QCOMPARE(edit->selectedText(), edit->text());
        }
    }

    void emptyUserFails() {
        TAddAccountForm w(directoryFile);
        w.show();
        ToServers(w, QStringLiteral("ann@known.example"));
        w.NextBtnM2Click();
        w.EditUser->clear();
        QCOMPARE(Answering([&] { w.NextBtnM3Click(); }), QStringList{"info:Msg20"});
        QCOMPARE(Page(w), QStringLiteral("StepM3"));
        QCOMPARE(Focused(w), QStringLiteral("EditUser"));
        // The password may stay empty.
        w.EditUser->setText(QStringLiteral("ann"));
        w.EditPass->clear();
        QCOMPARE(Answering([&] { w.NextBtnM3Click(); }), QStringList{});
        QCOMPARE(Page(w), QStringLiteral("StepM4"));
        QCOMPARE(Focused(w), QStringLiteral("HiddenEdit4"));
    }

    void mailAccountAsTheWizardMakesIt_data() {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<bool>("secure");
        QTest::newRow("known, login on both servers") << "ann@known.example" << true << true;
        QTest::newRow("unknown, no outgoing login, TLS from the first byte")
            << "ann@unknown.example" << false << true;
    }
    void mailAccountAsTheWizardMakesIt() {
        QFETCH(QString, addr);
        QFETCH(bool, auth);
        QFETCH(bool, secure);
        TAddAccountForm w(directoryFile);
        int result = -1;
        QStringList seen;
        QTimer::singleShot(0, &w, [&]() {
            ToLastPage(w, addr);
            seen = Answering([&] { w.FinishBtnM4Click(); });
        });
        result = w.Execute();
        QCOMPARE(seen, QStringList{});
        QVERIFY(!w.isVisible());
        QCOMPARE(result, 1);
        QCOMPARE(AccountTable.size(), size_t(1));
        const TAcnt a = LastAccount();
        QCOMPARE(a.AcntNo, 1);
        QCOMPARE(a.AcntType, uint8_t(0));
        QVERIFY(a.AcntName == u"Home");
        QVERIFY(a.FullName == u"Ann Smith");
        QVERIFY(a.Addr == addr.toStdU16String());
        QVERIFY(a.Org.empty() && a.ReplyTo.empty() && a.AutoCC.empty() && a.AutoBCC.empty());
        QVERIFY(a.Protocol == u"POP3");
        QVERIFY(a.OnlyNew);
        QVERIFY(a.Quote);
        QCOMPARE(a.SSL, secure);
        QCOMPARE(a.TLS, secure);
        QCOMPARE(a.SMTPAuth, auth);
        QVERIFY(a.POPUser == addr.toStdU16String());
        QVERIFY(a.POPPass == u"secret");
        QCOMPARE(a.POPPort, secure ? 995 : 110);
        QCOMPARE(a.SMTPPort, secure ? 465 : 25);
        QVERIFY(a.SMTPUser == (auth ? addr.toStdU16String() : std::u16string()));
        QVERIFY(a.SMTPPass == (auth ? u"secret" : std::u16string()));
        QVERIFY(a.URL.empty());
    }

    void followUpMessageShownOnce() {
        TAddAccountForm w(directoryFile);
        QStringList seen;
        QTimer::singleShot(0, &w, [&]() {
            ToLastPage(w, QStringLiteral("ann@info.example"));
            seen = Answering([&] { w.FinishBtnM4Click(); });
        });
        QCOMPARE(w.Execute(), 1);
        QCOMPARE(seen, QStringList{"big:Seven"});
    }

    void feedPage() {
        TAddAccountForm w(directoryFile);
        w.show();
        w.CheckRSS->setChecked(true);
        w.EditURL->setText(QStringLiteral("left over"));
        w.NextBtn0Click();
        QCOMPARE(Page(w), QStringLiteral("StepR1"));
        QCOMPARE(Focused(w), QStringLiteral("EditRSSAcntName"));
        QCOMPARE(w.EditURL->text(), QStringLiteral("http://"));
        QCOMPARE(Answering([&] { w.FinishBtnR1Click(); }), QStringList{"info:Msg2"});
        QCOMPARE(Focused(w), QStringLiteral("EditRSSAcntName"));
        w.EditRSSAcntName->setText(QStringLiteral("News"));
        w.EditURL->clear();
        QCOMPARE(Answering([&] { w.FinishBtnR1Click(); }), QStringList{"info:Msg21"});
        QCOMPARE(Focused(w), QStringLiteral("EditURL"));
        QVERIFY(!std::filesystem::exists(Settings()));
    }

    void feedWithTheProposedAddress() {
        TAddAccountForm w(directoryFile);
        // "http://" alone can't be fetched: stored when the user insists.
        DiscoveryAnswer insist(w.Discovery, DiscoveryAnswer::Action::Save);
        QTimer::singleShot(0, &w, [&]() {
            w.CheckRSS->setChecked(true);
            w.NextBtn0Click();
            w.EditRSSAcntName->setText(QStringLiteral("News"));
            QTest::keyClick(w.EditURL, Qt::Key_Return);
        });
        QCOMPARE(w.Execute(), 1);
        const TAcnt a = LastAccount();
        QCOMPARE(a.AcntType, uint8_t(1));
        QVERIFY(a.AcntName == u"News");
        QVERIFY(a.URL == u"http://");
        QVERIFY(a.OnlyNew);
        QCOMPARE(insist.states, QStringList{"Failed"});
    }

    void cancelOnEveryPageWritesNothing_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("escape");
        for (const char* page : {"Step0", "StepM1", "StepM2", "StepM3", "StepM4", "StepR1"}) {
            QTest::newRow(page) << page << false;
            QTest::newRow((std::string(page) + " Escape").c_str()) << page << true;
        }
    }
    void cancelOnEveryPageWritesNothing() {
        QFETCH(QString, page);
        QFETCH(bool, escape);
        AddRSSAccount(MakeWizardFeed(u"Old", u"http://127.0.0.1/feed"));
        const std::string before = ReadFileBytes(Settings());
        TAddAccountForm w(directoryFile);
        QTimer::singleShot(0, &w, [&]() {
            if (page == u"StepR1") {
                w.CheckRSS->setChecked(true);
                w.NextBtn0Click();
            } else if (page != u"Step0") {
                ToLastPage(w, QStringLiteral("ann@known.example"));
                while (Page(w) != page)
                    w.BackBtnClick(w.Steps->currentWidget());
            }
            QCOMPARE(Page(w), page);
            if (escape) {
                QTest::keyClick(w.Steps->currentWidget()->focusWidget(), Qt::Key_Escape);
            } else {
                auto* cancel = w.Steps->currentWidget()->findChild<TMyButton*>(
                    QStringLiteral("CancelBtn") + page.mid(4));
                QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(10, 10));
            }
        });
        QCOMPARE(w.Execute(), 0);
        QVERIFY(!w.isVisible());
        QCOMPARE(ReadFileBytes(Settings()), before);
    }

    void failedWriteKeepsTheWizardOpen() {
        std::filesystem::create_directories(Settings()); // no file can be written there
        const std::string expected = "error:Unable to write to " + Settings().string();
        TAddAccountForm w(directoryFile);
        w.show();
        ToLastPage(w, QStringLiteral("ann@info.example"));
        // The follow-up message belongs to a stored account only.
        QCOMPARE(Answering([&] { w.FinishBtnM4Click(); }),
                 QStringList{QString::fromStdString(expected)});
        QVERIFY(w.isVisible());
        QCOMPARE(Page(w), QStringLiteral("StepM4"));
        w.BackBtnClick(w.StepM4);
        w.BackBtnClick(w.StepM3);
        w.BackBtnClick(w.StepM2);
        w.BackBtnClick(w.StepM1);
        w.CheckRSS->setChecked(true);
        w.NextBtn0Click();
        w.EditRSSAcntName->setText(QStringLiteral("News"));
        DiscoveryAnswer insist(w.Discovery, DiscoveryAnswer::Action::Save);
        QCOMPARE(Answering([&] { w.FinishBtnR1Click(); }),
                 QStringList{QString::fromStdString(expected)});
        QCOMPARE(insist.states, QStringList{"Failed"});
        QVERIFY(w.isVisible());
        QCOMPARE(Page(w), QStringLiteral("StepR1"));
        QVERIFY(AccountTable.empty());
    }

    void enterMovesOnAndActsOnTheLastField() {
        TAddAccountForm w(directoryFile);
        w.show();
        QTest::keyClick(w.CheckEMail, Qt::Key_Return);
        QCOMPARE(Page(w), QStringLiteral("StepM1"));
        struct Step {
            QLineEdit* edit;
            const char* text;
            const char* next;
        };
        for (const Step& s : {Step{w.EditMailAcntName, "Home", "EditFullName"},
                              Step{w.EditFullName, "Ann", "EditAddr"},
                              Step{w.EditAddr, "ann@known.example", "EditPOPServer"},
                              Step{w.EditPOPServer, nullptr, "EditPOPPort"},
                              Step{w.EditPOPPort, nullptr, "EditSMTPServer"},
                              Step{w.EditSMTPServer, nullptr, "EditSMTPPort"},
                              Step{w.EditSMTPPort, nullptr, "CheckSMTPAuth"}}) {
            if (s.text)
                s.edit->setText(QString::fromUtf8(s.text));
            QTest::keyClick(s.edit, Qt::Key_Return);
            QCOMPARE(Focused(w), QString::fromUtf8(s.next));
        }
        QTest::keyClick(w.CheckSMTPAuth, Qt::Key_Enter);
        QCOMPARE(Page(w), QStringLiteral("StepM3"));
        QTest::keyClick(w.EditUser, Qt::Key_Return);
        QCOMPARE(Focused(w), QStringLiteral("EditPass"));
        QTest::keyClick(w.EditPass, Qt::Key_Return);
        QCOMPARE(Page(w), QStringLiteral("StepM4"));
        QTest::keyClick(w.HiddenEdit4, Qt::Key_Return);
        QCOMPARE(LastAccount().AcntNo, 1);

        TAddAccountForm r(directoryFile);
        r.show();
        r.CheckRSS->setChecked(true);
        QTest::keyClick(r.CheckRSS, Qt::Key_Return);
        QCOMPARE(Page(r), QStringLiteral("StepR1"));
        r.EditRSSAcntName->setText(QStringLiteral("News"));
        QTest::keyClick(r.EditRSSAcntName, Qt::Key_Return);
        QCOMPARE(Focused(r), QStringLiteral("EditURL"));
    }

    void portFieldsTakeDigitsOnly() {
        TAddAccountForm w(directoryFile);
        w.show();
        ToServers(w, QStringLiteral("ann@unknown.example"));
        for (QLineEdit* port : {w.EditPOPPort, w.EditSMTPPort}) {
            port->clear();
            QTest::keyClicks(port, QStringLiteral("9a-1 x2"));
            QCOMPARE(port->text(), QStringLiteral("912"));
            QTest::keyClick(port, Qt::Key_Backspace);
            QCOMPARE(port->text(), QStringLiteral("91"));
            QTest::keyClicks(port, QStringLiteral("23456"));
            QCOMPARE(port->text(), QStringLiteral("91234"));
        }
    }

    void pagesControlsAndTexts() {
        TAddAccountForm w(directoryFile);
        QCOMPARE(w.CheckSMTPAuth->x(), w.EditSMTPPort->x());
        QCOMPARE(w.windowTitle(), QStringLiteral("New account"));
        QCOMPARE(w.Capt()->text(), QStringLiteral("      New account"));
        QCOMPARE(w.size(), QSize(423, 338));
        QCOMPARE(w.TxtLabel0->text(), QStringLiteral("Step zero"));
        QCOMPARE(w.TxtLabelM4->text(), QStringLiteral("Ready"));
        QVERIFY(w.TxtLabelM4->font().bold());
        QCOMPARE(w.TxtLabelM4x->text(), QStringLiteral("  Press Finish"));
        QCOMPARE(w.TxtLabelM4xx->text(), QStringLiteral("  Change later"));
        QCOMPARE(w.HiddenEdit4->size(), QSize(0, 0));
        QVERIFY(w.HiddenEdit4->isReadOnly());
        QCOMPARE(w.EditProtocol->count(), 2);
        QCOMPARE(w.EditProtocol->itemText(1), QStringLiteral("IMAP"));
        QVERIFY(!w.EditProtocol->isEnabled() && w.EditProtocol->isHidden());
        QVERIFY(!w.ProtocolLabel->isEnabled() && w.ProtocolLabel->isHidden());
        QCOMPARE(w.EditPass->echoMode(), QLineEdit::Password);
        QCOMPARE(w.EditPass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                w.EditPass),
                 0x25CF);
        QCOMPARE(w.EditPOPPort->maxLength(), 5);
        QCOMPARE(w.EditSMTPPort->maxLength(), 5);
        QCOMPARE(w.ButtonImages.size(), 9);
        struct Button {
            TMyButton* button;
            int firstImage;
            const char* caption;
        };
        for (const Button& b : {Button{w.CancelBtn0, 0, "Cancel"}, Button{w.NextBtn0, 6, "Next"},
                                Button{w.CancelBtnM1, 0, "Cancel"}, Button{w.BackBtnM1, 3, "Back"},
                                Button{w.NextBtnM1, 6, "Next"}, Button{w.BackBtnM2, 3, "Back"},
                                Button{w.NextBtnM2, 6, "Next"}, Button{w.NextBtnM3, 6, "Next"},
                                Button{w.CancelBtnM4, 0, "Cancel"}, Button{w.BackBtnM4, 3, "Back"},
                                Button{w.FinishBtnM4, 6, "Finish"}, Button{w.BackBtnR1, 3, "Back"},
                                Button{w.FinishBtnR1, 6, "Finish"}}) {
            QVERIFY(b.button);
            QCOMPARE(b.button->Caption(), QString::fromUtf8(b.caption));
        }
        for (const char* name : {"Step0", "StepM1", "StepM2", "StepM3", "StepM4", "StepR1"})
            QVERIFY(w.Steps->findChild<QWidget*>(QString::fromUtf8(name)));
        QCOMPARE(w.MailAcntNameLabel->text(), QStringLiteral("Account name:"));
        QCOMPARE(w.RSSAcntNameLabel->text(), QStringLiteral("Feed name:"));
        QCOMPARE(w.CheckSMTPAuth->text(), QStringLiteral("Login"));
    }

    void longFieldNamesMoveTheEdits() {
        WriteFileBytes(dir / "long.ini",
                       "\xEF\xBB\xBF[AcntSet]\r\n"
                       "POPServer=Posteingangsserver (POP3):\r\n"
                       "User=Benutzername beim Posteingangsserver:\r\n"
                       "Auth=Der Postausgangsserver erfordert eine Anmeldung\r\n");
        OpenLanguageFile(dir.wide() + u"/long.ini");
        TAddAccountForm w(directoryFile);
        OpenLanguageFile(DataDir + u"/language.ini");
        for (QWidget* page : {w.StepM1, w.StepM2, w.StepM3, w.StepR1}) {
            for (QLabel* label : page->findChildren<QLabel*>()) {
                QWidget* edit = label->buddy();
                if (!edit)
                    continue;
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                         qPrintable(label->objectName()));
                QVERIFY2(label->geometry().right() < edit->x(), qPrintable(label->objectName()));
                QVERIFY2(edit->geometry().right() < w.width() - 10, qPrintable(edit->objectName()));
                QVERIFY2(edit->width() >= 60, qPrintable(edit->objectName()));
            }
        }
        QVERIFY(w.CheckSMTPAuth->sizeHint().width() <= w.CheckSMTPAuth->width());
        QVERIFY(w.CheckSMTPAuth->geometry().right() < w.width() - 10);
        // Pages whose names are short keep the common column.
        QCOMPARE(w.EditAddr->x(), w.EditURL->x());
    }

    void shippedTextsFit() {
        OpenLanguageFile(SourcePath("data/language.ini").u16string());
        TAddAccountForm w(directoryFile);
        OpenLanguageFile(DataDir + u"/language.ini");
        for (QLabel* label : w.Steps->findChildren<QLabel*>()) {
            QVERIFY2(!label->text().isEmpty(), qPrintable(label->objectName()));
            const int needed = label->wordWrap()
                                   ? label->heightForWidth(label->width())
                                   : label->fontMetrics().horizontalAdvance(label->text());
            const int room = label->wordWrap() ? label->height() : label->width();
            QVERIFY2(needed <= room, qPrintable(label->objectName()));
        }
        for (QWidget* box : {static_cast<QWidget*>(w.CheckEMail), static_cast<QWidget*>(w.CheckRSS),
                             static_cast<QWidget*>(w.CheckSMTPAuth)})
            QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->objectName()));
    }

    void placement() {
        TAddAccountForm w(directoryFile);
        QTimer::singleShot(0, &w, [&]() {
            QCOMPARE(w.pos(), ThirdDown(WorkArea(), w.size()));
            QCOMPARE(Page(w), QStringLiteral("Step0"));
            QCOMPARE(Focused(w), QStringLiteral("CheckEMail"));
            w.CancelBtnClick();
        });
        w.Execute();

        QWidget settings;
        settings.setGeometry(100, 80, 600, 500);
        settings.show();
        SetSettingsWindow(&settings);
        QTimer::singleShot(0, &w, [&]() {
            QCOMPARE(w.pos(), CenteredOver(settings.geometry(), w.size()));
            w.CancelBtnClick();
        });
        w.Execute();
        settings.hide();
        QTimer::singleShot(0, &w, [&]() {
            QCOMPARE(w.pos(), ThirdDown(WorkArea(), w.size()));
            w.CancelBtnClick();
        });
        w.Execute();
        SetSettingsWindow(nullptr);
    }
};

QTEST_MAIN(AddAccountFormTest)
#include "AddAccountFormTest.moc"
