#include "app/RootForm.h"
#include "app/InstanceGuard.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "online/IncomingStore.h"
#include "online/OnlineForm.h"
#include "online/PushWatchers.h"
#include "reading/OpenViewers.h"
#include "reading/ReadingTasks.h"
#include "reading/ViewMsgForm.h"
#include "support/TestHelpers.h"
#include "ui/ConfirmationForm.h"
#include "ui/Dialogs.h"
#include "ui/NewMailSound.h"

#include "support/QtTestSupport.h"
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// A program folder of its own for each test: Data/language.ini and a
// UserData/settings.ini with the given accounts and check interval.
struct ProgramFolder {
    TempDir dir;
    ProgramFolder(int accounts, int checkTime) {
        std::filesystem::create_directories(dir / "Data");
        WriteFileBytes(dir / "Data" / "language.ini",
                       "\xEF\xBB\xBF[Main]\r\nChk=Check mail\r\nChkAcnts=Check account\r\n"
                       "Settings=Settings\r\nHelp=Help\r\nAbout=About\r\n"
                       "[Buttons]\r\nClose=Close\r\nYes=Yes\r\nNo=No\r\n");
        InitAppPathsFor(dir.wide());
        std::filesystem::create_directories(dir / "UserData");
        TIniFileW ini(SettingsFileName());
        ini.WriteInteger(u"Main", u"CheckTime", checkTime);
        for (int n = 1; n <= accounts; ++n) {
            std::u16string key = Utf8ToWide(std::to_string(n));
            ini.WriteString(u"Accounts", key, u"x");
            // A protocol no check knows: the queued checks end at once.
            ini.WriteString(u"Acnt" + key, u"AcntName", u"Account " + key);
            ini.WriteString(u"Acnt" + key, u"Protocol", u"none");
        }
        OpenLanguageFile(DataDir + u"/language.ini");
    }
    ~ProgramFolder() { CloseLanguageFile(); }
};

// Answers the next question of the confirmation dialog.
void AnswerNextQuestion(bool yes, int* asked) {
    QTimer::singleShot(0, [yes, asked]() {
        QTRY_VERIFY(ConfirmationForm->isVisible());
        ++*asked;
        if (yes)
            ConfirmationForm->accept();
        else
            ConfirmationForm->reject();
    });
}

struct Shell {
    std::unique_ptr<TRootForm> root;
    std::unique_ptr<TOnlineForm> online;
    Shell() {
        root = std::make_unique<TRootForm>();
        CreateDialogs();
        online = std::make_unique<TOnlineForm>(*root);
        root->SetWindows(online.get(), nullptr, nullptr, nullptr);
    }
    ~Shell() {
        QTRY_VERIFY(!online->Tasks().Working);
        online.reset();
        DestroyDialogs();
        root.reset();
    }
};

class NoTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs&, int32_t) override { ++gets; }
    void AddDeleteTask(const TMailMsgs&) override {}
    void AddSendTask(int32_t, const TReplyDraft&) override {}
    int gets = 0;
};

} // namespace

class RootFormTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void menuCaptionsAndAccountItems() {
        ProgramFolder folder(3, 0);
        Shell shell;
        QCOMPARE(shell.root->n0000->text(), QStringLiteral("Check mail"));
        QCOMPARE(shell.root->n0003->text(), QStringLiteral("Close"));
        QCOMPARE(shell.root->n0001Menu->actions().size(), 3);
        QVERIFY(shell.root->n0001->isVisible());
        QVERIFY(shell.root->n0000->isEnabled());
    }

    void oneAccountHidesTheSubmenu() {
        ProgramFolder folder(1, 0);
        Shell shell;
        QVERIFY(!shell.root->n0001->isVisible());
        QVERIFY(shell.root->n0000->isEnabled());
    }

    void noAccountsAskAndTimerStillRuns() {
        ProgramFolder folder(0, 5);
        Shell shell;
        QVERIFY(!shell.root->n0000->isEnabled());
        QVERIFY(!shell.root->n0001->isVisible());
        int asked = 0;
        AnswerNextQuestion(false, &asked);
        shell.root->FormActivate();
        QCOMPARE(asked, 1);
        QVERIFY(shell.root->CheckMailTimer.isActive());
        QCOMPARE(shell.root->CheckMailTimer.interval(), 300000);
        QVERIFY(shell.online->Tasks().TaskQueue.empty());
    }

    void yesRunsTheWizard() {
        ProgramFolder folder(0, 0);
        Shell shell;
        int wizard = 0, asked = 0;
        shell.root->RunNewAccountWizard = [&]() { ++wizard; };
        AnswerNextQuestion(true, &asked);
        shell.root->FormActivate();
        QCOMPARE(wizard, 1);
        QVERIFY(!shell.root->CheckMailTimer.isActive());
    }

    void accountsAndIntervalCheckAtOnce() {
        ProgramFolder folder(2, 10);
        Shell shell;
        shell.root->FormActivate();
        QVERIFY(shell.online->Tasks().Working);
        QCOMPARE(shell.online->Tasks().TaskQueue.size(), size_t(1));
        QCOMPARE(shell.online->Tasks().TaskQueue[0].AcntIndex, -1);
        QVERIFY(!shell.online->Tasks().TaskQueue[0].Manual);
        QCOMPARE(shell.root->CheckMailTimer.interval(), 600000);
        // The second activation does nothing.
        shell.root->FormActivate();
        QCOMPARE(shell.online->Tasks().TaskQueue.size(), size_t(1));
    }

    void noIntervalNoTimer() {
        ProgramFolder folder(2, 0);
        Shell shell;
        shell.root->FormActivate();
        QVERIFY(!shell.root->CheckMailTimer.isActive());
        QVERIFY(shell.online->Tasks().TaskQueue.empty());
    }

    // Watchers start only after the first activation, follow every reload of
    // the accounts and end with the exit.
    void pushWatchersFollowTheAccounts() {
        ProgramFolder folder(0, 0);
        Shell shell;
        TPushWatchers* push = shell.root->Push();
        QVERIFY(push);
        TAcnt imap;
        imap.AcntName = u"Work";
        imap.Protocol = u"IMAP";
        imap.POPServer = u"127.0.0.1";
        imap.POPPort = 1; // nothing listens: the watcher backs off
        imap.POPUser = u"ann";
        imap.POPPass = u"secret";
        imap.AcntNo = 1;
        AccountTable = {imap};
        shell.root->AccountsLoaded();
        QCOMPARE(push->Count(), size_t(0));
        shell.root->FormActivate();
        QCOMPARE(push->Count(), size_t(1));
        AccountTable.clear();
        shell.root->AccountsLoaded();
        QCOMPARE(push->Count(), size_t(0));
        AccountTable = {imap};
        shell.root->AccountsLoaded();
        QCOMPARE(push->Count(), size_t(1));
        shell.root->Break();
        QCOMPARE(push->Count(), size_t(0));
        shell.root->AccountsLoaded();
        QCOMPARE(push->Count(), size_t(0));
        AccountTable.clear();
    }

    // Back from sleep: one check of every account at once, not one per wake.
    void wakeChecksEveryAccountOnce() {
        ProgramFolder folder(2, 10);
        Shell shell;
        shell.root->Woke(); // before the first activation: nothing
        QVERIFY(shell.online->Tasks().TaskQueue.empty());
        shell.root->FormActivate();
        QCOMPARE(shell.online->Tasks().TaskQueue.size(), size_t(1));
        shell.root->Woke();
        shell.root->Woke();
        QCOMPARE(shell.online->Tasks().TaskQueue.size(), size_t(2));
        QCOMPARE(shell.online->Tasks().TaskQueue[1].AcntIndex, -1);
        QVERIFY(!shell.online->Tasks().TaskQueue[1].Manual);
    }

    void wakeWithoutAutomaticChecksChecksNothing() {
        ProgramFolder folder(2, 0);
        Shell shell;
        shell.root->FormActivate();
        shell.root->Woke();
        QVERIFY(shell.online->Tasks().TaskQueue.empty());
    }

    void menuChecksAreManual() {
        ProgramFolder folder(2, 0);
        Shell shell;
        shell.root->n0000->trigger();
        QVERIFY(shell.online->Tasks().TaskQueue.at(0).Manual);
        shell.root->n0001Menu->actions().at(1)->trigger();
        QCOMPARE(shell.online->Tasks().TaskQueue.size(), size_t(2));
        QCOMPARE(shell.online->Tasks().TaskQueue[1].AcntIndex, 1);
    }

    void closeSequenceClosesTheConfigurationWindows() {
        ProgramFolder folder(1, 5);
        Shell shell;
        int closed = 0;
        shell.root->CloseConfigWindows = [&]() {
            ++closed;
            QVERIFY(!shell.root->CheckMailTimer.isActive()); // stopped first
        };
        shell.root->CheckMailTimer.start();
        shell.root->Close();
        QCOMPARE(closed, 1);
        shell.root->Close(); // only once
        QCOMPARE(closed, 1);
    }

    // One sound per popup that announces new items, none for a check that
    // found nothing, none at all with the box off. The sound plays in a
    // player program started for it: libcanberra never enters this one.
    void newMailSound() {
        ProgramFolder folder(1, 0);
        Shell shell;
        int sounds = 0;
        SetNewMailSoundPlayer([&sounds] {
            ++sounds;
            return true;
        });
        NewMailSound = true;
        shell.root->OnTaskEvent(TNewMessages{3, 1});
        shell.root->OnTaskEvent(TNewMessages{0, 1});
        shell.root->OnTaskEvent(TNewMessages{1, 2});
        QCOMPARE(sounds, 2);
        SetNewMailSoundPlayer({});
        NewMailSound = false;
        shell.root->OnTaskEvent(TNewMessages{2, 1});
        QVERIFY(!NewMailSoundLoaded());

        // The player started with its option, and nothing loaded here.
        const std::filesystem::path heard = folder.dir / "player-heard";
        const std::filesystem::path script = folder.dir / "player.sh";
        WriteFileBytes(script, "#!/bin/sh\necho \"$@\" > '" + heard.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        SetNewMailSoundProgram(script.string());
        NewMailSound = true;
        shell.root->OnTaskEvent(TNewMessages{1, 1});
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(heard) &&
                                     ReadFileBytes(heard) == "--play-new-mail-sound\n",
                                 10000);
        QVERIFY(!NewMailSoundLoaded());
        // A player that can't be started is no failure of the popup.
        SetNewMailSoundProgram((folder.dir / "none").string());
        QVERIFY(!PlayNewMailSound());
        SetNewMailSoundProgram({});

        // The player's own work with the real library, whether or not this
        // machine has a sound device to play it on.
        const int played = PlayNewMailSoundAndWait();
        QVERIFY(played == 0 || played == 1);
        QVERIFY(NewMailSoundLoaded());
    }

    void tlsSeenIsWrittenIntoItsAccountsSection() {
        ProgramFolder folder(2, 0);
        Shell shell;
        QVERIFY(!AccountTable.at(1).TLSSeen);
        // What a worker posts after the first STLS of account 2, and a post
        // for an account removed meanwhile.
        shell.root->OnTaskEvent(TTlsSeen{2});
        shell.root->OnTaskEvent(TTlsSeen{9});
        QVERIFY(!AccountTable.at(0).TLSSeen);
        QVERIFY(AccountTable.at(1).TLSSeen);
        TIniFileW ini(SettingsFileName());
        QVERIFY(ini.ReadBool(u"Acnt2", u"TLSSeen", false));
        QVERIFY(!ini.ReadBool(u"Acnt1", u"TLSSeen", false));
        QVERIFY(!ini.SectionExists(u"Acnt9"));
        // Read back as any reload does.
        LoadAccounts();
        QVERIFY(AccountTable.at(1).TLSSeen);
        QVERIFY(!AccountTable.at(0).TLSSeen);
    }

    void smtpTlsSeenIsWrittenBesideTlsSeen() {
        ProgramFolder folder(2, 0);
        Shell shell;
        // What a worker posts after the first STARTTLS of account 1's SMTP
        // server: the incoming server's memory stays as it was.
        shell.root->OnTaskEvent(TTlsSeen{1, true});
        QVERIFY(AccountTable.at(0).SMTPTLSSeen);
        QVERIFY(!AccountTable.at(0).TLSSeen);
        QVERIFY(!AccountTable.at(1).SMTPTLSSeen);
        TIniFileW ini(SettingsFileName());
        QVERIFY(ini.ReadBool(u"Acnt1", u"SMTPTLSSeen", false));
        QVERIFY(!ini.ReadBool(u"Acnt1", u"TLSSeen", false));
        QVERIFY(!ini.ReadBool(u"Acnt2", u"SMTPTLSSeen", false));
        LoadAccounts();
        QVERIFY(AccountTable.at(0).SMTPTLSSeen);
        QVERIFY(!AccountTable.at(0).TLSSeen);
    }

    void blinkPhases() {
        ProgramFolder folder(0, 0);
        Shell shell;
        TRootForm& r = *shell.root;
        r.StartBlinking();
        QVERIFY(r.BlinkTimer.isActive());
        QCOMPARE(r.BlinkTimer.interval(), 700);
        r.BlinkTimerTimer();
        QCOMPARE(r.ShownIcon, 2); // the second blink icon first
        r.BlinkTimerTimer();
        QCOMPARE(r.ShownIcon, 1);
        r.BlinkTimerTimer();
        QCOMPARE(r.ShownIcon, 2);
        r.StopBlinking();
        QCOMPARE(r.ShownIcon, 0);
        QVERIFY(!r.BlinkTimer.isActive());
    }

    void trayClickOnlyWhileBlinking() {
        ProgramFolder folder(0, 0);
        Shell shell;
        TRootForm& r = *shell.root;
        r.CoolTrayIconClick();
        QVERIFY(!r.Blinking);
        r.StartBlinking();
        r.CoolTrayIconClick();
        QVERIFY(!r.Blinking);
        QCOMPARE(r.ShownIcon, 0);
    }

    void breakRequestLine() {
        struct Case {
            const char* line;
            bool ends;
        } cases[] = {{"OSRBreak 1157\n", true},
                     {"OSRBreak 1157", true},
                     {"OSRBreak 1156\n", false},
                     {"OSRBreak\n", false},
                     {"", false}};
        for (const auto& c : cases)
            QCOMPARE(InstanceGuard::IsBreakRequest(c.line), c.ends);
    }

    // The worker's report that a fetch is over reaches the viewer of its
    // slot, and no closed one.
    void arrivalReachesItsViewer() {
        ProgramFolder folder(1, 0);
        Shell shell;
        NoTasks tasks;
        QPointer<TViewMsgForm> viewer = new TViewMsgForm(tasks);
        viewer->SetSlot(RegisterViewer(viewer));
        TMailMsg entry;
        entry.Number = 5;
        entry.Subj = u"waiting";
        viewer->ShowMail(entry);
        QCOMPARE(tasks.gets, 1);
        QVERIFY(viewer->ProgressPanel->isVisible());
        ForceIncomingDir(UserDataDir);
        WriteMessageFile(UserDataDir, 5, "Subject: fetched\r\n\r\nthe body\r\n");
        shell.root->OnTaskEvent(TArrival{viewer->Slot});
        QVERIFY(viewer->ProgressPanel->isHidden());
        QCOMPARE(viewer->MsgSubj->text(), QStringLiteral("fetched"));
        const int32_t slot = viewer->Slot;
        delete viewer;
        shell.root->OnTaskEvent(TArrival{slot});
        shell.root->OnTaskEvent(TArrival{-1});
    }

    void secondInstanceAndBreakThroughTheSocket() {
        TempDir runtime;
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        QVERIFY(!InstanceGuard::OtherInstanceRunning());
        InstanceGuard guard;
        QVERIFY(guard.Listen());
        QVERIFY(InstanceGuard::OtherInstanceRunning());
        QSignalSpy spy(&guard, &InstanceGuard::BreakRequested);
        QVERIFY(InstanceGuard::SendLine("OSRBreak 1156"));
        QVERIFY(InstanceGuard::SendLine("OSRBreak 1157"));
        QTRY_COMPARE(spy.count(), 1);
    }

    void staleSocketIsTakenOver() {
        TempDir runtime;
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        // What a killed copy leaves behind: the socket file with no server.
        WriteFileBytes(InstanceGuard::ServerName().toStdString(), "");
        QVERIFY(!InstanceGuard::OtherInstanceRunning());
        InstanceGuard guard;
        QVERIFY(guard.Listen());
        QVERIFY(InstanceGuard::OtherInstanceRunning());
    }
};

QTEST_MAIN(RootFormTest)
#include "RootFormTest.moc"
