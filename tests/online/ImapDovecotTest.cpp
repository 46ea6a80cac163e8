// The IMAP check, fetch and deletion through the task code and a fake host
// against a real Dovecot: INBOX, Sent and "Entwürfe" for every user.

#include "FakeTaskHost.h"
#include "core/MemIniFileW.h"
#include "net/ImapClient.h"
#include "net/LineConnection.h"
#include "online/FetchAndDelete.h"
#include "online/IncomingStore.h"
#include "online/TaskRunner.h"
#include "online/UidFile.h"
#include "support/DovecotServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace {

// Passed unchanged to AddMessage and MessageCount as the server-side name; the records hold the
// decoded form, which Shown gives for comparison.
const std::string kUmlautFolder = "Entw&APw-rfe"; // "Entwürfe" as stored and listed

// Builds a CRLF message whose body ends in a line starting with a dot, so a fetch must keep that
// line as it is. The fetch test expects a message file equal to this text plus ".\r\n\r\n".
std::string Message(const std::string& subject) {
    return "From: Sender <s@example.org>\r\nTo: user@example.org\r\nSubject: " + subject +
           "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nContent-Type: text/plain\r\n\r\n"
           "Body of " +
           subject + "\r\n.leading dot\r\n";
}

// The three record fields the tests compare, all as UTF-8. The defaulted == lets whole vectors be
// checked with EXPECT_EQ.
struct TRecord {
    std::string mailbox;
    std::string subject;
    std::string uid;
    bool operator==(const TRecord&) const = default;
};

// gtest finds this overload by argument lookup and prints a failing TRecord as mailbox/subject/uid
// instead of raw bytes.
void PrintTo(const TRecord& r, std::ostream* os) {
    *os << r.mailbox << "/" << r.subject << "/" << r.uid;
}

