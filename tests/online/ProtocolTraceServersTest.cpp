// With the protocol trace on, the dialogue of every connection reaches the
// trace file and no password does, in any of the three protocols: a real
// Dovecot (POP3 with STLS, IMAP) and the SMTP sink (AUTH LOGIN, AUTH PLAIN).

#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "core/TextUtils.h"
#include "online/TaskRunner.h"
#include "support/DovecotServer.h"
#include "support/SmtpSink.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// The same password is searched for in each trace in all three of its encodings.
const std::string kPassword = "Tr0ub4dor&3";

// Returns the password as typed, in Base64 as sent by AUTH LOGIN, and in the AUTH PLAIN form,
// which is Base64 of NUL, user, NUL, password.
std::vector<std::string> PasswordForms(const std::string& user) {
    return {kPassword, Base64Encode(kPassword),
            Base64Encode(std::string(1, '\0') + user + std::string(1, '\0') + kPassword)};
}

// Runs one task on the calling thread against a single account, using the default checks and
// actions, a fake host and a trace file in a temporary directory, and returns the file's bytes.
std::string RunTraced(const TOnlineTask& task, const TAcnt& account, const std::string& caFile) {
    TempDir dir;
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Accounts = {account};
    ctx.UserDataDir = dir.wide();
    ctx.Connection = MakeConnectionSettings(5, 5, caFile);
    ctx.Checks = DefaultAccountChecks();
    ctx.Actions = DefaultTaskActions();
    ctx.Host = &host;
    ctx.Trace = std::make_shared<TTraceFile>((dir / "ostrel-trace.log").string());
    TTaskRunner(task, ctx).Execute();
    // The streamed detail is evaluated only when the check fails, which implies at least one note,
    // so indexing [0] there does not read an empty list.
    EXPECT_TRUE(host.Notes().empty() || host.Notes()[0].Number == 22)
        << host.Notes()[0].Reason.Detail;
    return ReadFileBytes(dir / "ostrel-trace.log");
}

TAcnt MailAccount(const char16_t* protocol, uint16_t port) {
    TAcnt a;
    a.AcntType = 0;
    a.AcntName = u"Work";
    a.Protocol = protocol;
    a.POPServer = u"127.0.0.1";
    a.POPPort = port;
    a.POPUser = u"ann";
    a.POPPass = Utf8ToWide(kPassword);
    a.AcntNo = 3;
    return a;
}

void ExpectNoPassword(const std::string& trace, const std::string& user, const char* what) {
    for (const std::string& secret : PasswordForms(user))
        EXPECT_EQ(trace.find(secret), std::string::npos) << what << ": " << secret << "\n" << trace;
}

TEST(ProtocolTraceServers, NoPasswordReachesTheTraceOfPop3OrImap) {
    std::string why;
    bool mustFail = false;
    // A server that cannot start fails the test when mustFail is set; otherwise the test is
    // skipped with the reason.
    auto server = TDovecotServer::StartOrExplain({{"ann", kPassword}}, why, mustFail);
    if (!server && mustFail)
        throw std::runtime_error(why);
    if (!server)
        GTEST_SKIP() << why;
    // The subject "private words" lets the test confirm that message content stays out of the
    // trace.
    server->AddMessage("ann", "INBOX",
                       "From: A <a@example.org>\r\nSubject: private words\r\n\r\n"
                       "body text\r\n");
    TOnlineTask check;
    check.Kind = TTaskKind::Check;
    // Index -1 is a check of all, which here covers the single account in the context.
    check.AcntIndex = -1;

    const std::string pop3 =
        RunTraced(check, MailAccount(u"POP3", server->Pop3Port()), server->CaFile());
    EXPECT_NE(pop3.find("C: USER ann"), std::string::npos) << pop3;
    // The dialogue is kept but the password argument is masked, and "[TLS]" shows the POP3 session
    // was traced through the STLS upgrade.
    EXPECT_NE(pop3.find("C: PASS ***"), std::string::npos) << pop3;
    EXPECT_NE(pop3.find("[TLS]"), std::string::npos) << pop3;
    EXPECT_EQ(pop3.find("private words"), std::string::npos) << pop3;
    ExpectNoPassword(pop3, "ann", "POP3");

    const std::string imap =
        RunTraced(check, MailAccount(u"IMAP", server->ImapPort()), server->CaFile());
    EXPECT_NE(imap.find("LOGIN ***"), std::string::npos) << imap;
    EXPECT_EQ(imap.find("private words"), std::string::npos) << imap;
    ExpectNoPassword(imap, "ann", "IMAP");
}

TEST(ProtocolTraceServers, NoPasswordReachesTheTraceOfSmtp) {
    TSmtpSink sink("ann", kPassword);
    // One port offers LOGIN and the other only PLAIN, so both authentication paths are traced. The
    // sink's record of the mechanism confirms which path was taken.
    for (const auto& [port, mechanism] :
         {std::pair{sink.PlainPort(), "LOGIN"}, std::pair{sink.PlainOnlyPort(), "PLAIN"}}) {
        TAcnt account = MailAccount(u"POP3", 110);
        account.SMTPServer = u"127.0.0.1";
        account.SMTPPort = port;
        account.SMTPAuth = true;
        account.SMTPUser = u"ann";
        account.SMTPPass = Utf8ToWide(kPassword);
        TOnlineTask send;
        send.Kind = TTaskKind::Send;
        send.AcntIndex = 0;
        send.MsgText = "From: a@example.org\r\nTo: b@example.org\r\nSubject: private words\r\n"
                       "\r\nbody\r\n";
        const std::string trace = RunTraced(send, account, sink.CaFile());
        EXPECT_NE(trace.find("C: AUTH ***"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("private words"), std::string::npos) << trace;
        ExpectNoPassword(trace, "ann", mechanism);
        // This is asserted first so that back() is never called on an empty list.
        ASSERT_FALSE(sink.Logins().empty()) << mechanism;
        EXPECT_EQ(sink.Logins().back().mechanism, mechanism);
    }
}

} // namespace
