// SMTP client dialogues, replayed against the fake stream (whole and cut into
// reads of 1 and 7 bytes) and against the scripted server over a real socket
// (with TLS for STARTTLS): every case checks what the client reports and
// that it wrote exactly the script's client lines.

#include "net/SmtpClient.h"
#include "net/LineConnection.h"
#include "net/NetError.h"
#include "support/DialogueScript.h"
#include "support/FakeLineStream.h"
#include "support/ScriptedServer.h"
#include "support/TestCerts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// "ann" and "secret" in Base64, and both for AUTH PLAIN.
constexpr const char* kUser64 = "YW5u";
// Both encodings are also searched for in what a server received, to show that no credential was
// sent.
constexpr const char* kPass64 = "c2VjcmV0";

const std::string kGreet = R"(
S: 220-mail.example ESMTP
S: 220 ready
C: EHLO mail.example
)";

// Builds an EHLO reply of a greeting line plus one line per '|'-separated extension. Every line
// uses "250-" except the last, which uses "250 ". Ehlo("STARTTLS|AUTH PLAIN") gives the greeting,
// "250-STARTTLS" and "250 AUTH PLAIN".
std::string Ehlo(const std::string& extensions) {
    std::string out = "S: 250-mail.example greets you\n";
    std::size_t start = 0;
    std::vector<std::string> lines;
    while (start < extensions.size()) {
        std::size_t end = extensions.find('|', start);
        if (end == std::string::npos)
            end = extensions.size();
        lines.push_back(extensions.substr(start, end - start));
        // Steps past the '|'. After the last item, start goes beyond the size, so a trailing '|'
        // adds no empty item.
        start = end + 1;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += std::string("S: 250") + (i + 1 < lines.size() ? "-" : " ") + lines[i] + "\n";
    return out;
}

// Each 334 challenge is answered with one Base64 line, the user first and then the password.
const std::string kAuthLogin = std::string(R"(
C: AUTH LOGIN
S: 334 VXNlcm5hbWU6
C: )") + kUser64 + R"(
S: 334 UGFzc3dvcmQ6
C: )" + kPass64 + R"(
S: 235 2.7.0 Authentication successful
)";

// The second recipient gets 251, which the client must take as accepted. The content appears as
// the client must write it: each line starting with a dot gets another dot, the empty line is a
// bare "C:", and a lone "." ends the data.
const std::string kEnvelope = R"(
C: MAIL FROM:<me@example.org>
S: 250 OK
C: RCPT TO:<you@example.org>
S: 250 OK
C: RCPT TO:<other@example.org>
S: 251 User not local; will forward
C: DATA
S: 354 go ahead
C: Subject: hi
C:
C: ..leading dot
C: ...two dots
C: end
C: .
S: 250 queued
)";

const std::string kQuit = R"(
C: QUIT
S: 221 bye
)";

// The same "ENetError:<kind>" form as the expected strings, e.g. "ENetError:refused".
std::string Error(const ENetError& e) {
    return std::string("ENetError:") + NetErrorKindName(e.Kind());
}

// Anything but Login and Plain reads as "none".
std::string AuthName(TSmtpAuth a) {
    return a == TSmtpAuth::Login ? "LOGIN" : a == TSmtpAuth::Plain ? "PLAIN" : "none";
}

// sender and recipients have defaults; only the argument-check cases replace them.
struct TSmtpDialogue {
    const char* name;
    std::string script;
    TSmtpLogin login;
    std::string expected;
    std::string sender = "me@example.org";
    std::vector<std::string> recipients = {"you@example.org", "other@example.org"};
};

inline void PrintTo(const TSmtpDialogue& c, std::ostream* os) {
    *os << c.name;
}

// Open, send and quit; reports what happened.
std::string Converse(TSmtpClient& client, const TSmtpDialogue& d) {
    // Given unstuffed, so the client's own dot-stuffing must produce the content lines of
    // kEnvelope.
    const std::vector<std::string> content = {"Subject: hi", "", ".leading dot", "..two dots",
                                              "end"};
    // An ENetError from Open or SendMail becomes the whole result. Otherwise the result names the
    // mechanism used, then adds " helo", " tls" and " no-quit" in that order, e.g. "sent
    // auth=LOGIN tls".
    try {
        client.Open("mail.example", d.login);
        client.SendMail(d.sender, d.recipients, content);
    } catch (const ENetError& e) {
        return Error(e);
    }
    std::string out = "sent auth=" + AuthName(client.LoggedInWith());
    if (client.SaidHelo())
        out += " helo";
    if (client.UpgradedWithStartTls())
        out += " tls";
    // No expected string contains " no-quit", so every dialogue that sends must end in an accepted
    // QUIT.
    if (!client.Quit())
        out += " no-quit";
    return out;
}

