// The send task through the fake TaskHost: against the recording SMTP server
// (aiosmtpd) for what arrives, and against scripted servers for the faults.

#include "online/SendMessage.h"
#include "FakeTaskHost.h"
#include "online/TaskRunner.h"
#include "support/DialogueScript.h"
#include "support/ScriptedServer.h"
#include "support/SmtpSink.h"
#include "support/TestCerts.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Message handed to the send task. It carries a Bcc header that must be dropped, and body lines
// that start with a dot, including a lone dot. The client must dot-stuff those lines so they do
// not end DATA early; kScriptEnvelope shows them on the wire as ..leading dot, ...two and ..,
// followed by the real terminator.
const std::string kText = "From: Me <me@example.org>\r\n"
                          "To: You <you@example.org>\r\n"
                          "Cc: c@example.org\r\n"
                          "Bcc: hidden@example.org\r\n"
                          "Subject: hi\r\n"
                          "\r\n"
                          ".leading dot\r\n"
                          "..two\r\n"
                          ".\r\n"
                          "end\r\n";

// What the server should have received after DATA: the text without its Bcc line.
const std::string kArrived = "From: Me <me@example.org>\r\n"
                             "To: You <you@example.org>\r\n"
                             "Cc: c@example.org\r\n"
                             "Subject: hi\r\n"
                             "\r\n"
                             ".leading dot\r\n"
                             "..two\r\n"
                             ".\r\n"
                             "end\r\n";

const std::vector<std::string> kRecipients = {"you@example.org", "c@example.org",
                                              "hidden@example.org"};

// SMTP account on the loopback address. AcntNo 3 is the number that appears in the host's tls seen
// 3 smtp and action S 3 calls, and user ann is the name the sink must record for each login.
TAcnt Smtp(std::uint16_t port, bool auth, std::u16string password = u"secret") {
    TAcnt a;
    a.AcntNo = 3;
    a.SMTPServer = u"127.0.0.1";
    a.SMTPPort = port;
    a.SMTPAuth = auth;
    a.SMTPUser = u"ann";
    a.SMTPPass = std::move(password);
    return a;
}

// position goes into AcntIndex, which indexes the context's account list rather than naming an
// account number, so 0 picks the first account passed to Context.
TOnlineTask SendTask(int32_t position, std::string text = kText) {
    TOnlineTask t;
    t.Kind = TTaskKind::Send;
    t.AcntIndex = position;
    t.MsgText = std::move(text);
    return t;
}

// An empty caFile is passed where no TLS is involved, and also in the cases meant to fail
// certificate verification. The host is only pointed to, so it must outlive the returned context.
TWorkerContext Context(FakeTaskHost& host, TAcnts accounts, std::string caFile) {
    TWorkerContext ctx;
    ctx.Accounts = std::move(accounts);
    ctx.Connection = MakeConnectionSettings(5, 5, caFile);
    ctx.Host = &host;
    return ctx;
}

class SendMessageToSink : public ::testing::Test {
protected:
    // One sink serves the whole suite and is destroyed after the last test. It keeps what every
    // connection recorded, so each test and each case clears it first.
    static void SetUpTestSuite() { sink_ = std::make_unique<TSmtpSink>(); }
    static void TearDownTestSuite() { sink_.reset(); }
    void SetUp() override { sink_->Clear(); }

    static std::unique_ptr<TSmtpSink> sink_;
};

// Out-of-class definition of the static member; it stays null until SetUpTestSuite runs.
std::unique_ptr<TSmtpSink> SendMessageToSink::sink_;