// One Dovecot serves the whole suite, and each test uses its own user so that messages added by
// one test never reach another test's checks. dir_ is a fresh user data folder for each test;
// Records and Seen read the files the task code writes there.
class ImapDovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // StartOrExplain fills why_ when no server can be started, and sets mustFail when that
        // must fail the suite rather than skip it.
        bool mustFail = false;
        server_ = TDovecotServer::StartOrExplain({{"two", "pw1"},
                                                  {"shared", "pw2"},
                                                  {"append", "pw3"},
                                                  {"tls", "pw4"},
                                                  {"wrong", "pw5"},
                                                  {"fetch", "pw6"},
                                                  {"again", "pw7"}},
                                                 why_, mustFail);
        // Only when no server started and mustFail is set does the suite error out; otherwise
        // SetUp skips every test with why_.
        if (!server_ && mustFail)
            throw std::runtime_error(why_);
    }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << why_;
    }
    // Resetting the pointer stops the shared server after the last test of the suite.
    static void TearDownTestSuite() { server_.reset(); }

    // Builds an IMAP account on loopback. ssl picks the implicit-TLS port with SSL set; otherwise
    // it uses the clear port, where the TLS test expects an upgrade. AcntNo 7 is the number Seen
    // reads the UID file under and the Acnt value the records must carry.
    TAcnt Account(const std::string& user, const std::string& password, bool ssl = false) {
        TAcnt a;
        a.AcntType = 0;
        a.Protocol = u"IMAP";
        a.POPServer = u"127.0.0.1";
        a.POPPort = ssl ? server_->ImapsPort() : server_->ImapPort();
        a.SSL = ssl;
        a.POPUser = Utf8ToWide(user);
        a.POPPass = Utf8ToWide(password);
        a.AcntNo = 7;
        return a;
    }
    // With withCa false the CA path is empty, so the test server's certificate cannot be verified;
    // the TLS test expects "note 5 kind 2" in that case. UserDataDir is dir_, the folder Records
    // and Seen read.
    TWorkerContext Context(const TAcnt& account, FakeTaskHost& host, bool withCa = true) {
        TWorkerContext ctx;
        ctx.Accounts = {account};
        ctx.UserDataDir = dir_.wide();
        ctx.NotifyOn = true;
        ctx.Connection = MakeConnectionSettings(10, 10, withCa ? server_->CaFile() : "");
        ctx.Checks = DefaultAccountChecks();
        ctx.Actions = DefaultTaskActions();
        ctx.Host = &host;
        return ctx;
    }
    // Runs a manual check task of the one account; returns the host's reports.
    std::vector<std::string> Check(const TAcnt& account, bool withCa = true) {
        FakeTaskHost host;
        TWorkerContext ctx = Context(account, host, withCa);
        TOnlineTask task;
        task.Kind = TTaskKind::Check;
        task.AcntIndex = -1;
        task.Manual = true;
        TTaskRunner(task, ctx).Execute();
        return host.Reports();
    }
    // Reads Headers.dat section by section, from "1" up to Main/LastID. When the file is absent
    // LastID reads as 0 and the result is empty, as the wrong-password test relies on. Keys
    // missing from a section come back as the defaults given.
    TMailMsgs Records() {
        TMemIniFileW ini(HeadersFileName(dir_.wide()));
        TMailMsgs out;
        const int last = ini.ReadInteger(u"Main", u"LastID", 0);
        for (int n = 1; n <= last; ++n) {
            const std::u16string s = Utf8ToWide(std::to_string(n));
            TMailMsg m;
            m.Number = n;
            m.Acnt = ini.ReadInteger(s, u"Acnt", 0);
            m.UID = ini.ReadString(s, u"UID", u"");
            m.Subj = ini.ReadString(s, u"Subj", u"");
            m.Size = ini.ReadString(s, u"Size", u"");
            m.Mailbox = ini.ReadString(s, u"Mailbox", u"");
            out.push_back(m);
        }
        return out;
    }
    std::vector<TRecord> RecordSummary() {
        std::vector<TRecord> out;
        for (const auto& m : Records())
            out.push_back({U8(m.Mailbox), U8(m.Subj), U8(m.UID)});
        return out;
    }
    // Returns the lines of account 7's UID file in the order they are stored. Tests compare this
    // order directly except where it depends on the list order.
    std::vector<std::string> Seen() {
        std::vector<std::string> out;
        for (const auto& u : ReadUidFile(UidFileName(dir_.wide(), 7)))
            out.push_back(U8(u));
        return out;
    }
    // The account's selectable mailboxes in the order the server lists them.
    std::vector<std::string> ListOrder(const std::string& user, const std::string& password) {
        TConnectionSettings s = MakeConnectionSettings(10, 10, server_->CaFile());
        TLineConnection conn(s);
        conn.Connect("127.0.0.1", server_->ImapsPort(), true);
        TImapClient client(conn);
        client.Open(user, password);
        std::vector<std::string> names;
        for (const auto& m : client.List())
            if (m.selectable)
                names.push_back(m.name);
        client.Logout();
        return names;
    }

    static std::unique_ptr<TDovecotServer> server_;
    static std::string why_;
    TempDir dir_;
};

std::unique_ptr<TDovecotServer> ImapDovecotTest::server_;
std::string ImapDovecotTest::why_;

// Maps the one modified-UTF-7 name used here to its UTF-8 spelling; every other name is returned
// unchanged.
std::string Shown(const std::string& wire) {
    return wire == "Entw&APw-rfe" ? "Entw\xc3\xbcrfe" : wire;
}

} // namespace