// Login asked for, user and password.
const TSmtpLogin kLogin{true, "ann", "secret"};
// Same credentials, but no login asked for, so they must never reach the server.
const TSmtpLogin kNoLogin{false, "ann", "secret"};
// The account's SMTP server has switched it to TLS before.
const TSmtpLogin kLoginAfterTls{true, "ann", "secret", true};
// TLS seen before, but no login asked for, so the missing STARTTLS is no reason to stop.
const TSmtpLogin kNoLoginAfterTls{false, "ann", "secret", true};

// Built once on first call and returned by reference, so ValuesIn and the test names read one
// stable vector.
const std::vector<TSmtpDialogue>& Dialogues() {
    // When a login is asked for but only CRAM-MD5 is offered, or HELO replaces EHLO, the client
    // sends without any login. An account that has seen TLS and is offered no STARTTLS stops after
    // EHLO with "TLS failed". A refused MAIL FROM is not followed by RSET, but a refusal after it
    // is. Invalid arguments are caught before anything is written, so those scripts end before any
    // login, envelope or content line.
    static const std::vector<TSmtpDialogue> all = {
        {"login_then_envelope_and_dot_stuffed_content",
         kGreet + Ehlo("PIPELINING|AUTH LOGIN PLAIN|8BITMIME") + kAuthLogin + kEnvelope + kQuit,
         kLogin, "sent auth=LOGIN"},
        {"no_login_asked_for", kGreet + Ehlo("AUTH LOGIN PLAIN") + kEnvelope + kQuit, kNoLogin,
         "sent auth=none"},
        {"empty_user_means_no_login",
         kGreet + Ehlo("AUTH LOGIN PLAIN") + kEnvelope + kQuit,
         {true, "", "secret"},
         "sent auth=none"},
        {"old_auth_equals_form", kGreet + Ehlo("AUTH=LOGIN") + kAuthLogin + kEnvelope + kQuit,
         kLogin, "sent auth=LOGIN"},
        {"plain_when_login_is_not_offered", kGreet + Ehlo("AUTH PLAIN CRAM-MD5") + R"(
C: AUTH PLAIN AGFubgBzZWNyZXQ=
S: 235 ok
)" + kEnvelope + kQuit,
         kLogin, "sent auth=PLAIN"},
        {"only_cram_md5_sends_without_login", kGreet + Ehlo("AUTH CRAM-MD5") + kEnvelope + kQuit,
         kLogin, "sent auth=none"},
        {"helo_when_ehlo_is_refused", kGreet + R"(
S: 502 5.5.1 command not implemented
C: HELO mail.example
S: 250 mail.example
)" + kEnvelope + kQuit,
         kLogin, "sent auth=none helo"},
        {"starttls_then_second_ehlo_before_login",
         kGreet + Ehlo("STARTTLS|AUTH PLAIN") + R"(
C: STARTTLS
S: 220 go ahead
tls
C: EHLO mail.example
)" + Ehlo("AUTH LOGIN PLAIN") +
             kAuthLogin + kEnvelope + kQuit,
         kLogin, "sent auth=LOGIN tls"},
        {"tls_seen_starttls_still_offered_logs_in_over_tls",
         kGreet + Ehlo("STARTTLS|AUTH PLAIN") + R"(
C: STARTTLS
S: 220 go ahead
tls
C: EHLO mail.example
)" + Ehlo("AUTH LOGIN PLAIN") +
             kAuthLogin + kEnvelope + kQuit,
         kLoginAfterTls, "sent auth=LOGIN tls"},
        {"tls_seen_starttls_gone_sends_no_login", kGreet + Ehlo("AUTH LOGIN PLAIN"), kLoginAfterTls,
         "ENetError:TLS failed"},
        {"tls_seen_without_login_sends_as_before",
         kGreet + Ehlo("AUTH LOGIN PLAIN") + kEnvelope + kQuit, kNoLoginAfterTls, "sent auth=none"},
        {"starttls_refused_sends_no_password", kGreet + Ehlo("STARTTLS|AUTH LOGIN") + R"(
C: STARTTLS
S: 454 4.7.0 TLS not available
)",
         kLogin, "ENetError:refused"},
        {"greeting_refused", "S: 554 no service here\n", kLogin, "ENetError:refused"},
        {"helo_refused_too", kGreet + R"(
S: 500 what
C: HELO mail.example
S: 501 no
)",
         kLogin, "ENetError:refused"},
        {"login_refused", kGreet + Ehlo("AUTH LOGIN") + R"(
C: AUTH LOGIN
S: 334 VXNlcm5hbWU6
C: )" + std::string(kUser64) + R"(
S: 334 UGFzc3dvcmQ6
C: )" + kPass64 + R"(
S: 535 5.7.8 bad credentials
)",
         kLogin, "ENetError:refused"},
        {"sender_refused_without_reset", kGreet + Ehlo("8BITMIME") + R"(
C: MAIL FROM:<me@example.org>
S: 553 not you
)",
         kLogin, "ENetError:refused"},
        {"recipient_refused_then_reset", kGreet + Ehlo("8BITMIME") + R"(
C: MAIL FROM:<me@example.org>
S: 250 OK
C: RCPT TO:<you@example.org>
S: 550 5.1.1 no such user
C: RSET
S: 250 flushed
)",
         kLogin, "ENetError:refused"},
        {"data_refused_then_reset", kGreet + Ehlo("8BITMIME") + R"(
C: MAIL FROM:<me@example.org>
S: 250 OK
C: RCPT TO:<you@example.org>
S: 250 OK
C: RCPT TO:<other@example.org>
S: 250 OK
C: DATA
S: 554 no valid recipients
C: RSET
S: 250 flushed
)",
         kLogin, "ENetError:refused"},
        {"content_refused_then_reset", kGreet + Ehlo("8BITMIME") + R"(
C: MAIL FROM:<me@example.org>
S: 250 OK
C: RCPT TO:<you@example.org>
S: 250 OK
C: RCPT TO:<other@example.org>
S: 250 OK
C: DATA
S: 354 go ahead
C: Subject: hi
C:
C: ..leading dot
C: ...two dots
C: end
C: .
S: 554 5.7.1 spam
C: RSET
S: 250 flushed
)",
         kLogin, "ENetError:refused"},
        {"dropped_before_the_content_is_confirmed", kGreet + Ehlo("8BITMIME") + R"(
C: MAIL FROM:<me@example.org>
S: 250 OK
C: RCPT TO:<you@example.org>
S: 250 OK
C: RCPT TO:<other@example.org>
S: 250 OK
C: DATA
S: 354 go ahead
C: Subject: hi
C:
C: ..leading dot
C: ...two dots
C: end
C: .
close
)",
         kLogin, "ENetError:closed by peer"},
        {"garbage_instead_of_a_reply", kGreet + R"(
S: hello there
)",
         kLogin, "ENetError:bad reply"},
        {"continuation_with_another_code", kGreet + R"(
S: 250-mail.example
S: 251 AUTH LOGIN
)",
         kLogin, "ENetError:bad reply"},
        {"data_answered_as_if_done", kGreet + Ehlo("8BITMIME") + R"(
C: MAIL FROM:<me@example.org>
S: 250 OK
C: RCPT TO:<you@example.org>
S: 250 OK
C: RCPT TO:<other@example.org>
S: 250 OK
C: DATA
S: 250 OK
)",
         kLogin, "ENetError:bad reply"},
        {"password_with_line_break_sends_nothing",
         "S: 220 ready\n",
         {true, "ann", "se\r\nQUIT"},
         "ENetError:invalid argument"},
        {"user_with_nul_sends_nothing",
         "S: 220 ready\n",
         {true, std::string("ann\0x", 5), "secret"},
         "ENetError:invalid argument"},
        {"sender_with_bracket_is_not_sent",
         kGreet + Ehlo("8BITMIME"),
         kNoLogin,
         "ENetError:invalid argument",
         "me@example.org> SIZE=1",
         {"you@example.org"}},
        {"recipient_with_line_break_is_not_sent",
         kGreet + Ehlo("8BITMIME"),
         kNoLogin,
         "ENetError:invalid argument",
         "me@example.org",
         {"you@example.org\r\nRCPT TO:<x@y>"}},
        {"no_recipient_sends_no_envelope",
         kGreet + Ehlo("8BITMIME"),
         kNoLogin,
         "ENetError:invalid argument",
         "me@example.org",
         {}},
    };
    // The dialogue scripts mark the TLS handshake with a bare "tls" line and the server dropping
    // the connection with "close".
    return all;
}

