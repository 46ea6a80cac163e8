// A check of an account stored without its password, from the tray menu to
// a real Dovecot: the worker has the main thread show the password prompt,
// the answer typed into it is what the POP3 login sends.
#include "app/RootForm.h"
#include "config/PasswordForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "core/MemIniFileW.h"
#include "core/StoredPassword.h"
#include "online/OnlineForm.h"
#include "online/UidFile.h"
#include "support/DovecotServer.h"
#include "support/QtTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QtTest>

#include <memory>
#include <mutex>

namespace {

// The root window with what the worker asked of it written down; popups are
// not shown.
class RecordingRoot : public TRootForm {
public:
    // The password requests and the popup events, in order, as text.
    std::vector<std::string> calls;
    // Counts recorded calls made off the application's thread; the tests expect 0.
    int offMainThread = 0;

    // Records the request, then keeps the root's own behaviour of showing the prompt. The first
    // account's POP3 password is recorded as "ask 0 P".
    bool AskPassword(int32_t position, char letter) override {
        Note("ask " + std::to_string(position) + " " + letter);
        return TRootForm::AskPassword(position, letter);
    }
    void OnTaskEvent(const TTaskEvent& event) override {
        // Settings and tooltip bookkeeping are the root's own; popups are
        // written down.
        if (std::holds_alternative<TTlsSeen>(event) ||
            std::holds_alternative<TAccountChecked>(event) ||
            std::holds_alternative<TActionDone>(event) ||
            std::holds_alternative<TCheckEnded>(event))
            TRootForm::OnTaskEvent(event);
        else
            Note(DescribeTaskEvent(event));
    }

private:
    void Note(std::string call) {
        offMainThread += QThread::currentThread() != qApp->thread();
        calls.push_back(std::move(call));
    }
};

// A program folder with one POP3 account on the test server, stored without
// its password.
struct ProgramFolder {
    TempDir dir;
    // POPPass is written empty, so the account has no stored password and a check must ask for
    // one.
    ProgramFolder(uint16_t port, const std::string& user, const std::string& caFile) {
        std::filesystem::create_directories(dir / "Data");
        WriteFileBytes(dir / "Data" / "language.ini",
                       "\xEF\xBB\xBF[Buttons]\r\nOK=OK\r\nCancel=Cancel\r\n"
                       "[Password]\r\nPOP=Password of the POP3 server\r\nRemember=Keep it\r\n");
        InitAppPathsFor(dir.wide());
        EnsureUserDataDir();
        TIniFileW ini(SettingsFileName());
        ini.WriteInteger(u"Main", u"CheckTime", 0);
        // The server offers STLS; its certificate comes from the test CA.
        ini.WriteString(u"Main", u"CAFile", Utf8ToWide(caFile));
        // Account number 1 goes with section Acnt1, and with UidFileName(UserDataDir, 1) in the
        // test.
        ini.WriteString(u"Accounts", u"1", u"Test <anna@example.org>");
        ini.WriteString(u"Acnt1", u"AcntName", u"Test");
        ini.WriteString(u"Acnt1", u"Addr", u"anna@example.org");
        ini.WriteString(u"Acnt1", u"Protocol", u"POP3");
        ini.WriteString(u"Acnt1", u"POPServer", u"127.0.0.1");
        ini.WriteInteger(u"Acnt1", u"POPPort", port);
        ini.WriteString(u"Acnt1", u"POPUser", Utf8ToWide(user));
        ini.WriteString(u"Acnt1", u"POPPass", u"");
        OpenLanguageFile(DataDir + u"/language.ini");
    }
    ~ProgramFolder() { CloseLanguageFile(); }
};

// Builds the windows in dependency order: root, dialogs, the online form on the root, the password
// form, then hooks them into the root.
struct Shell {
    std::unique_ptr<RecordingRoot> root;
    std::unique_ptr<TOnlineForm> online;
    std::unique_ptr<TPasswordForm> password;
    Shell() {
        root = std::make_unique<RecordingRoot>();
        CreateDialogs();
        online = std::make_unique<TOnlineForm>(*root);
        password = std::make_unique<TPasswordForm>();
        root->SetWindows(online.get(), nullptr, nullptr, nullptr);
        root->SetPasswordForm(password.get());
    }
    ~Shell() {
        // Waits up to 30 s for the worker to finish before anything is destroyed, so it never
        // reaches a form that is gone. Destruction runs in reverse order of building.
        QTRY_VERIFY_WITH_TIMEOUT(!online->Tasks().Working, 30000);
        password.reset();
        online.reset();
        DestroyDialogs();
        root.reset();
    }
};

// Answers the prompt from inside its own modal loop once it is on screen:
// types `typed` and presses Enter, or with an empty text presses Escape.
class PromptAnswerer : public QObject {
public:
    // The 20 ms timer keeps firing inside the form's modal loop, which is how it answers a prompt
    // that blocks.
    PromptAnswerer(TPasswordForm& form, QString typed, bool remember)
        : form_(form), typed_(std::move(typed)), remember_(remember) {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    // Number of times the prompt was found on screen. Once answered, the form hides and Poll
    // returns early, so a single prompt counts 1.
    int answered = 0;
    bool shownOnMainThread = false;

private:
    void Poll() {
        if (!form_.isVisible())
            return;
        ++answered;
        // True only if the poll runs on the form's thread and that thread is the application's
        // main thread.
        shownOnMainThread =
            QThread::currentThread() == form_.thread() && form_.thread() == qApp->thread();
        if (typed_.isEmpty()) {
            QTest::keyClick(form_.EditPass, Qt::Key_Escape);
            return;
        }
        QTest::keyClicks(form_.EditPass, typed_);
        // Clicking the label switches "Keep it" on.
        if (remember_)
            QTest::mouseClick(form_.RememberLabel, Qt::LeftButton);
        QTest::keyClick(form_.EditPass, Qt::Key_Return);
    }
    TPasswordForm& form_;
    QString typed_;
    bool remember_;
    QTimer timer_;
};

} // namespace

class PasswordPromptCheckTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TDovecotServer> server;
    // Why the server could not start; init skips each test with this text.
    std::string why;
    std::unique_ptr<ScopedCodePage> codePage;

private slots:
    void initTestCase() {
        // Sets the code page to windows-1252 for the whole test case, until cleanupTestCase resets
        // it.
        codePage = std::make_unique<ScopedCodePage>("windows-1252");
        bool mustFail = false;
        // When mustFail comes back true, a missing server fails the run instead of skipping it.
        server = TDovecotServer::StartOrExplain({{"anna", "pw-anna"}}, why, mustFail);
        if (!server && mustFail)
            QFAIL(why.c_str());
        if (server)
            server->AddMessage("anna", "INBOX",
                               "From: Bob <bob@example.org>\r\nSubject: Hello\r\n"
                               "Date: Tue, 05 Mar 2024 14:07:09 +0000\r\n\r\nHi\r\n");
    }
    void cleanupTestCase() {
        server.reset();
        codePage.reset();
    }
    void init() {
        if (!server)
            QSKIP(why.c_str());
        FailOnUnexpectedWarnings();
    }