TEST_F(ImapDovecotTest, TwoMailboxesGiveThreeRecordsInListOrderAndCreateTheIncomingFolder) {
    // Sets windows-1252 as the code page for the test, and the check must still produce these
    // records and UID lines.
    ScopedCodePage cp("windows-1252");
    server_->AddMessage("two", "INBOX", Message("inbox 1"));
    server_->AddMessage("two", "INBOX", Message("inbox 2"));
    server_->AddMessage("two", "Sent", Message("sent 1"));
    // The folder must not exist beforehand, so that the is_directory check below proves the check
    // created it.
    ASSERT_FALSE(std::filesystem::exists(dir_ / "Incoming"));

    EXPECT_EQ(Check(Account("two", "pw1")), (std::vector<std::string>{"new 3 kinds 1"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Incoming"));
    // Each mailbox's messages in number order, the mailboxes in the server's list order.
    std::vector<TRecord> expected;
    for (const auto& box : ListOrder("two", "pw1")) {
        if (box == "INBOX")
            expected.insert(expected.end(), {{"INBOX", "inbox 1", "1"}, {"INBOX", "inbox 2", "2"}});
        else if (box == "Sent")
            expected.push_back({"Sent", "sent 1", "1"});
    }
    EXPECT_EQ(RecordSummary(), expected);
    EXPECT_EQ(Records()[0].Acnt, 7);
    // "0 B" is the size a record gets when its size is unknown, so this shows a real size was
    // taken from the server.
    EXPECT_NE(Records()[0].Size, u"0 B");
    // INBOX 1 and Sent 1 are two messages: one line each, Sent's with its name.
    std::vector<std::string> lines = Seen();
    // Sorted because the UID file's line order follows the list order. INBOX lines are bare UIDs;
    // lines for other mailboxes carry the mailbox name, a space and the UID.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "Sent 1"}));
    // With nothing new, the second check reports only "note 11 kind 0" and appends no records, so
    // the count stays 3.
    EXPECT_EQ(Check(Account("two", "pw1")), (std::vector<std::string>{"note 11 kind 0"}));
    EXPECT_EQ(Records().size(), 3u);
}

TEST_F(ImapDovecotTest, AUidSeenInInboxLeavesTheSameUidOfAnotherMailboxNew) {
    ScopedCodePage cp("windows-1252");
    for (const char* subject : {"inbox 1", "inbox 2", "inbox 3"})
        server_->AddMessage("shared", "INBOX", Message(subject));
    EXPECT_EQ(Check(Account("shared", "pw2")), (std::vector<std::string>{"new 3 kinds 1"}));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"1", "2", "3"}));
    // Sent's messages get the UIDs 1 and 2, which INBOX's seen messages have too.
    server_->AddMessage("shared", "Sent", Message("sent 1"));
    server_->AddMessage("shared", "Sent", Message("sent 2"));
    // Sent's UIDs 1 and 2 equal INBOX's seen ones, yet both are reported as new, because the seen
    // lines of other mailboxes are keyed by name.
    EXPECT_EQ(Check(Account("shared", "pw2")), (std::vector<std::string>{"new 2 kinds 1"}));
    std::vector<TRecord> records = RecordSummary();
    ASSERT_EQ(records.size(), 5u);
    // Records 4 and 5 (indexes 3 and 4) come after the three INBOX records of the first check, so
    // records are appended, never rewritten.
    EXPECT_EQ(std::vector<TRecord>(records.begin() + 3, records.end()),
              (std::vector<TRecord>{{"Sent", "sent 1", "1"}, {"Sent", "sent 2", "2"}}));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"1", "2", "3", "Sent 1", "Sent 2"}));
    // Seen now in both mailboxes; a new INBOX message with the next UID is
    // still new although Sent has no such UID either.
    EXPECT_EQ(Check(Account("shared", "pw2")), (std::vector<std::string>{"note 11 kind 0"}));
    server_->AddMessage("shared", "INBOX", Message("inbox 4"));
    EXPECT_EQ(Check(Account("shared", "pw2")), (std::vector<std::string>{"new 1 kinds 1"}));
    EXPECT_EQ(RecordSummary().back(), (TRecord{"INBOX", "inbox 4", "4"}));
    EXPECT_EQ(Seen().back(), "4");
}