// Each dialogue runs both over the fake stream and over a socket.
class SmtpDialogue : public ::testing::TestWithParam<TSmtpDialogue> {};

// Each script is replayed whole (split 0) and in reads of 1 and 7 bytes, with a fresh stream and
// client each time. The written lines must match the script exactly, so an extra or missing
// command fails even when the result matches.
TEST_P(SmtpDialogue, OverTheFakeStream) {
    const TSmtpDialogue& d = GetParam();
    for (std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
        TFakeLineStream stream(ScriptChunks(d.script, split));
        TSmtpClient client(stream);
        EXPECT_EQ(Converse(client, d), d.expected) << "split " << split;
        EXPECT_EQ(stream.Written(), ExpectedClientLines(d.script)) << "split " << split;
    }
}

// The same dialogue over a real socket. The block closes the connection before the server's
// records are read.
TEST_P(SmtpDialogue, OverASocket) {
    const TSmtpDialogue& d = GetParam();
    TScriptedServer server(d.script, {TestCerts().serverCert, TestCerts().serverKey, false});
    std::string got;
    {
        TConnectionSettings limits;
        limits.connectTimeout = std::chrono::seconds(2);
        limits.replyTimeout = std::chrono::seconds(2);
        limits.caFile = TestCerts().caFile;
        TLineConnection conn(limits);
        conn.Connect("127.0.0.1", server.Port(), false);
        TSmtpClient client(conn);
        got = Converse(client, d);
    }
    EXPECT_EQ(got, d.expected);
    EXPECT_EQ(server.Received(), ExpectedClientLines(d.script));
    const auto mismatches = server.Mismatches();
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, SmtpDialogue, ::testing::ValuesIn(Dialogues()),
                         [](const auto& p) { return std::string(p.param.name); });