    void typedPasswordReachesTheLogin_data() {
        // typed is what the prompt receives, with an empty text meaning Escape. reports is the
        // expected calls after the ask. seen is the expected number of UID file entries after the
        // check.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<int>("seen");
        QTest::newRow("the right password")
            << QStringLiteral("pw-anna") << QStringList{QStringLiteral("new 1 kinds 1")} << 1;
        QTest::newRow("a wrong password")
            << QStringLiteral("not-it")
            << QStringList{QStringLiteral("note 5 kind 2"), QStringLiteral("note 11 kind 0")} << 0;
        QTest::newRow("cancelled")
            << QString() << QStringList{QStringLiteral("note 11 kind 0")} << 0;
    }
    void typedPasswordReachesTheLogin() {
        QFETCH(QString, typed);
        QFETCH(QStringList, reports);
        QFETCH(int, seen);
        ProgramFolder folder(server->Pop3Port(), "anna", server->CaFile());
        Shell shell;
        PromptAnswerer answerer(*shell.password, typed, false);
        // Starts the check the same way the tray menu's "check all accounts" does.
        shell.root->n0000->trigger(); // the tray's "check all accounts"
        QTRY_VERIFY_WITH_TIMEOUT(!shell.online->Tasks().Working, 30000);

        QCOMPARE(answerer.answered, 1);
        QVERIFY(answerer.shownOnMainThread);
        QStringList expected{QStringLiteral("ask 0 P")};
        expected += reports;
        QStringList calls;
        for (const std::string& c : shell.root->calls)
            calls << QString::fromStdString(c);
        // Joined with " | ", so a mismatch shows the whole sequence at once.
        QCOMPARE(calls.join(" | "), expected.join(" | "));
        QCOMPARE(shell.root->offMainThread, 0);
        // The typed password is kept in memory for the account even when not remembered; a
        // cancelled prompt leaves it empty.
        QCOMPARE(QString::fromStdU16String(AccountTable.at(0).POPPass), typed);
        QCOMPARE(ReadUidFile(UidFileName(UserDataDir, 1)).size(), size_t(seen));
        // Not remembered: the file still has no password.
        TMemIniFileW ini(SettingsFileName());
        QVERIFY(ini.ReadString(u"Acnt1", u"POPPass", u"").empty());
    }

    // With "Keep it" clicked, the settings file holds the password in stored form. After
    // LoadAccounts the next check asks nothing: its only call is "note 11 kind 0".
    void rememberedPasswordIsNotAskedAgain() {
        ProgramFolder folder(server->Pop3Port(), "anna", server->CaFile());
        Shell shell;
        {
            PromptAnswerer answerer(*shell.password, QStringLiteral("pw-anna"), true);
            shell.root->n0000->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!shell.online->Tasks().Working, 30000);
            QCOMPARE(answerer.answered, 1);
        }
        TMemIniFileW ini(SettingsFileName());
        QCOMPARE(ReadStoredPassword(ini.ReadString(u"Acnt1", u"POPPass", u"")), u"pw-anna");
        // After a reload (any change of accounts) the next check logs in
        // with the remembered password and finds nothing new.
        LoadAccounts();
        shell.root->calls.clear();
        shell.root->n0000->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.online->Tasks().Working, 30000);
        QCOMPARE(QString::fromStdString(shell.root->calls.empty() ? "" : shell.root->calls.back()),
                 QStringLiteral("note 11 kind 0"));
        // Exactly one call, so no "ask" came before the note.
        QCOMPARE(shell.root->calls.size(), size_t(1));
    }
};

QTEST_MAIN(PasswordPromptCheckTest)
#include "PasswordPromptCheckTest.moc"