TEST_F(ImapDovecotTest, NewOnesAreAppendedAfterTheSeenAndOnlyNewOffStartsAfresh) {
    ScopedCodePage cp("windows-1252");
    server_->AddMessage("append", "INBOX", Message("a1"));
    server_->AddMessage("append", "INBOX", Message("a2"));
    server_->AddMessage("append", kUmlautFolder, Message("draft"));
    EXPECT_EQ(Check(Account("append", "pw3")), (std::vector<std::string>{"new 3 kinds 1"}));
    // Kept to prove that later checks only append to the UID file. Its three lines include the
    // draft's "Entw&APw-rfe 1".
    const std::vector<std::string> before = Seen();
    ASSERT_EQ(before.size(), 3u);
    for (const char* s : {"a3", "a4", "a5"})
        server_->AddMessage("append", "INBOX", Message(s));
    EXPECT_EQ(Check(Account("append", "pw3")), (std::vector<std::string>{"new 3 kinds 1"}));
    std::vector<std::string> expected = before;
    // The new INBOX UIDs 3, 4 and 5 follow the earlier lines; the file is not re-sorted or
    // rewritten.
    expected.insert(expected.end(), {"3", "4", "5"});
    EXPECT_EQ(Seen(), expected);
    const auto records = RecordSummary();
    ASSERT_EQ(records.size(), 6u);
    for (const auto& r : records) {
        if (r.subject == "draft") {
            // The record's Mailbox holds the decoded name, while the UID line below uses the
            // server's spelling.
            EXPECT_EQ(r.mailbox, Shown(kUmlautFolder)) << "the name is decoded to UTF-16";
        }
    }
    // The UID file spells the mailbox as the server does.
    EXPECT_NE(std::find(before.begin(), before.end(), kUmlautFolder + " 1"), before.end());

    TAcnt everything = Account("append", "pw3");
    // With OnlyNew off, all six messages are reported again, yet the UID file still has six lines,
    // so seen UIDs are not written twice.
    everything.OnlyNew = false;
    EXPECT_EQ(Check(everything), (std::vector<std::string>{"new 6 kinds 1"}));
    EXPECT_EQ(Seen().size(), 6u);
}

TEST_F(ImapDovecotTest, StartTlsOnTheClearPortAndTlsFromTheFirstByte) {
    ScopedCodePage cp("windows-1252");
    server_->AddMessage("tls", "INBOX", Message("t1"));
    TAcnt clear = Account("tls", "pw4");
    clear.OnlyNew = false;
    // Without the test CA the upgraded connection is refused: note 5.
    EXPECT_EQ(Check(clear, false), (std::vector<std::string>{"note 5 kind 2", "note 11 kind 0"}));
    EXPECT_EQ(Check(clear), (std::vector<std::string>{"new 1 kinds 1"}));
    const std::string log = server_->Log();
    const auto login = log.find("Login: user=<tls>");
    ASSERT_NE(login, std::string::npos) << log;
    // If no newline follows, find returns npos, and substr's length is cut to the rest of the log.
    const std::string line = log.substr(login, log.find('\n', login) - login);
    // The clear-port login line must carry ", TLS", which shows the password was sent only after
    // the upgrade.
    EXPECT_NE(line.find(", TLS"), std::string::npos) << line;

    TAcnt implicit = Account("tls", "pw4", true);
    implicit.OnlyNew = false;
    EXPECT_EQ(Check(implicit, false),
              (std::vector<std::string>{"note 5 kind 2", "note 11 kind 0"}));
    EXPECT_EQ(Check(implicit), (std::vector<std::string>{"new 1 kinds 1"}));
}

TEST_F(ImapDovecotTest, WrongPasswordIsNoteFiveAndACancelledPromptIsSilent) {
    EXPECT_EQ(Check(Account("wrong", "not-it")),
              (std::vector<std::string>{"note 5 kind 2", "note 11 kind 0"}));
    // An empty password gives "ask 0 I" instead of a connection error, and no records are written
    // in either case.
    EXPECT_EQ(Check(Account("wrong", "")), (std::vector<std::string>{"ask 0 I", "note 11 kind 0"}));
    EXPECT_TRUE(Records().empty());
}