// The server presents a certificate the configured CA does not vouch for. Open must throw
// CertificateRefused, leave the client unusable so Quit returns false, and the server must never
// receive AUTH LOGIN.
TEST(SmtpClient, StartTlsWithAnUntrustedCertificateFailsBeforeTheLogin) {
    const std::string script = kGreet + Ehlo("STARTTLS|AUTH LOGIN") + R"(
C: STARTTLS
S: 220 go ahead
tls
)";
    TScriptedServer server(script, {TestCerts().otherCert, TestCerts().otherKey, false});
    TConnectionSettings limits;
    limits.connectTimeout = std::chrono::seconds(2);
    limits.replyTimeout = std::chrono::seconds(2);
    limits.caFile = TestCerts().caFile;
    TLineConnection conn(limits);
    conn.Connect("127.0.0.1", server.Port(), false);
    TSmtpClient client(conn);
    try {
        client.Open("mail.example", kLogin);
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::CertificateRefused);
    }
    EXPECT_FALSE(client.Usable());
    EXPECT_FALSE(client.Quit());
    conn.Close();
    const auto received = server.Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), "AUTH LOGIN"), 0);
}

// A server, or a man in the middle, that stops offering STARTTLS to an
// account that has seen it, and would take the login in clear: it reads on
// after the hello, and gets nothing more.
TEST(SmtpClient, TlsSeenServerThatStopsOfferingStartTlsGetsNoPassword) {
    // willingLogin is what the server would accept next: AUTH LOGIN in either EHLO form, AUTH
    // PLAIN, or, with only CRAM-MD5 offered, a MAIL FROM without any login. In each case the
    // client must stop after EHLO with TlsFailed.
    struct Case {
        const char* ehlo;
        const char* willingLogin;
    } cases[] = {
        {"AUTH LOGIN PLAIN", "C: AUTH LOGIN\nS: 334 VXNlcm5hbWU6\n"},
        {"AUTH=LOGIN", "C: AUTH LOGIN\nS: 334 VXNlcm5hbWU6\n"},
        {"AUTH PLAIN", "C: AUTH PLAIN AGFubgBzZWNyZXQ=\nS: 235 ok\n"},
        {"AUTH CRAM-MD5", "C: MAIL FROM:<me@example.org>\nS: 250 OK\n"},
    };
    // A fresh server and connection for each case, so the received lines belong to that case
    // alone.
    for (const Case& c : cases) {
        TScriptedServer server(kGreet + Ehlo(c.ehlo) + c.willingLogin);
        {
            TConnectionSettings limits;
            limits.connectTimeout = std::chrono::seconds(2);
            limits.replyTimeout = std::chrono::seconds(2);
            // No CA file is set, because this dialogue never reaches a TLS handshake.
            TLineConnection conn(limits);
            conn.Connect("127.0.0.1", server.Port(), false);
            TSmtpClient client(conn);
            try {
                client.Open("mail.example", kLoginAfterTls);
                ADD_FAILURE() << "no error: " << c.ehlo;
            } catch (const ENetError& e) {
                EXPECT_EQ(e.Kind(), TNetErrorKind::TlsFailed) << c.ehlo;
            }
            EXPECT_FALSE(client.Usable()) << c.ehlo;
            EXPECT_FALSE(client.Quit()) << c.ehlo;
        }
        const auto received = server.Received();
        // The EHLO must be the only line the server ever receives.
        EXPECT_EQ(received, std::vector<std::string>{"EHLO mail.example"}) << c.ehlo;
        // Each received line is also searched for every form of the credentials, the plain
        // password included.
        for (const std::string& line : received)
            for (const char* secret : {"secret", kUser64, kPass64, "AGFubgBzZWNyZXQ="})
                EXPECT_EQ(line.find(secret), std::string::npos) << c.ehlo;
    }
}

