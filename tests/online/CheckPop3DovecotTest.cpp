// Checks through the task code and a fake host against a real Dovecot.
#include "FakeTaskHost.h"
#include "core/MemIniFileW.h"
#include "online/IncomingStore.h"
#include "online/TaskRunner.h"
#include "online/UidFile.h"
#include "support/DovecotServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

std::string Message(int n) {
    return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) +
           "@example.org>\r\nTo: user@example.org\r\nSubject: Dovecot message " +
           std::to_string(n) +
           "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nContent-Type: "
           "multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n\r\nbody\r\n--b1--\r\n";
}

class CheckPop3DovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bool mustFail = false;
        server_ = TDovecotServer::StartOrExplain(
            {{"three", "pw3"}, {"again", "pw4"}, {"tls", "pw5"}, {"stls", "pw6"}, {"wrong", "pw7"}},
            why_, mustFail);
        if (!server_ && mustFail)
            throw std::runtime_error(why_);
        if (!server_)
            return;
        for (const char* user : {"three", "again", "tls", "stls", "wrong"})
            for (int n = 1; n <= 3; ++n)
                server_->AddMessage(user, "INBOX", Message(n));
    }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << why_;
    }
    static void TearDownTestSuite() { server_.reset(); }

    TAcnt Account(const std::string& user, const std::string& password, bool ssl = false) {
        TAcnt a;
        a.AcntType = 0;
        a.Protocol = u"POP3";
        a.POPServer = u"127.0.0.1";
        a.POPPort = ssl ? server_->Pop3sPort() : server_->Pop3Port();
        a.SSL = ssl;
        a.POPUser = Utf8ToWide(user);
        a.POPPass = Utf8ToWide(password);
        a.AcntNo = 2;
        return a;
    }
    // Runs a manual check task of the one account; returns the host's reports.
    std::vector<std::string> Check(const TAcnt& account, bool withCa = true) {
        FakeTaskHost host;
        TWorkerContext ctx;
        ctx.Accounts = {account};
        ctx.UserDataDir = dir_.wide();
        ctx.NotifyOn = true;
        ctx.Connection = MakeConnectionSettings(10, 10, withCa ? server_->CaFile() : "");
        ctx.Checks = DefaultAccountChecks();
        ctx.Host = &host;
        TOnlineTask task;
        task.Kind = TTaskKind::Check;
        task.AcntIndex = -1;
        task.Manual = true;
        TTaskRunner(task, ctx).Execute();
        return host.Reports();
    }
    std::vector<std::string> Subjects() {
        TMemIniFileW ini(HeadersFileName(dir_.wide()));
        std::vector<std::string> out;
        const int last = ini.ReadInteger(u"Main", u"LastID", 0);
        for (int n = 1; n <= last; ++n)
            out.push_back(U8(ini.ReadString(Utf8ToWide(std::to_string(n)), u"Subj", u"")));
        return out;
    }
    size_t SeenCount() { return ReadUidFile(UidFileName(dir_.wide(), 2)).size(); }

    static std::unique_ptr<TDovecotServer> server_;
    static std::string why_;
    TempDir dir_;
};

std::unique_ptr<TDovecotServer> CheckPop3DovecotTest::server_;
std::string CheckPop3DovecotTest::why_;

const std::vector<std::string> ThreeSubjects = {"Dovecot message 1", "Dovecot message 2",
                                                "Dovecot message 3"};

} // namespace

TEST_F(CheckPop3DovecotTest, ThreeNewThenNone) {
    EXPECT_EQ(Check(Account("three", "pw3")), (std::vector<std::string>{"new 3 kinds 1"}));
    EXPECT_EQ(Subjects(), ThreeSubjects);
    EXPECT_EQ(SeenCount(), 3u);
    TMemIniFileW ini(HeadersFileName(dir_.wide()));
    EXPECT_TRUE(ini.ReadBool(u"1", u"Attach", false));
    EXPECT_EQ(ini.ReadString(u"1", u"From", u""), u"Sender 1");

    EXPECT_EQ(Check(Account("three", "pw3")), (std::vector<std::string>{"note 11 kind 0"}));
    EXPECT_EQ(Subjects().size(), 3u);
    EXPECT_EQ(SeenCount(), 3u);
}

TEST_F(CheckPop3DovecotTest, OnlyNewOffReportsEverythingEveryTime) {
    TAcnt a = Account("again", "pw4");
    a.OnlyNew = false;
    EXPECT_EQ(Check(a), (std::vector<std::string>{"new 3 kinds 1"}));
    EXPECT_EQ(Check(a), (std::vector<std::string>{"new 3 kinds 1"}));
    EXPECT_EQ(Subjects().size(), 6u);
    EXPECT_EQ(SeenCount(), 3u);
}

TEST_F(CheckPop3DovecotTest, WrongPasswordIsNoteFive) {
    EXPECT_EQ(Check(Account("wrong", "not-it")),
              (std::vector<std::string>{"note 5 kind 2", "note 11 kind 0"}));
    EXPECT_TRUE(Subjects().empty());
}

TEST_F(CheckPop3DovecotTest, CancelledPromptConnectsToNobodyAndSaysNothingButTheEmptyResult) {
    EXPECT_EQ(Check(Account("three", "")), (std::vector<std::string>{"ask 0 P", "note 11 kind 0"}));
}

TEST_F(CheckPop3DovecotTest, TlsFromTheFirstByteVerifiesTheServer) {
    // Without the test CA the server's certificate is refused: note 5.
    EXPECT_EQ(Check(Account("tls", "pw5", true), false),
              (std::vector<std::string>{"note 5 kind 2", "note 11 kind 0"}));
    EXPECT_EQ(Check(Account("tls", "pw5", true)), (std::vector<std::string>{"new 3 kinds 1"}));
    EXPECT_EQ(Subjects(), ThreeSubjects);
}

TEST_F(CheckPop3DovecotTest, ClearConnectionIsUpgradedWithStls) {
    EXPECT_EQ(Check(Account("stls", "pw6")), (std::vector<std::string>{"new 3 kinds 1"}));
    const std::string log = server_->Log();
    const auto login = log.find("Login: user=<stls>");
    ASSERT_NE(login, std::string::npos) << log;
    const std::string line = log.substr(login, log.find('\n', login) - login);
    EXPECT_NE(line.find(", TLS"), std::string::npos) << line;
}