// Each case picks one of the sink's listeners and checks three things: the host's reports, the
// single login the sink saw (mechanism, user and whether it came after TLS), and the single
// message that arrived. Every note 16 case must leave no message at all, so an accepted recipient
// followed by a refused one delivers nothing. The line-break password and the cases without the CA
// file must not even reach a login.
TEST_F(SendMessageToSink, WhatArrivesAndHowTheLoginWent) {
    ScopedCodePage cp("windows-1252");
    enum Port { Plain, StartTls, Implicit, PlainOnly, CramOnly };
    struct Case {
        const char* name;
        Port port;
        bool tls;  // the account's TLS switch
        bool auth; // the account's SMTPAuth
        std::u16string password;
        std::string text;
        bool trustCa;
        std::vector<std::string> reports;
        const char* mechanism; // of the login the server saw; nullptr for none
        bool loginOverTls;
        bool arrives;
        bool arrivedOverTls;
    } cases[] = {
        {"login in clear",
         Plain,
         false,
         true,
         u"secret",
         kText,
         true,
         {"note 22 kind 0"},
         "LOGIN",
         false,
         true,
         false},
        {"no login asked for",
         Plain,
         false,
         false,
         u"secret",
         kText,
         true,
         {"note 22 kind 0"},
         nullptr,
         false,
         true,
         false},
        {"starttls before the login",
         StartTls,
         false,
         true,
         u"secret",
         kText,
         true,
         {"note 22 kind 0"},
         "LOGIN",
         true,
         true,
         true},
        {"implicit tls",
         Implicit,
         true,
         true,
         u"secret",
         kText,
         true,
         {"note 22 kind 0"},
         "LOGIN",
         true,
         true,
         true},
        {"plain when login is not offered",
         PlainOnly,
         false,
         true,
         u"secret",
         kText,
         true,
         {"note 22 kind 0"},
         "PLAIN",
         false,
         true,
         false},
        {"only cram-md5: sent without a login",
         CramOnly,
         false,
         true,
         u"secret",
         kText,
         true,
         {"note 22 kind 0"},
         nullptr,
         false,
         true,
         false},
        {"wrong password",
         Plain,
         false,
         true,
         u"wrong",
         kText,
         true,
         {"note 16 kind 2"},
         "LOGIN",
         false,
         false,
         false},
        {"password with a line break is not sent",
         Plain,
         false,
         true,
         u"se\r\nRSET",
         kText,
         true,
         {"note 16 kind 2"},
         nullptr,
         false,
         false,
         false},
        {"refused recipient",
         Plain,
         false,
         true,
         u"secret",
         "From: me@example.org\r\nTo: you@example.org, refuse@example.org\r\n\r\nx\r\n",
         true,
         {"note 16 kind 2"},
         "LOGIN",
         false,
         false,
         false},
        {"refused sender",
         Plain,
         false,
         false,
         u"secret",
         "From: refuse@example.org\r\nTo: you@example.org\r\n\r\nx\r\n",
         true,
         {"note 16 kind 2"},
         nullptr,
         false,
         false,
         false},
        {"refused content",
         Plain,
         false,
         false,
         u"secret",
         "From: me@example.org\r\nTo: you@example.org\r\nX-Refuse: data\r\n\r\nx\r\n",
         true,
         {"note 16 kind 2"},
         nullptr,
         false,
         false,
         false},
        {"no recipient at all",
         Plain,
         false,
         false,
         u"secret",
         "From: me@example.org\r\nSubject: none\r\n\r\nx\r\n",
         true,
         {"note 16 kind 2"},
         nullptr,
         false,
         false,
         false},
        {"implicit tls, untrusted certificate",
         Implicit,
         true,
         true,
         u"secret",
         kText,
         false,
         {"note 16 kind 2"},
         nullptr,
         false,
         false,
         false},
        {"starttls, untrusted certificate: no password goes out",
         StartTls,
         false,
         true,
         u"secret",
         kText,
         false,
         {"note 16 kind 2"},
         nullptr,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        sink_->Clear();
        // PlainOnly and CramOnly are listeners that advertise only PLAIN or only CRAM-MD5. The
        // client falls back from LOGIN to PLAIN, and with CRAM-MD5 alone it sends without logging
        // in.
        const std::uint16_t port = c.port == Plain       ? sink_->PlainPort()
                                   : c.port == StartTls  ? sink_->StartTlsPort()
                                   : c.port == Implicit  ? sink_->ImplicitTlsPort()
                                   : c.port == PlainOnly ? sink_->PlainOnlyPort()
                                                         : sink_->CramOnlyPort();
        // A fresh host for each case, so Reports holds only this case's reports.
        FakeTaskHost host;
        TAcnt account = Smtp(port, c.auth, c.password);
        // The account's TLS switch selects TLS from the first byte, as on the Implicit port. With
        // it off, the client upgrades through STARTTLS when the server offers it, as the StartTls
        // case shows by logging in over TLS.
        account.TLS = c.tls;
        TWorkerContext ctx = Context(host, {account}, c.trustCa ? sink_->CaFile() : "");
        SendMessage(ctx, SendTask(0, c.text));
        EXPECT_EQ(host.Reports(), c.reports) << c.name;

        const auto logins = sink_->Logins();
        if (c.mechanism) {
            // An ASSERT failure returns from the whole test and skips the remaining cases; it also
            // keeps logins[0] from being read when nothing was recorded.
            ASSERT_EQ(logins.size(), 1u) << c.name;
            EXPECT_EQ(logins[0].mechanism, c.mechanism) << c.name;
            EXPECT_EQ(logins[0].user, "ann") << c.name;
            EXPECT_EQ(logins[0].tls, c.loginOverTls) << c.name;
        } else {
            EXPECT_TRUE(logins.empty()) << c.name;
        }
        const auto messages = sink_->Messages();
        // The message count is confirmed before messages[0] is read; a mismatch here also ends all
        // later cases.
        ASSERT_EQ(messages.size(), c.arrives ? 1u : 0u) << c.name;
        if (c.arrives) {
            EXPECT_EQ(messages[0].sender, "me@example.org") << c.name;
            EXPECT_EQ(messages[0].recipients, kRecipients) << c.name;
            // Every case that arrives sends kText, so kArrived is the expected content for all of
            // them.
            EXPECT_EQ(messages[0].content, kArrived) << c.name;
            EXPECT_EQ(messages[0].tls, c.arrivedOverTls) << c.name;
        }
    }
}

// The first STARTTLS of the SMTP server is posted for settings.ini; once it
// is known, the sink's port that offers no STARTTLS stands for a server (or a
// man in the middle) that stopped offering it, and gets no login.
TEST_F(SendMessageToSink, SmtpTlsSeenIsRememberedAndGuardsThePassword) {
    // Each case sets SMTPTLSSeen and counts the host's tls seen 3 smtp calls. The flag is posted
    // once when STARTTLS succeeds on an account not yet marked, and never for implicit TLS. A
    // marked account on the plain port, which offers no STARTTLS, gets note 16 with no login and
    // no message when a login is wanted. Without a login, the message still goes out in clear.
    ScopedCodePage cp("windows-1252");
    enum Port { Plain, StartTls, Implicit };
    struct Case {
        const char* name;
        Port port;
        bool tls;  // the account's TLS switch
        bool auth; // the account's SMTPAuth
        bool seen; // the account's SMTPTLSSeen
        std::vector<std::string> reports;
        bool posted; // "tls seen 3 smtp"
        bool login;  // the sink saw a login
        bool arrives;
    } cases[] = {
        {"first starttls is posted",
         StartTls,
         false,
         true,
         false,
         {"note 22 kind 0"},
         true,
         true,
         true},
        {"starttls again: nothing new to post",
         StartTls,
         false,
         true,
         true,
         {"note 22 kind 0"},
         false,
         true,
         true},
        {"starttls without a login is remembered too",
         StartTls,
         false,
         false,
         false,
         {"note 22 kind 0"},
         true,
         false,
         true},
        {"starttls gone: note 16, no login, nothing sent",
         Plain,
         false,
         true,
         true,
         {"note 16 kind 2"},
         false,
         false,
         false},
        {"starttls gone, no login wanted: sent as before",
         Plain,
         false,
         false,
         true,
         {"note 22 kind 0"},
         false,
         false,
         true},
        {"never seen: logs in without TLS as before",
         Plain,
         false,
         true,
         false,
         {"note 22 kind 0"},
         false,
         true,
         true},
        {"tls from the first byte: nothing to remember",
         Implicit,
         true,
         true,
         true,
         {"note 22 kind 0"},
         false,
         true,
         true},
    };
    for (const auto& c : cases) {
        sink_->Clear();
        const std::uint16_t port = c.port == Plain      ? sink_->PlainPort()
                                   : c.port == StartTls ? sink_->StartTlsPort()
                                                        : sink_->ImplicitTlsPort();
        FakeTaskHost host;
        TAcnt account = Smtp(port, c.auth);
        account.TLS = c.tls;
        account.SMTPTLSSeen = c.seen;
        TWorkerContext ctx = Context(host, {account}, sink_->CaFile());
        SendMessage(ctx, SendTask(0));
        EXPECT_EQ(host.Reports(), c.reports) << c.name;
        const auto calls = host.Calls();
        // Counting instead of searching also fails the case if the flag is posted twice.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "tls seen 3 smtp"), c.posted ? 1 : 0)
            << c.name;
        const auto logins = sink_->Logins();
        ASSERT_EQ(logins.size(), c.login ? 1u : 0u) << c.name;
        if (c.login) {
            // The login must be over TLS exactly when the port was StartTls or Implicit.
            EXPECT_EQ(logins[0].tls, c.port != Plain) << c.name;
        }
        EXPECT_EQ(sink_->Messages().size(), c.arrives ? 1u : 0u) << c.name;
    }
}

// The account is built with an empty SMTP password. With SMTPAuth on, the host is asked (ask 0 S)
// before anything is sent, and a cancelled prompt ends the task with neither a note nor a message.
// With SMTPAuth off, no prompt happens at all.
TEST_F(SendMessageToSink, MissingPasswordIsAskedForWhenALoginIsWanted) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        const char* name;
        bool auth;
        bool answer;
        std::vector<std::string> reports;
        std::size_t arrived;
    } cases[] = {
        {"typed", true, true, {"ask 0 S", "note 22 kind 0"}, 1},
        {"cancelled: nothing sent, no note", true, false, {"ask 0 S"}, 0},
        {"no login wanted: no prompt", false, false, {"note 22 kind 0"}, 1},
    };
    for (const auto& c : cases) {
        sink_->Clear();
        FakeTaskHost host;
        // answerPrompt decides whether the fake host's prompt returns a password; typedPassword is
        // what it returns.
        host.answerPrompt = c.answer;
        host.typedPassword = u"secret";
        TWorkerContext ctx = Context(host, {Smtp(sink_->PlainPort(), c.auth, u"")}, "");
        SendMessage(ctx, SendTask(0));
        EXPECT_EQ(host.Reports(), c.reports) << c.name;
        EXPECT_EQ(sink_->Messages().size(), c.arrived) << c.name;
        // The typed password is written back into the context's account, so SendMessage changes
        // ctx.Accounts in place.
        if (c.answer) {
            EXPECT_EQ(ctx.Accounts[0].SMTPPass, u"secret") << c.name;
        }
    }
}

