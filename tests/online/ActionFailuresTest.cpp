// A fetch, deletion or reply that fails reaches the note and the log, and
// the tray's tooltip keeps one line for the last failure of each kind of
// work until that work of that account succeeds: a reply that was not sent
// is lost unless the user learns of it, even when its note lay under another
// popup. Against the fake POP3 server, scripted servers and the SMTP sink.

#include "FakePop3Server.h"
#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "online/CheckSummary.h"
#include "online/FailureNotes.h"
#include "online/TaskRunner.h"
#include "support/MailScripts.h"
#include "support/ScriptedServer.h"
#include "support/SmtpSink.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TAcnt Account(uint16_t port) {
    TAcnt a;
    a.AcntType = 0;
    a.AcntName = u"Work mail";
    a.Protocol = u"POP3";
    a.POPServer = u"127.0.0.1";
    a.POPPort = port;
    a.POPUser = u"user";
    a.POPPass = u"secret";
    a.AcntNo = 3;
    return a;
}

TOnlineTask MessageTask(TTaskKind kind) {
    TMailMsg m;
    m.Acnt = 3;
    m.UID = u"a";
    m.Number = 1;
    TOnlineTask task;
    task.Kind = kind;
    task.Msgs = {m};
    task.ViewerIndex = 0;
    return task;
}

TOnlineTask SendTask() {
    TOnlineTask task;
    task.Kind = TTaskKind::Send;
    task.AcntIndex = 0;
    task.MsgText = "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: x\r\n\r\nbody\r\n";
    return task;
}

TAcnt SmtpAccount(const TSmtpSink& sink, const char16_t* password) {
    TAcnt a = Account(110);
    a.SMTPServer = u"127.0.0.1";
    a.SMTPPort = sink.PlainPort();
    a.SMTPAuth = true;
    a.SMTPUser = u"ann";
    a.SMTPPass = password;
    return a;
}

class ActionFailuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string()));
    }
    void TearDown() override { CloseLanguageFile(); }

    // Runs the task as the queue would, hands what it posted to the summary
    // and gives the notes; the tooltip and the log are kept.
    std::vector<TNote> Run(const TOnlineTask& task, const TAcnt& account,
                           const std::string& caFile = {}) {
        FakeTaskHost host;
        TWorkerContext ctx;
        ctx.Accounts = {account};
        ctx.UserDataDir = dir_.wide();
        ctx.NotifyOn = true;
        ctx.Connection = MakeConnectionSettings(5, 5, caFile);
        ctx.Actions = DefaultTaskActions();
        ctx.Host = &host;
        TTaskRunner(task, ctx).Execute();
        done_.clear();
        for (const TTaskEvent& e : host.Events()) {
            if (const auto* event = std::get_if<TActionDone>(&e)) {
                done_.push_back(*event);
                summary_.ActionDone(*event);
            }
        }
        tip_ = U8(summary_.ToolTip(u"Ostrel", {}));
        log_ = ReadFileBytes(dir_ / "ostrel.log");
        return host.Notes();
    }

    TempDir dir_;
    TCheckSummary summary_;
    std::vector<TActionDone> done_;
    std::string tip_;
    std::string log_;
    ScopedCodePage codePage_{"windows-1252"};
};

TEST_F(ActionFailuresTest, ALostReplyStaysInTheTooltipUntilAReplyOfItsAccountIsSent) {
    TSmtpSink sink("ann", "secret");
    const std::vector<TNote> failed = Run(SendTask(), SmtpAccount(sink, u"wrong"), sink.CaFile());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Number, 16);
    ASSERT_EQ(done_.size(), 1u);
    EXPECT_EQ(done_[0].Task, TTaskKind::Send);
    EXPECT_EQ(done_[0].Failure.Kind, TFailureKind::LoginRefused);
    EXPECT_NE(tip_.find("\nReply not sent \xe2\x80\x94 Work mail: the server refused the password"),
              std::string::npos)
        << tip_;

    // A prompt cancelled before the next reply reaches no server: the line stays.
    EXPECT_TRUE(Run(SendTask(), SmtpAccount(sink, u"")).empty());
    EXPECT_TRUE(done_.empty());
    EXPECT_NE(tip_.find("Reply not sent"), std::string::npos) << tip_;

    const std::vector<TNote> sent = Run(SendTask(), SmtpAccount(sink, u"secret"), sink.CaFile());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Number, 22);
    ASSERT_EQ(done_.size(), 1u);
    EXPECT_FALSE(done_[0].Failure.Failed());
    EXPECT_EQ(tip_, "Ostrel");
    EXPECT_NE(log_.find("send \"Work mail\" SMTP: ok"), std::string::npos) << log_;
}

// Each kind of work keeps its own line; a success of one kind, or of another
// account, leaves the others'.
TEST_F(ActionFailuresTest, FetchAndDeletionFailuresKeepALineEachUntilTheirWorkSucceeds) {
    // The server closes the connection in the middle of the message: no note
    // (none was ever shown for it), but the log and the tooltip tell it.
    TScriptedServer broken(std::string(kPop3LoginScript) + R"(
C: UIDL
S: +OK
S: 1 a
S: .
C: RETR 1
S: +OK
S: Subject: cut
close
)");
    EXPECT_TRUE(Run(MessageTask(TTaskKind::Get), Account(broken.Port())).empty());
    ASSERT_EQ(done_.size(), 1u);
    EXPECT_EQ(done_[0].Failure.Kind, TFailureKind::ClosedByServer);
    EXPECT_NE(log_.find("fetch \"Work mail\": failed"), std::string::npos) << log_;
    EXPECT_NE(log_.find("reason ClosedByServer"), std::string::npos) << log_;
    EXPECT_NE(tip_.find("\nMessage not fetched \xe2\x80\x94 Work mail: the server closed the "
                        "connection"),
              std::string::npos)
        << tip_;

    const std::vector<TNote> notes = Run(MessageTask(TTaskKind::Delete), Account(ClosedPort()));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Number, 5);
    const std::string refused = "Not deleted on the server \xe2\x80\x94 Work mail: connection "
                                "refused by 127.0.0.1";
    EXPECT_NE(tip_.find("\nMessage not fetched"), std::string::npos) << tip_;
    EXPECT_NE(tip_.find("\n" + refused), std::string::npos) << tip_;

    // The same work of another account does not clear the line.
    FakePop3Server server({}, {{"a", "Subject: a\r\n", 100, "text\r\n"}});
    TAcnt other = Account(server.Port());
    other.AcntNo = 4;
    other.AcntName = u"Home";
    TOnlineTask otherFetch = MessageTask(TTaskKind::Get);
    otherFetch.Msgs[0].Acnt = 4;
    EXPECT_TRUE(Run(otherFetch, other).empty());
    ASSERT_EQ(done_.size(), 1u);
    EXPECT_FALSE(done_[0].Failure.Failed());
    EXPECT_NE(tip_.find("\nMessage not fetched \xe2\x80\x94 Work mail"), std::string::npos) << tip_;

    // Its own fetch clears the fetch's line only.
    EXPECT_TRUE(Run(MessageTask(TTaskKind::Get), Account(server.Port())).empty());
    EXPECT_EQ(tip_, "Ostrel\n" + refused);
    EXPECT_TRUE(Run(MessageTask(TTaskKind::Delete), Account(server.Port())).empty());
    EXPECT_EQ(tip_, "Ostrel");
    EXPECT_EQ(server.Deleted(), (std::set<int32_t>{1}));
}

} // namespace
