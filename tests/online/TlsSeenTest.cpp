// An account whose server has switched it to TLS with STLS or STARTTLS
// remembers it, and from then on its password never goes out over a
// connection that stays clear: against a real Dovecot (which offers the
// upgrade) and scripted servers that no longer do.

#include "FakeTaskHost.h"
#include "online/TaskRunner.h"
#include "support/DovecotServer.h"
#include "support/MailScripts.h"
#include "support/ScriptedServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Runs one manual Check task over a context that holds only this account, with notification on and
// the default account checks, and returns the reports the fake host collected. When calls is
// given, it is overwritten with the host's calls from this run alone, so a second run replaces the
// first run's list.
std::vector<std::string> RunCheck(const TAcnt& account, const std::string& caFile,
                                  const std::filesystem::path& dir,
                                  std::vector<std::string>* calls = nullptr) {
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Accounts = {account};
    ctx.UserDataDir = Utf8ToWide(dir.string());
    ctx.NotifyOn = true;
    ctx.Connection = MakeConnectionSettings(5, 5, caFile);
    ctx.Checks = DefaultAccountChecks();
    ctx.Host = &host;
    TOnlineTask task;
    task.Kind = TTaskKind::Check;
    task.AcntIndex = -1;
    task.Manual = true;
    TTaskRunner(task, ctx).Execute();
    if (calls)
        *calls = host.Calls();
    return host.Reports();
}

bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Builds an account on the loopback address with user and secret, the credentials both kinds of
// server here accept. AcntNo is 4, which is why the expected host call reads tls seen 4.
TAcnt Account(const char16_t* protocol, uint16_t port, bool tlsSeen) {
    TAcnt a;
    a.AcntType = 0;
    a.Protocol = protocol;
    a.POPServer = u"127.0.0.1";
    a.POPPort = port;
    a.POPUser = u"user";
    a.POPPass = u"secret";
    a.TLSSeen = tlsSeen;
    a.AcntNo = 4;
    return a;
}

class TlsSeenDovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One server serves the whole suite. When it cannot start, StartOrExplain leaves the
        // reason in why_. If mustFail is set, the suite fails by throwing; otherwise each test
        // skips in SetUp with that reason.
        bool mustFail = false;
        server_ = TDovecotServer::StartOrExplain({{"user", "secret"}}, why_, mustFail);
        if (!server_ && mustFail)
            throw std::runtime_error(why_);
        // One INBOX message is added, matching the new 1 in the first check's expected report.
        if (server_)
            server_->AddMessage("user", "INBOX",
                                "From: A <a@example.org>\r\nSubject: one\r\n\r\nbody\r\n");
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << why_;
    }
    static std::unique_ptr<TDovecotServer> server_;
    static std::string why_;
};

std::unique_ptr<TDovecotServer> TlsSeenDovecotTest::server_;
std::string TlsSeenDovecotTest::why_;

} // namespace

TEST_F(TlsSeenDovecotTest, TheFirstUpgradeIsRememberedAndLaterChecksGoOnAsBefore) {
    for (const char16_t* protocol : {u"POP3", u"IMAP"}) {
        const bool imap = protocol == std::u16string(u"IMAP");
        const uint16_t port = imap ? server_->ImapPort() : server_->Pop3Port();
        // A fresh folder for each protocol, shared by both runs below, so the second run works
        // against whatever the first stored there; << imap tags a failure with 0 or 1 for its
        // protocol.
        TempDir dir;
        std::vector<std::string> calls;
        EXPECT_EQ(RunCheck(Account(protocol, port, false), server_->CaFile(), dir.path(), &calls),
                  (std::vector<std::string>{"new 1 kinds 1"}))
            << imap;
        // The first run starts with TLSSeen false against a server that offers the upgrade, so the
        // host must be told account 4 has now seen TLS.
        EXPECT_TRUE(Has(calls, "tls seen 4")) << imap;
        // Known already: nothing more to remember, and the upgrade still
        // serves the login.
        EXPECT_EQ(RunCheck(Account(protocol, port, true), server_->CaFile(), dir.path(), &calls),
                  (std::vector<std::string>{"note 11 kind 0"}))
            << imap;
        // calls was overwritten by the second run, so this checks that run alone.
        EXPECT_FALSE(Has(calls, "tls seen 4")) << imap;
    }
}

// The CAPA answer lists no STLS, so the upgrade is never offered; with TLSSeen set, the client
// must stop after CAPA.
TEST(TlsSeen, ServerThatStopsOfferingTheUpgradeGetsNoPassword) {
    const char* const pop3 = R"(
S: +OK POP3 ready
C: CAPA
S: +OK
S: USER
S: UIDL
S: .
C: USER user
S: +OK
C: PASS secret
S: +OK logged in
C: UIDL
S: +OK
S: .
C: QUIT
S: +OK bye
)";
    // IMAP reuses the shared login script and adds the listing and logout that a full check sends.
    const std::string imap = std::string(kImapLoginScript) + R"(
C: C4 LIST "" "*"
S: C4 OK done
C: C5 LOGOUT
S: * BYE
S: C5 OK bye
)";
    struct Case {
        const char* name;
        std::string script;
        const char16_t* protocol;
        bool tlsSeen;
        std::vector<std::string> reports;
        std::vector<std::string> received;
    } cases[] = {
        {"pop3, never saw TLS: logs in as before",
         pop3,
         u"POP3",
         false,
         {"note 11 kind 0"},
         {"CAPA", "USER user", "PASS secret", "UIDL", "QUIT"}},
        {"pop3, TLS seen: note 5, nothing of the login sent",
         pop3,
         u"POP3",
         true,
         {"note 5 kind 2", "note 11 kind 0"},
         {"CAPA"}},
        {"imap, never saw TLS: logs in as before",
         imap,
         u"IMAP",
         false,
         {"note 11 kind 0"},
         {"C1 CAPABILITY", "C2 LOGIN \"user\" \"secret\"", "C3 CAPABILITY", "C4 LIST \"\" \"*\"",
          "C5 LOGOUT"}},
        {"imap, TLS seen: note 5, nothing of the login sent",
         imap,
         u"IMAP",
         true,
         {"note 5 kind 2", "note 11 kind 0"},
         {"C1 CAPABILITY"}},
    };
    // Each case gets a new server and folder, and the CA file is left empty. Received holds every
    // client line in order, so any USER, PASS or LOGIN line sent with TLSSeen set makes the
    // comparison fail.
    for (const auto& c : cases) {
        TempDir dir;
        TScriptedServer server(c.script);
        EXPECT_EQ(RunCheck(Account(c.protocol, server.Port(), c.tlsSeen), "", dir.path()),
                  c.reports)
            << c.name;
        EXPECT_EQ(server.Received(), c.received) << c.name;
    }
}
