// A server that trickles its answer, one line at a time just inside the
// reply limit, can hold one account's check no longer than "CheckDeadline":
// the account fails with its usual note and the task goes on to the next.

#include "FakePop3Server.h"
#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "core/MemIniFileW.h"
#include "online/TaskRunner.h"
#include "support/MailScripts.h"
#include "support/ScriptedServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <string>

namespace {

// 40 lines 200 ms apart: 8 s in all, each line far inside the 2 s limit.
std::string Trickle(const std::string& line, const std::string& end = "") {
    std::string out;
    for (int n = 0; n < 40; ++n)
        out += "S: " + line + std::to_string(n) + end + "\nwait 200\n";
    return out;
}

const std::string kPop3 = std::string(kPop3LoginScript) + R"(
C: UIDL
S: +OK
)" + Trickle("1 uid") + "S: .\nclose\n";

const std::string kImap = std::string(kImapLoginScript) + R"(
C: C4 LIST "" "*"
)" + Trickle("* LIST () \"/\" Box") +
                          "S: C4 OK done\nclose\n";

// Sent as soon as the client connects; the body ends when the server closes.
const std::string kFeed = R"(
S: HTTP/1.1 200 OK
S: Content-Type: application/rss+xml
S: Connection: close
S:
S: <?xml version="1.0" encoding="UTF-8"?>
S: <rss version="2.0"><channel><title>Slow</title>
)" + Trickle("<!-- part ", " -->") +
                          R"(
S: <item><title>One</title><guid>one</guid></item>
S: </channel></rss>
close
)";

struct TrickleCase {
    const char* name;
    const std::string* script;
    uint8_t acntType;
    const char16_t* protocol;
    std::vector<std::string> reports;
};

inline void PrintTo(const TrickleCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckDeadlineTest : public ::testing::TestWithParam<TrickleCase> {};

} // namespace

TEST_P(CheckDeadlineTest, TricklingServerFailsItsAccountAndTheNextIsChecked) {
    const TrickleCase& c = GetParam();
    ScopedEnv noProxy("no_proxy", "*");
    ScopedEnv noProxyUpper("NO_PROXY", "*");
    ScopedCodePage codePage("windows-1252");
    OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string()));
    TempDir dir;
    {
        TMemIniFileW ini(dir.wide() + u"/settings.ini");
        ini.WriteInteger(u"Main", u"ConnectTimeout", 2);
        ini.WriteInteger(u"Main", u"ReplyTimeout", 2);
        ini.WriteInteger(u"Main", u"CheckDeadline", 2);
        ini.UpdateFile();
    }
    TScriptedServer slow(*c.script);
    FakePop3Server good({}, {{"g1", "Subject: Good\r\nFrom: A <a@example.org>\r\n", 100}});

    TAcnt trickling;
    trickling.AcntType = c.acntType;
    trickling.Protocol = c.protocol;
    trickling.POPServer = u"127.0.0.1";
    trickling.POPPort = slow.Port();
    trickling.POPUser = u"user";
    trickling.POPPass = u"secret";
    trickling.URL = Utf8ToWide("http://127.0.0.1:" + std::to_string(slow.Port()) + "/feed");
    trickling.OnlyNew = true;
    trickling.AcntNo = 1;
    TAcnt next = trickling;
    next.AcntType = 0;
    next.Protocol = u"POP3";
    next.POPPort = good.Port();
    next.AcntNo = 2;

    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Accounts = {trickling, next};
    ctx.UserDataDir = dir.wide();
    ctx.Connection = ReadConnectionSettings(dir.wide());
    ctx.Checks = DefaultAccountChecks();
    ctx.Host = &host;
    TOnlineTask task;
    task.Kind = TTaskKind::Check;
    task.AcntIndex = -1;
    TTaskRunner runner(task, ctx);
    const auto start = std::chrono::steady_clock::now();
    runner.Execute();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::cout << c.name << ": the check of both accounts took " << ms << " ms\n";
    EXPECT_EQ(host.Reports(), c.reports);
    EXPECT_EQ(good.Sessions(), 1);
    CloseLanguageFile();
}

INSTANTIATE_TEST_SUITE_P(
    Trickles, CheckDeadlineTest,
    ::testing::Values(
        TrickleCase{"pop3_listing", &kPop3, 0, u"POP3", {"note 5 kind 2", "new 1 kinds 1"}},
        TrickleCase{"imap_mailbox_list", &kImap, 0, u"IMAP", {"note 5 kind 2", "new 1 kinds 1"}},
        TrickleCase{"rss_body", &kFeed, 1, u"", {"note 3 kind 2", "new 1 kinds 3"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FetchAndDeleteDeadline, TricklingServerFailsTheFetchAndTheDeletionWithNote5) {
    struct Case {
        const char* name;
        TTaskKind kind;
        std::vector<std::string> reports;
    } cases[] = {{"fetch", TTaskKind::Get, {"note 5 kind 2", "arrival 4"}},
                 {"delete", TTaskKind::Delete, {"note 5 kind 2"}}};
    for (const auto& c : cases) {
        ScopedCodePage codePage("windows-1252");
        TempDir dir;
        TScriptedServer slow(kPop3);
        TAcnt account;
        account.AcntType = 0;
        account.Protocol = u"POP3";
        account.POPServer = u"127.0.0.1";
        account.POPPort = slow.Port();
        account.POPUser = u"user";
        account.POPPass = u"secret";
        account.AcntNo = 1;
        FakeTaskHost host;
        TWorkerContext ctx;
        ctx.Accounts = {account};
        ctx.UserDataDir = dir.wide();
        ctx.Connection = MakeConnectionSettings(2, 2, "", 2);
        ctx.Actions = DefaultTaskActions();
        ctx.Host = &host;
        TMailMsg msg;
        msg.Acnt = 1;
        msg.UID = u"uid7";
        msg.Number = 1;
        TOnlineTask task;
        task.Kind = c.kind;
        task.Msgs = {msg};
        task.ViewerIndex = 4;
        TTaskRunner runner(task, ctx);
        runner.Execute();
        EXPECT_EQ(host.Reports(), c.reports) << c.name;
    }
}