// Keywords are matched without regard to case, and only as the whole first word: "AUTHX" and
// "X-LOGIN" are no match, and "AUTH=LOGIN" is not the AUTH extension. OffersAuth still takes PLAIN
// from "AUTH=LOGIN PLAIN". It looks only at AUTH mechanisms, so "SIZE 1000" offers none.
TEST(SmtpClient, ExtensionsAndAuthMechanisms) {
    struct Case {
        const char* ehlo;
        const char* extension;
        bool hasExtension;
        const char* mechanism;
        bool offersAuth;
    } cases[] = {
        {"AUTH LOGIN PLAIN", "AUTH", true, "PLAIN", true},
        {"auth login", "AUTH", true, "LOGIN", true},
        {"AUTH=LOGIN PLAIN", "AUTH", false, "PLAIN", true},
        {"AUTH CRAM-MD5", "AUTH", true, "LOGIN", false},
        {"AUTHX LOGIN", "AUTH", false, "LOGIN", false},
        {"8bitmime", "8BITMIME", true, "LOGIN", false},
        {"SIZE 1000", "SIZE", true, "SIZE", false},
        {"X-LOGIN", "LOGIN", false, "LOGIN", false},
    };
    // Each case gets its own stream and client, opened without a login before the queries.
    for (const auto& c : cases) {
        const std::string script = kGreet + Ehlo(c.ehlo);
        TFakeLineStream stream(ScriptChunks(script));
        TSmtpClient client(stream);
        client.Open("mail.example", kNoLogin);
        EXPECT_EQ(client.HasExtension(c.extension), c.hasExtension) << c.ehlo;
        EXPECT_EQ(client.OffersAuth(c.mechanism), c.offersAuth) << c.ehlo;
    }
}