TEST_F(ImapDovecotTest, FetchWritesTheMessageFileAndDeleteExpungesOnlyThoseMessages) {
    ScopedCodePage cp("windows-1252");
    server_->AddMessage("fetch", "INBOX", Message("keep"));
    server_->AddMessage("fetch", "INBOX", Message("fetch me"));
    server_->AddMessage("fetch", kUmlautFolder, Message("draft"));
    EXPECT_EQ(Check(Account("fetch", "pw6")), (std::vector<std::string>{"new 3 kinds 1"}));
    TMailMsgs records = Records();
    ASSERT_EQ(records.size(), 3u);
    TMailMsgs chosen;
    for (const auto& m : records)
        if (m.Subj != u"keep")
            chosen.push_back(m);
    ASSERT_EQ(chosen.size(), 2u);

    FakeTaskHost host;
    TWorkerContext ctx = Context(Account("fetch", "pw6"), host);
    TOnlineTask get;
    get.Kind = TTaskKind::Get;
    get.Msgs = chosen;
    // The viewer index comes back in the report, as "arrival 3".
    get.ViewerIndex = 3;
    GetMessages(ctx, get);
    EXPECT_EQ(host.Reports(), (std::vector<std::string>{"arrival 3"}));
    for (const auto& m : chosen) {
        const std::string subject = U8(m.Subj);
        // Each file holds the message as sent, dot-leading line included, followed by ".\r\n\r\n",
        // and is named after the record's number.
        EXPECT_EQ(ReadFileBytes(dir_ / "Incoming" / (std::to_string(m.Number) + ".msg")),
                  Message(subject) + ".\r\n\r\n")
            << subject;
    }

    TOnlineTask del;
    del.Kind = TTaskKind::Delete;
    del.Msgs = chosen;
    DeleteMessages(ctx, del);
    // Deleting adds no report. Only the two chosen messages are expunged: "keep" stays in INBOX
    // and the draft folder is emptied.
    EXPECT_EQ(host.Reports(), (std::vector<std::string>{"arrival 3"}));
    EXPECT_EQ(server_->MessageCount("fetch", "INBOX"), 1u);
    EXPECT_EQ(server_->MessageCount("fetch", kUmlautFolder), 0u);

    // The message is gone: a second fetch writes nothing and still tells the viewer.
    std::filesystem::remove(dir_ / "Incoming" / (std::to_string(chosen[0].Number) + ".msg"));
    GetMessages(ctx, get);
    EXPECT_FALSE(
        std::filesystem::exists(dir_ / "Incoming" / (std::to_string(chosen[0].Number) + ".msg")));
    EXPECT_EQ(host.Reports(), (std::vector<std::string>{"arrival 3", "arrival 3"}));
}

TEST_F(ImapDovecotTest, FetchAndDeleteAskForAMissingPasswordWithTheImapLetter) {
    server_->AddMessage("again", "INBOX", Message("x"));
    FakeTaskHost host;
    TWorkerContext ctx = Context(Account("again", ""), host);
    TMailMsg m;
    m.Acnt = 7;
    m.UID = u"1";
    m.Number = 1;
    m.Mailbox = u"INBOX";
    TOnlineTask get;
    get.Kind = TTaskKind::Get;
    get.Msgs = {m};
    get.ViewerIndex = 0;
    GetMessages(ctx, get);
    TOnlineTask del;
    del.Kind = TTaskKind::Delete;
    del.Msgs = {m};
    DeleteMessages(ctx, del);
    // Each call prompts for the missing password. The fetch still reports arrival for viewer 0,
    // and the server's message is never deleted.
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"ask 0 I", "arrival 0", "ask 0 I"}));
    EXPECT_EQ(server_->MessageCount("again", "INBOX"), 1u);
}
