// Mail read the whole way through the real queue and a real Dovecot: a check
// stores the records, the list shows them, a viewer opened on each shows the
// stored header while the worker fetches the message, then the message.
// POP3 from INBOX, IMAP from a mailbox other than INBOX.
#include "app/RootForm.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/LanguageFile.h"
#include "online/OnlineForm.h"
#include "reading/MessageBrowser.h"
#include "reading/MsgListForm.h"
#include "reading/OpenViewers.h"
#include "reading/ReadingTasks.h"
#include "reading/ViewMsgForm.h"
#include "reading/ViewerOpening.h"
#include "support/DovecotServer.h"
#include "support/TestHelpers.h"
#include "ui/Dialogs.h"

#include "support/QtTestSupport.h"
#include <QLabel>
#include <QPointer>
#include <QtTest>
#include <memory>

namespace {

std::string Message(const std::string& subject) {
    return "From: Sender <s@example.org>\r\nTo: reader@example.org\r\nSubject: " + subject +
           "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nContent-Type: text/plain; "
           "charset=utf-8\r\n\r\nBody of " +
           subject + "\r\n";
}

TAcnt Account(int32_t number, const std::u16string& protocol, uint16_t port,
              const std::string& user) {
    TAcnt a;
    a.AcntType = 0;
    a.AcntNo = number;
    a.AcntName = protocol + u" account";
    a.Addr = u"reader@example.org";
    a.Protocol = protocol;
    a.POPServer = u"127.0.0.1";
    a.POPPort = port;
    a.POPUser = Utf8ToWide(user);
    a.POPPass = u"pw";
    a.OnlyNew = true;
    return a;
}

} // namespace

class ReadingFetchTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FailOnUnexpectedWarnings(); }

    void previewThenFetchedMessageForPop3AndImapMailbox() {
        std::string why;
        bool mustFail = false;
        auto server =
            TDovecotServer::StartOrExplain({{"pop", "pw"}, {"imap", "pw"}}, why, mustFail);
        if (!server) {
            if (mustFail)
                QFAIL(why.c_str());
            QSKIP(why.c_str());
        }
        server->AddMessage("pop", "INBOX", Message("From the POP3 inbox"));
        server->AddMessage("imap", "Entw&APw-rfe", Message("From a draft folder"));

        TempDir dir;
        std::filesystem::create_directories(dir / "Data");
        WriteFileBytes(dir / "Data" / "language.ini", "\xEF\xBB\xBF[Main]\r\nChk=Check\r\n");
        InitAppPathsFor(dir.wide());
        std::filesystem::create_directories(dir / "UserData");
        {
            TIniFileW ini(SettingsFileName());
            ini.WriteInteger(u"Main", u"CheckTime", 0);
            ini.WriteString(u"Main", u"CAFile", Utf8ToWide(server->CaFile()));
            ini.WriteInteger(u"Main", u"ReplyTimeout", 20);
        }
        OpenLanguageFile(DataDir + u"/language.ini");
        {
            auto root = std::make_unique<TRootForm>();
            CreateDialogs();
            auto online = std::make_unique<TOnlineForm>(*root);
            QueueReadingTasks tasks(*online);
            auto list = std::make_unique<TMsgListForm>(tasks);
            list->OpenViewer = [&tasks, l = list.get()](const TMailMsg& entry) {
                OpenMessageViewer(entry, tasks, l);
            };
            root->SetWindows(online.get(), nullptr, nullptr, nullptr);
            root->SetMessageList(list.get());
            AccountTable = {Account(1, u"POP3", server->Pop3Port(), "pop"),
                            Account(2, u"IMAP", server->ImapPort(), "imap")};

            online->AddCheckTask(-1, false);
            QTRY_VERIFY_WITH_TIMEOUT(!online->Tasks().Working, 60000);
            QTRY_VERIFY(root->Blinking);
            root->CoolTrayIconClick();
            const TMailMsgs entries = list->Rows().Messages();
            QCOMPARE(entries.size(), size_t(2));

            for (const TMailMsg& entry : entries) {
                const bool imap = entry.Acnt == 2;
                QCOMPARE(entry.Mailbox.empty(), !imap);
                OpenMessageViewer(entry, tasks, list.get());
                QPointer<TViewMsgForm> viewer = OpenViewers.back();
                QVERIFY(viewer);
                // The stored header and the animation while the worker fetches.
                QVERIFY(viewer->ProgressPanel->isVisible());
                QCOMPARE(viewer->MsgSubj->text(), QString::fromStdU16String(entry.Subj));
                QTRY_VERIFY_WITH_TIMEOUT(!viewer->ProgressPanel->isVisible(), 60000);
                QVERIFY(!viewer->CantLoadPanel->isVisible());
                QCOMPARE(viewer->LoadedSubject, entry.Subj);
                QVERIFY(viewer->MessageWindow->toPlainText().contains(
                    QStringLiteral("Body of ") + QString::fromStdU16String(entry.Subj)));
                QVERIFY(!list->Rows().Messages()[&entry - &entries[0]].NotDownloaded);
            }
            QTRY_VERIFY(!online->Tasks().Working);
            DestroyAllViewers();
            list.reset();
            online.reset();
            DestroyDialogs();
            root.reset();
        }
        AccountTable.clear();
        CloseLanguageFile();
    }
};

QTEST_MAIN(ReadingFetchTest)
#include "ReadingFetchTest.moc"