// MAIL FROM declares 8-bit content where the server takes it (RFC 6152) and
// an address or header beyond ASCII (RFC 6531); a message that needs
// SMTPUTF8 is not offered to a server without it. The server refuses the
// sender, so the whole dialogue is the MAIL FROM line.
TEST(SmtpClient, MailFromDeclaresEightBitBodyAndSmtpUtf8) {
    const std::string me = "me@example.org";
    const std::string you = "you@example.org";
    const std::string ivan = "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD@example.org"; // иван@
    const std::string cafe = "caf\xC3\xA9";
    // The failure most cases expect: the sender refused, naming its address.
    const TFailure meRefused{TFailureKind::SenderRefused, me};
    // mailFrom is the exact line the client must send. The failure is what SendMail must report,
    // with NonAsciiAddress naming the address at fault, or an empty subject when the header is at
    // fault.
    struct Case {
        const char* name;
        const char* ehlo;
        std::string sender;
        std::string recipient;
        std::string body;
        bool utf8Header;
        std::string mailFrom; // empty: nothing is sent after the hello
        TFailure failure;
    } cases[] = {
        {"7-bit body with 8BITMIME", "8BITMIME", me, you, "plain", false,
         "MAIL FROM:<me@example.org>", meRefused},
        {"8-bit body with 8BITMIME", "8BITMIME", me, you, cafe, false,
         "MAIL FROM:<me@example.org> BODY=8BITMIME", meRefused},
        {"8-bit body, keyword in lower case", "8bitmime", me, you, cafe, false,
         "MAIL FROM:<me@example.org> BODY=8BITMIME", meRefused},
        {"8-bit body without 8BITMIME", "PIPELINING", me, you, cafe, false,
         "MAIL FROM:<me@example.org>", meRefused},
        {"sender beyond ASCII with SMTPUTF8",
         "8BITMIME|SMTPUTF8",
         ivan,
         you,
         "plain",
         false,
         "MAIL FROM:<" + ivan + "> SMTPUTF8",
         {TFailureKind::SenderRefused, ivan}},
        {"recipient beyond ASCII and an 8-bit body", "SMTPUTF8|8BITMIME", me, ivan, cafe, false,
         "MAIL FROM:<me@example.org> BODY=8BITMIME SMTPUTF8", meRefused},
        {"header beyond ASCII only", "SMTPUTF8", me, you, "plain", true,
         "MAIL FROM:<me@example.org> SMTPUTF8", meRefused},
        {"recipient beyond ASCII without SMTPUTF8",
         "8BITMIME",
         me,
         ivan,
         "plain",
         false,
         "",
         {TFailureKind::NonAsciiAddress, ivan}},
        {"header beyond ASCII without SMTPUTF8",
         "8BITMIME",
         me,
         you,
         "plain",
         true,
         "",
         {TFailureKind::NonAsciiAddress, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = kGreet + Ehlo(c.ehlo);
        // The server refuses the sender with 553, so the dialogue ends after MAIL FROM and the
        // test looks only at that line's parameters.
        if (!c.mailFrom.empty())
            script += "C: " + c.mailFrom + "\nS: 553 5.7.1 not today\n";
        TFakeLineStream stream(ScriptChunks(script));
        TSmtpClient client(stream);
        client.Open("mail.example", kNoLogin);
        try {
            // The fourth argument tells the client the header has text beyond ASCII.
            client.SendMail(c.sender, {c.recipient}, {"Subject: hi", "", c.body}, c.utf8Header);
            ADD_FAILURE() << "no error";
        } catch (const ENetError& e) {
            // Both the kind and the subject of the failure reason must match; the kind's name is
            // printed on a mismatch.
            EXPECT_EQ(e.Reason().Kind, c.failure.Kind) << FailureKindName(e.Reason().Kind);
            EXPECT_EQ(e.Reason().Subject, c.failure.Subject);
        }
        EXPECT_EQ(stream.Written(), ExpectedClientLines(script));
        // A refused sender, or an address rejected before anything is sent, must leave the session
        // usable.
        EXPECT_TRUE(client.Usable());
    }
}

// The client is built with 10 as its second argument, and the EHLO reply has 21 lines. Open must
// throw TooLong and leave the client unusable.
TEST(SmtpClient, RepliesPastTheLineLimitBreakTheSession) {
    std::string script = "S: 220 ready\nC: EHLO mail.example\n";
    for (int i = 0; i < 20; ++i)
        script += "S: 250-line\n";
    script += "S: 250 end\n";
    TFakeLineStream stream(ScriptChunks(script));
    TSmtpClient client(stream, 10);
    try {
        client.Open("mail.example", kNoLogin);
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::TooLong);
    }
    EXPECT_FALSE(client.Usable());
}

} // namespace