// Runs through TTaskRunner with this build's default actions instead of calling SendMessage
// directly. The host sees the note, then action S for account number 3, then done.
TEST_F(SendMessageToSink, TheWorkerRunsTheSendTaskOfThisBuild) {
    ScopedCodePage cp("windows-1252");
    FakeTaskHost host;
    TWorkerContext ctx = Context(host, {Smtp(sink_->PlainPort(), true)}, "");
    ctx.Actions = DefaultTaskActions();
    TTaskRunner runner(SendTask(0), ctx);
    runner.Execute();
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"note 22 kind 0", "action S 3", "done"}));
    EXPECT_EQ(sink_->Messages().size(), 1u);
}

// A listening socket nobody should connect to.
class TQuietListener {
public:
    TQuietListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // fd_ is tested first, so a failed socket call short-circuits before bind. len starts at
        // sizeof addr as getsockname requires.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd_, 4) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("can't listen on 127.0.0.1");
        port_ = ntohs(addr.sin_port);
    }
    ~TQuietListener() { close(fd_); }
    std::uint16_t Port() const { return port_; }
    // Connections are never accepted, so one that was made stays queued, and poll reports the
    // listening socket readable within its 50 ms wait.
    bool Connected() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 50) > 0;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Both accounts point at the listener. Positions -1 and 2 fall outside the two-entry list, and 1
