// The root and the reading windows together: what a run left unlisted is
// announced, the blinking icon opens the list, a finished fetch reaches its
// viewer, and the close sequence ends the list and every viewer.
#include "app/RootForm.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "online/IncomingStore.h"
#include "online/OnlineForm.h"
#include "online/UnlistedRecords.h"
#include "reading/MsgListForm.h"
#include "reading/OpenViewers.h"
#include "reading/ReadingTasks.h"
#include "reading/ViewMsgForm.h"
#include "reading/ViewerOpening.h"
#include "support/TestHelpers.h"
#include "ui/Dialogs.h"

#include "support/QtTestSupport.h"
#include <QPointer>
#include <QtTest>
#include <memory>

namespace {

struct ProgramFolder {
    TempDir dir;
    ProgramFolder() {
        std::filesystem::create_directories(dir / "Data");
        WriteFileBytes(dir / "Data" / "language.ini", "\xEF\xBB\xBF[Main]\r\nChk=Check mail\r\n");
        InitAppPathsFor(dir.wide());
        std::filesystem::create_directories(dir / "UserData");
        TIniFileW ini(SettingsFileName());
        ini.WriteInteger(u"Main", u"CheckTime", 0);
        ini.WriteString(u"Accounts", u"1", u"x");
        ini.WriteString(u"Acnt1", u"AcntName", u"Home");
        ini.WriteString(u"Acnt1", u"Addr", u"me@example.org");
        ini.WriteString(u"Acnt1", u"Protocol", u"POP3");
        OpenLanguageFile(DataDir + u"/language.ini");
    }
    ~ProgramFolder() { CloseLanguageFile(); }
};

struct RecordingTasks : ReadingTasks {
    std::vector<int32_t> gets;
    void AddGetTask(const TMailMsgs&, int32_t viewerIndex) override { gets.push_back(viewerIndex); }
    void AddDeleteTask(const TMailMsgs&) override {}
    void AddSendTask(int32_t, const TReplyDraft&) override {}
};

TMailMsg Record(const std::u16string& subject) {
    TMailMsg m;
    m.From = u"Ann <ann@example.org>";
    m.Subj = subject;
    m.Acnt = 1;
    m.UID = subject;
    return m;
}

void StoreRecords(int count) {
    ForceIncomingDir(UserDataDir);
    std::vector<TMailMsg> records;
    for (int i = 0; i < count; ++i)
        records.push_back(Record(u"Message " + Utf8ToWide(std::to_string(i + 1))));
    AppendRecords(UserDataDir, records);
}

struct Shell {
    RecordingTasks tasks;
    std::unique_ptr<TRootForm> root;
    std::unique_ptr<TMsgListForm> list;
    std::unique_ptr<TOnlineForm> online;
    Shell() {
        root = std::make_unique<TRootForm>();
        CreateDialogs();
        list = std::make_unique<TMsgListForm>(tasks);
        list->OpenViewer = [this](const TMailMsg& entry) {
            OpenMessageViewer(entry, tasks, list.get());
        };
        online = std::make_unique<TOnlineForm>(*root);
        root->SetWindows(online.get(), nullptr, nullptr, nullptr);
        root->SetMessageList(list.get());
    }
    ~Shell() {
        DestroyAllViewers();
        online.reset();
        list.reset();
        DestroyDialogs();
        root.reset();
    }
};

} // namespace

class ReadingWiringTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    // A run killed after storing a batch leaves records that are marked seen:
    // the next start keeps and announces them instead of emptying the store.
    void recordsAKilledRunNeverListedAreAnnouncedAtStart() {
        struct Case {
            const char* name;
            int stored;
            int listedUpTo; // -1: never listed
            bool announced;
        } cases[] = {
            {"never listed", 3, -1, true},
            {"partly listed", 3, 2, true},
            {"all listed", 3, 3, false},
            {"empty store", 0, -1, false},
        };
        for (const auto& c : cases) {
            ProgramFolder folder;
            StoreRecords(c.stored);
            if (c.listedUpTo >= 0)
                MarkListedUpTo(UserDataDir, c.listedUpTo);
            Shell shell;
            shell.root->FormActivate();
            QVERIFY2(shell.root->Blinking == c.announced, c.name);
            QVERIFY2(FileExistsW(HeadersFileName(UserDataDir)) == c.announced, c.name);
            if (c.announced) {
                shell.root->CoolTrayIconClick();
                QVERIFY2(shell.list->isVisible(), c.name);
                QCOMPARE(FindUnlistedRecords(UserDataDir).Count, 0);
            }
        }
    }

    void blinkingIconOpensTheListOfStoredMessages() {
        ProgramFolder folder;
        Shell shell;
        StoreRecords(2);
        shell.root->StartBlinking();
        shell.root->CoolTrayIconClick();
        QVERIFY(shell.list->isVisible());
        QVERIFY(!shell.root->Blinking);
        QCOMPARE(shell.list->Rows().Messages().size(), size_t(2));
    }

    // The fetch result finds its viewer by slot; a closed viewer's slot is
    // passed over.
    void aFinishedFetchReachesItsViewerOnly() {
        ProgramFolder folder;
        Shell shell;
        StoreRecords(1);
        TMailMsg entry = Record(u"Message 1");
        entry.Number = 1;
        OpenMessageViewer(entry, shell.tasks, shell.list.get());
        OpenMessageViewer(entry, shell.tasks, shell.list.get());
        QCOMPARE(shell.tasks.gets.size(), size_t(2));
        const int32_t first = shell.tasks.gets[0], second = shell.tasks.gets[1];
        QPointer<TViewMsgForm> kept = ViewerAt(second);
        QVERIFY(kept && kept->ProgressPanel->isVisible());
        ViewerAt(first)->CloseBtnClick();
        QTRY_VERIFY(ViewerAt(first) == nullptr);
        WriteMessageFile(UserDataDir, 1,
                         "From: Ann <ann@example.org>\r\nSubject: Message 1\r\n\r\nHello\r\n");
        shell.root->MessageFetched(first);
        shell.root->MessageFetched(second);
        QVERIFY(kept);
        QVERIFY(!kept->ProgressPanel->isVisible());
        QCOMPARE(kept->LoadedSubject, std::u16string(u"Message 1"));
    }

    void closeSequenceEndsTheListAndEveryViewer() {
        ProgramFolder folder;
        Shell shell;
        StoreRecords(1);
        shell.root->ShowMessages();
        TMailMsg entry = Record(u"Message 1");
        entry.Number = 1;
        OpenMessageViewer(entry, shell.tasks, shell.list.get());
        QPointer<TViewMsgForm> viewer = ViewerAt(shell.tasks.gets.back());
        {
            TIniFileW ini(SettingsFileName());
            ini.WriteBool(u"Main", u"ShowAdvert", false);
            ini.WriteBool(u"Main", u"ShowFeedback", false);
        }
        shell.root->Close();
        QVERIFY(!shell.list->isVisible());
        QTRY_VERIFY(viewer.isNull());
        QVERIFY(!FileExistsW(HeadersFileName(UserDataDir)));
    }
};

QTEST_MAIN(ReadingWiringTest)
#include "ReadingWiringTest.moc"