// selects the feed. Each must end in note 16 without any connection reaching the listener.
TEST(SendMessage, BadPositionOrNoMailAccountIsNoteSixteenWithoutConnecting) {
    TQuietListener listener;
    // Built from the same SMTP account so it too points at the listener; AcntType 1 and a URL make
    // it a feed.
    TAcnt feed = Smtp(listener.Port(), false);
    feed.AcntType = 1;
    feed.URL = u"http://127.0.0.1/feed";
    struct Case {
        const char* name;
        int32_t position;
    } cases[] = {{"below 0", -1}, {"beyond the last", 2}, {"an RSS feed", 1}};
    for (const auto& c : cases) {
        FakeTaskHost host;
        TWorkerContext ctx = Context(host, {Smtp(listener.Port(), false), feed}, "");
        SendMessage(ctx, SendTask(c.position));
        EXPECT_EQ(host.Reports(), (std::vector<std::string>{"note 16 kind 2"})) << c.name;
        EXPECT_FALSE(listener.Connected()) << c.name;
    }
}

TEST(SendMessage, NoServerIsNoteSixteen) {
    FakeTaskHost host;
    std::uint16_t port = 0;
    {
        // The listener closes at the end of this block. The port it held then has nobody
        // listening, so the connect fails and the task reports note 16.
        TQuietListener gone;
        port = gone.Port();
    }
    TWorkerContext ctx = Context(host, {Smtp(port, false)}, "");
    SendMessage(ctx, SendTask(0));
    EXPECT_EQ(host.Reports(), (std::vector<std::string>{"note 16 kind 2"}));
}

const char* const kScriptGreet = R"(
S: 220-mail.example ESMTP
S: 220 ready
C: EHLO 127.0.0.1
)";

// Envelope and content shared by the cases that send. It stops after the terminating dot, so each
// case appends the server's reply to DATA and what follows. The Bcc header is absent, and every
// body line beginning with a dot carries one extra dot.
const char* const kScriptEnvelope = R"(
C: MAIL FROM:<me@example.org>
S: 250 OK
C: RCPT TO:<you@example.org>
S: 250 OK
C: RCPT TO:<c@example.org>
S: 250 OK
C: RCPT TO:<hidden@example.org>
S: 250 OK
C: DATA
S: 354 go ahead
C: From: Me <me@example.org>
C: To: You <you@example.org>
C: Cc: c@example.org
C: Subject: hi
C:
C: ..leading dot
C: ...two
C: ..
C: end
C: .
)";

// Each case checks the reports, that no line differed from the script, and that the client sent
// exactly the script's C: lines, so any extra command fails the case. After HELO there is no
// extension list, so no AUTH is tried although auth is on. A 550 on a recipient is followed by
// RSET and QUIT instead of the next RCPT. A refused STARTTLS goes straight to QUIT.
TEST(SendMessage, ScriptedServerFaults) {
    ScopedCodePage cp("windows-1252");
    struct Case {
        const char* name;
        std::string script;
        bool auth;
        std::vector<std::string> reports;
    } cases[] = {
        {"helo when ehlo is refused",
         std::string(kScriptGreet) + R"(
S: 500 5.5.1 unrecognised
C: HELO 127.0.0.1
S: 250 mail.example
)" + kScriptEnvelope +
             R"(
S: 250 queued
C: QUIT
S: 221 bye
)",
         true,
         {"note 22 kind 0"}},
        {"5xx on a recipient: RSET and note 16",
         std::string(kScriptGreet) + R"(
S: 250-mail.example
S: 250 8BITMIME
C: MAIL FROM:<me@example.org>
S: 250 OK
C: RCPT TO:<you@example.org>
S: 250 OK
C: RCPT TO:<c@example.org>
S: 550 5.1.1 unknown user
C: RSET
S: 250 flushed
C: QUIT
S: 221 bye
)",
         false,
         {"note 16 kind 2"}},
        {"STARTTLS refused: no login, note 16",
         std::string(kScriptGreet) + R"(
S: 250-mail.example
S: 250-STARTTLS
S: 250 AUTH LOGIN PLAIN
C: STARTTLS
S: 454 4.7.0 TLS not available now
C: QUIT
S: 221 bye
)",
         true,
         {"note 16 kind 2"}},
        {"only CRAM-MD5 offered: sent without a login",
         std::string(kScriptGreet) + R"(
S: 250-mail.example
S: 250 AUTH CRAM-MD5
)" + kScriptEnvelope +
             R"(
S: 250 queued
C: QUIT
S: 221 bye
)",
         true,
         {"note 22 kind 0"}},
        {"only CRAM-MD5 offered and a login required: note 16",
         std::string(kScriptGreet) + R"(
S: 250-mail.example
S: 250 AUTH CRAM-MD5
C: MAIL FROM:<me@example.org>
S: 530 5.7.0 Authentication required
C: QUIT
S: 221 bye
)",
         true,
         {"note 16 kind 2"}},
        {"dropped after the content",
         std::string(kScriptGreet) + R"(
S: 250 mail.example
)" + kScriptEnvelope +
             R"(
close
)",
         false,
         {"note 16 kind 2"}},
        {"login refused",
         std::string(kScriptGreet) + R"(
S: 250-mail.example
S: 250 AUTH LOGIN
C: AUTH LOGIN
S: 334 VXNlcm5hbWU6
C: YW5u
S: 334 UGFzc3dvcmQ6
C: c2VjcmV0
S: 535 5.7.8 no
C: QUIT
S: 221 bye
)",
         true,
         {"note 16 kind 2"}},
    };
    for (const auto& c : cases) {
        TScriptedServer server(c.script);
        FakeTaskHost host;
        TWorkerContext ctx = Context(host, {Smtp(server.Port(), c.auth)}, "");
        SendMessage(ctx, SendTask(0));
        EXPECT_EQ(host.Reports(), c.reports) << c.name;
        const auto mismatches = server.Mismatches();
        // The streamed message is only evaluated when the expectation fails, so mismatches.front()
        // is reached only for a non-empty list.
        EXPECT_TRUE(mismatches.empty()) << c.name << ": " << mismatches.front();
        // Compares everything the client sent against the C: lines pulled from the same script.
        EXPECT_EQ(server.Received(), ExpectedClientLines(c.script)) << c.name;
    }
}

} // namespace
