// Every failure reaches the user with its reason: the note names the account
// and why, the tray's summary lists it, and the log has a line with it.
// Against a real Dovecot, the SMTP sink, the feed server and scripted
// servers for what real servers won't do (refuse STARTTLS, announce
// LOGINDISABLED, stay silent, show a certificate of the wrong name).

#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "online/CheckSummary.h"
#include "online/FailureNotes.h"
#include "online/TaskRunner.h"
#include "support/DovecotServer.h"
#include "support/FeedHttpServer.h"
#include "support/MailScripts.h"
#include "support/ScriptedServer.h"
#include "support/SmtpSink.h"
#include "support/TestCerts.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Opens the language file from the source tree for as long as the object lives and closes it on
// destruction, so the reason texts and the tooltip looked up during a test have their words.
struct ScopedLanguageFile {
    ScopedLanguageFile() { OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string())); }
    ~ScopedLanguageFile() { CloseLanguageFile(); }
};

TAcnt MailAccount(const char16_t* protocol, uint16_t port, const char16_t* password,
                  bool ssl = false) {
    TAcnt a;
    a.AcntType = 0;
    a.AcntName = u"Work mail";
    a.Protocol = protocol;
    a.POPServer = u"127.0.0.1";
    a.POPPort = port;
    a.POPUser = u"user";
    a.POPPass = password;
    a.SSL = ssl;
    // The broken-user-data test depends on this number: its UID file case puts a folder at
    // UIDs3.dat.
    a.AcntNo = 3;
    return a;
}

// Builds feed account number 4, "News", whose only connection setting is the URL, converted from
// UTF-8.
TAcnt FeedAccount(const std::string& url) {
    TAcnt a;
    a.AcntType = 1;
    a.AcntName = u"News";
    a.URL = Utf8ToWide(url);
    a.AcntNo = 4;
    return a;
}

// What one task showed the user, and the log it left.
struct TOutcome {
    // Every note the fake host received, in order.
    std::vector<TNote> notes;
    // The TAccountChecked events of the task, one per checked account.
    std::vector<TAccountChecked> checked;
    // Built only from the checked events. CheckEnded is never called, so it lists the failed
    // accounts but has no line for the last check.
    std::u16string toolTip;
    // The whole of ostrel.log as bytes, or whatever ReadFileBytes gives when no log was written.
    std::string log;
};

// Runs one task against a single account in a fresh temporary user data folder, then gathers what
// the user would see. Notes come straight from the host. Each checked event is both kept and fed
// to a new TCheckSummary for the tooltip. The log is read from the same folder before the function
// returns.
TOutcome RunTask(const TOnlineTask& task, const TAcnt& account, const std::string& caFile,
                 int replySeconds = 5,
                 const std::function<void(const std::filesystem::path&)>& prepare = {}) {
    TempDir dir;
    // Runs before the runner exists, so a case can break the user data folder before the check
    // starts.
    if (prepare)
        prepare(dir.path());
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Accounts = {account};
    ctx.UserDataDir = dir.wide();
    ctx.NotifyOn = true;
    // replySeconds becomes the time limit of the reply. The silent server test passes 1 and
    // expects "timed out after 1 s".
    ctx.Connection = MakeConnectionSettings(5, replySeconds, caFile);
    ctx.Checks = DefaultAccountChecks();
    ctx.Actions = DefaultTaskActions();
    ctx.Host = &host;
    // Notes and events are read only after Execute returns, so everything the task reported is in
    // the host by then.
    TTaskRunner(task, ctx).Execute();
    TOutcome out;
    out.notes = host.Notes();
    TCheckSummary summary;
    for (const TTaskEvent& e : host.Events()) {
        if (const auto* checked = std::get_if<TAccountChecked>(&e)) {
            out.checked.push_back(*checked);
            summary.AccountChecked(*checked);
        }
    }
    // An empty filter keeps every account in the tooltip. A filter returning false hides an
    // account, as the CheckSummary tests show.
    out.toolTip = summary.ToolTip(u"Ostrel", {});
    // Read here because the folder belongs to dir, which lives only as long as this call.
    out.log = ReadFileBytes(dir / "ostrel.log");
    return out;
}

// The check task every case runs, over all accounts in the context, which here means the single
// account RunTask puts there.
TOnlineTask CheckTask() {
    TOnlineTask task;
    task.Kind = TTaskKind::Check;
    task.AcntIndex = -1;
    // A timer's check: no note 11 beside the failure's.
    task.Manual = false;
    return task;
}

// One failure scenario. setUp runs inside ExpectCheckReason, so each case starts its own server
// just before its check. note is the expected note number, and replySeconds is lowered to 1 for
// cases that wait on a server that never answers.
struct TCase {
    const char* name;
    // Starts what the case needs and gives the account and the CA file.
    std::function<std::pair<TAcnt, std::string>()> setUp;
    TFailureKind kind;
    int32_t note;
    int replySeconds = 5;
};

class FailureReasonsTest : public ::testing::Test {
protected:
    // Starts a single Dovecot for the whole suite with user "user" and password "secret". If it
    // can't start, why_ keeps the explanation. The suite throws only when mustFail is set;
    // otherwise dovecot_ stays null and the Dovecot test skips with why_.
    static void SetUpTestSuite() {
        bool mustFail = false;
        dovecot_ = TDovecotServer::StartOrExplain({{"user", "secret"}}, why_, mustFail);
        if (!dovecot_ && mustFail)
            throw std::runtime_error(why_);
    }
    // Stops the shared Dovecot after the last test of the suite.
    static void TearDownTestSuite() { dovecot_.reset(); }

    // The note, the tooltip and the log of a check that fails with c.kind.
    void ExpectCheckReason(const TCase& c) {
        SCOPED_TRACE(c.name);
        // Calling setUp here makes a case that uses Scripted replace the global server, so the
        // previous case's server stops now.
        const auto [account, caFile] = c.setUp();
        const TOutcome out = RunTask(CheckTask(), account, caFile, c.replySeconds);
        // ASSERT stops the case here, because every line below reads notes[0].
        ASSERT_EQ(out.notes.size(), 1u);
        const TNote& note = out.notes[0];
        EXPECT_EQ(note.Number, c.note);
        EXPECT_EQ(note.Kind, 2);
        EXPECT_EQ(note.Account, account.AcntName);
        // Compared by name so a failure prints two kind names rather than two numbers, with the
        // failure's detail after them.
        EXPECT_EQ(FailureKindName(note.Reason.Kind), std::string(FailureKindName(c.kind)))
            << note.Reason.Detail;
        const std::u16string reason = ReasonText(note.Reason);
        EXPECT_FALSE(reason.empty());
        ASSERT_EQ(out.checked.size(), 1u);
        EXPECT_EQ(out.checked[0].Failure.Kind, c.kind);
        EXPECT_NE(out.toolTip.find(account.AcntName + u": " + reason), std::u16string::npos)
            << WideToUtf8(out.toolTip);
        EXPECT_NE(out.log.find("check \"" + WideToUtf8(account.AcntName) + "\""), std::string::npos)
            << out.log;
        EXPECT_NE(out.log.find(std::string("failed, 0 new")), std::string::npos) << out.log;
        EXPECT_NE(out.log.find(std::string("reason ") + FailureKindName(c.kind) + " \"" +
                               WideToUtf8(reason) + "\""),
                  std::string::npos)
            << out.log;
    }

    // Shared by every test of the suite. Null when Dovecot could not start and failing was not
    // required.
    static std::unique_ptr<TDovecotServer> dovecot_;
    static std::string why_;
    // Constructed for each test, so each test opens and closes the language file itself.
    ScopedLanguageFile language_;
    // Both spellings are set to "*" so requests to the local feed servers skip any proxy named in
    // the environment.
    ScopedEnv noProxy_{"no_proxy", "*"};
    ScopedEnv noProxyUpper_{"NO_PROXY", "*"};
};

std::unique_ptr<TDovecotServer> FailureReasonsTest::dovecot_;
std::string FailureReasonsTest::why_;

// Kept alive until the case has run.
std::unique_ptr<TScriptedServer> scripted;

// Starts a scripted server on its own port and keeps it in the global so it outlives the setUp
// lambda. It returns a "secret" account on that port together with caFile. Only an implicit-TLS
// server gets an account with SSL set.
std::pair<TAcnt, std::string> Scripted(const char16_t* protocol, const std::string& script,
                                       TServerTls tls = {}, const std::string& caFile = {}) {
    // Read before tls is moved into the server.
    const bool ssl = tls.implicit;
    scripted = std::make_unique<TScriptedServer>(script, std::move(tls));
    return {MailAccount(protocol, scripted->Port(), u"secret", ssl), caFile};
}

// The cases run one after the other in the same test, each replacing the scripted server of the
// one before.
TEST_F(FailureReasonsTest, EveryMailFailureTellsItsReasonInNoteTooltipAndLog) {
    const TTestCerts& certs = TestCerts();
    const std::vector<TCase> cases = {
        {"closed port",
         [] {
             // Nothing listens on the port ClosedPort gives, so the connection itself is refused.
             return std::pair{MailAccount(u"POP3", ClosedPort(), u"secret"), std::string()};
         },
         TFailureKind::ConnectionRefused, 5},
        {"untrusted certificate",
         [&] {
             // Implicit TLS with no CA file, so the server's certificate can't be verified. The
             // script only stalls, because the check should stop at the handshake.
             return Scripted(u"POP3", "stall\n",
                             TServerTls{certs.serverCert, certs.serverKey, true});
         },
         TFailureKind::CertificateUntrusted, 5},
        {"certificate of another host",
         [&] {
             // The CA file is given, so the chain can be verified and only the certificate's name
             // fails to match 127.0.0.1.
             return Scripted(u"IMAP", "stall\n", TServerTls{certs.otherCert, certs.otherKey, true},
                             certs.caFile);
         },
         TFailureKind::CertificateNameMismatch, 5},
        {"refused STLS",
         [] {
             // CAPA announces STLS, and the server answers -ERR to it. After that the script only
             // stalls, so the check must report StartTlsRefused rather than go on without TLS.
             return Scripted(u"POP3", "S: +OK ready\nC: CAPA\nS: +OK\nS: STLS\nS: USER\nS: .\n"
                                      "C: STLS\nS: -ERR not now\nstall\n");
         },
         TFailureKind::StartTlsRefused, 5},
        {"refused STARTTLS",
         [] {
             // The IMAP counterpart: STARTTLS is announced, then refused with a tagged NO.
             return Scripted(u"IMAP", "S: * OK ready\nC: C1 CAPABILITY\n"
                                      "S: * CAPABILITY IMAP4rev1 STARTTLS\nS: C1 OK done\n"
                                      "C: C2 STARTTLS\nS: C2 NO not now\nstall\n");
         },
         TFailureKind::StartTlsRefused, 5},
        {"LOGINDISABLED",
         [] {
             // The capability line announces LOGINDISABLED and the script has no LOGIN step, so
             // the check must stop with LoginDisabled instead of sending the password.
             return Scripted(u"IMAP", "S: * OK ready\nC: C1 CAPABILITY\n"
                                      "S: * CAPABILITY IMAP4rev1 LOGINDISABLED\nS: C1 OK done\n"
                                      "stall\n");
         },
         TFailureKind::LoginDisabled, 5},
        {"silent server", [] { return Scripted(u"POP3", "stall\n"); }, TFailureKind::TimedOut, 5,
         1},
        {"server closes after the greeting",
         [] { return Scripted(u"POP3", "S: +OK ready\nC: CAPA\nclose\n"); },
         TFailureKind::ClosedByServer, 5},
    };
    // Cases share the fixture, so the language file and the proxy settings stay the same across
    // all of them.
    for (const TCase& c : cases)
        ExpectCheckReason(c);
    // Stops the last scripted server before the next test.
    scripted.reset();
}

// Reason.Number carries the limit itself: a limit of 1 second gives Number 1 and the text "timed
// out after 1 s".
TEST_F(FailureReasonsTest, TheSilentServersReasonNamesTheSecondsOfTheLimit) {
    const auto [account, caFile] = Scripted(u"IMAP", "stall\n");
    const TOutcome out = RunTask(CheckTask(), account, caFile, 1);
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_EQ(out.notes[0].Reason.Number, 1);
    EXPECT_EQ(ReasonText(out.notes[0].Reason), u"timed out after 1 s");
    scripted.reset();
}

// Needs the suite's Dovecot. Without it the test skips with why_ as its message.
TEST_F(FailureReasonsTest, AWrongPasswordIsARefusedLoginOnRealServers) {
    if (!dovecot_)
        GTEST_SKIP() << why_;
    const std::vector<TCase> cases = {
        {"POP3",
         [] {
             // Plain POP3 with the wrong password: the server answers, then refuses the login.
             return std::pair{MailAccount(u"POP3", dovecot_->Pop3Port(), u"wrong"),
                              dovecot_->CaFile()};
         },
         TFailureKind::LoginRefused, 5},
        {"POP3 over TLS",
         [] {
             // The same over implicit TLS on the POP3S port. The CA file lets the handshake pass,
             // so only the password fails.
             return std::pair{MailAccount(u"POP3", dovecot_->Pop3sPort(), u"wrong", true),
                              dovecot_->CaFile()};
         },
         TFailureKind::LoginRefused, 5},
        {"IMAP",
         [] {
             return std::pair{MailAccount(u"IMAP", dovecot_->ImapPort(), u"wrong"),
                              dovecot_->CaFile()};
         },
         TFailureKind::LoginRefused, 5},
        {"IMAP without the CA",
         [] {
             // The right password over implicit TLS but no CA file: the certificate must be what
             // fails, before any login.
             return std::pair{MailAccount(u"IMAP", dovecot_->ImapsPort(), u"secret", true),
                              std::string()};
         },
         TFailureKind::CertificateUntrusted, 5},
    };
    for (const TCase& c : cases)
        ExpectCheckReason(c);
}

// Three feed servers over the same fixtures: a plain one, one with the trusted server certificate
// and one with the other certificate.
TEST_F(FailureReasonsTest, FeedFailuresTellTheStatusOrThatItIsNoFeed) {
    const TTestCerts& certs = TestCerts();
    FeedHttpServer server(SourcePath("tests/fixtures/feeds"));
    FeedHttpServer tls(SourcePath("tests/fixtures/feeds"), certs.serverCert, certs.serverKey);
    FeedHttpServer other(SourcePath("tests/fixtures/feeds"), certs.otherCert, certs.otherKey);
    const std::vector<TCase> cases = {
        {"404",
         [&] {
             // Feed failures over HTTP use note 3, apart from NotAFeed, which uses note 4, as the
             // failure table has it.
             return std::pair{FeedAccount(server.Url("/status/404")), std::string()};
         },
         TFailureKind::HttpStatus, 3},
        {"500",
         [&] {
             return std::pair{FeedAccount(server.Url("/status/500")), std::string()};
         },
         TFailureKind::HttpStatus, 3},
        {"HTML page",
         [&] {
             // A page that downloads fine but isn't a feed is the one feed case with note 4.
             return std::pair{FeedAccount(server.Url("/feeds/html.xml")), std::string()};
         },
         TFailureKind::NotAFeed, 4},
        {"closed port",
         [] {
             return std::pair{
                 FeedAccount("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/feed.xml"),
                 std::string()};
         },
         TFailureKind::ConnectionRefused, 3},
        {"silent server",
         [&] {
             // The reply limit is 1 second, so a path named /slow/10 runs out of time on the
             // client side.
             return std::pair{FeedAccount(server.Url("/slow/10")), std::string()};
         },
         TFailureKind::TimedOut, 3, 1},
        {"untrusted certificate",
         [&] {
             // No CA file, so the TLS server's certificate is not trusted.
             return std::pair{FeedAccount(tls.Url("/feeds/rss2.xml")), std::string()};
         },
         TFailureKind::CertificateUntrusted, 3},
        {"certificate of another host",
         [&] {
             // With the CA file the chain can be verified, leaving only the name mismatch.
             return std::pair{FeedAccount(other.Url("/feeds/rss2.xml")), certs.caFile};
         },
         TFailureKind::CertificateNameMismatch, 3},
    };
    for (const TCase& c : cases)
        ExpectCheckReason(c);
    // Runs the 404 case once more to check the exact reason text, which must carry the status
    // number.
    const TOutcome out = RunTask(CheckTask(), FeedAccount(server.Url("/status/404")), {});
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_EQ(ReasonText(out.notes[0].Reason), u"HTTP status 404");
}

// The sink accepts ann with "secret", while the account sends "wrong", so SMTP authentication must
// fail.
TEST_F(FailureReasonsTest, AWrongSmtpPasswordIsARefusedLoginInTheNoteAndTheLog) {
    TSmtpSink sink("ann", "secret");
    TAcnt account = MailAccount(u"POP3", 110, u"secret");
    account.SMTPServer = u"127.0.0.1";
    account.SMTPPort = sink.PlainPort();
    account.SMTPAuth = true;
    account.SMTPUser = u"ann";
    account.SMTPPass = u"wrong";
    TOnlineTask task;
    task.Kind = TTaskKind::Send;
    // Index 0 picks the single account RunTask puts in the context.
    task.AcntIndex = 0;
    task.MsgText = "From: a@example.org\r\nTo: b@example.org\r\nSubject: x\r\n\r\nbody\r\n";
    const TOutcome out = RunTask(task, account, sink.CaFile());
    ASSERT_EQ(out.notes.size(), 1u);
    // Any send failure takes note 16, whatever its kind.
    EXPECT_EQ(out.notes[0].Number, 16);
    EXPECT_EQ(out.notes[0].Account, u"Work mail");
    EXPECT_EQ(out.notes[0].Reason.Kind, TFailureKind::LoginRefused) << out.notes[0].Reason.Detail;
    // A send logs "send" and "SMTP" where a check logs "check" and the mail protocol.
    EXPECT_NE(out.log.find("send \"Work mail\" SMTP: failed"), std::string::npos) << out.log;
    EXPECT_NE(out.log.find("reason LoginRefused \"the server refused the password\""),
              std::string::npos)
        << out.log;
    // The password must not appear anywhere in the log: not in the reason, the detail or any other
    // line.
    EXPECT_EQ(out.log.find("wrong"), std::string::npos) << "the password reached the log";
}

// A feed check that can't write a message file used to end with a line on
// standard error only: now its note says why, and nothing of the batch is
// marked seen, so the next check that can write records every item.
TEST_F(FailureReasonsTest, AFeedCheckThatCanNotWriteItsFilesTellsWhyAndLosesNothing) {
    FeedHttpServer server(SourcePath("tests/fixtures/feeds"));
    TempDir dir;
    // A folder named 2.msg stands where a message file is to be written, so writing that file
    // fails.
    std::filesystem::create_directories(dir / "Incoming" / "2.msg");
    // Both runs use the same folder, so the second run sees whatever the first one recorded as
    // seen.
    auto check = [&] {
        FakeTaskHost host;
        TWorkerContext ctx;
        ctx.Accounts = {FeedAccount(server.Url("/feeds/rss2.xml"))};
        ctx.UserDataDir = dir.wide();
        ctx.NotifyOn = true;
        ctx.Connection = MakeConnectionSettings(5, 5);
        ctx.Checks = DefaultAccountChecks();
        ctx.Host = &host;
        TTaskRunner(CheckTask(), ctx).Execute();
        return host.Reports();
    };
    // The first run only gives note 28 and no "new" report, so nothing of the batch is announced.
    EXPECT_EQ(check(), (std::vector<std::string>{"note 28 kind 2"}));
    std::filesystem::remove(dir / "Incoming" / "2.msg");
    // Once the folder is gone, all 3 items are new, so the failed run marked none of them as seen.
    EXPECT_EQ(check(), (std::vector<std::string>{"new 3 kinds 2"}));
}

// A user data folder gone wrong used to end the account's check with a line
// on standard error only; now it is a note with its reason like any other.
TEST_F(FailureReasonsTest, BrokenUserDataIsANoteWithItsReason) {
    // subjectEnd is compared with ends_with because the subject begins with the temporary folder's
    // path.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        TFailureKind kind;
        std::string subjectEnd;
    };
    // Incoming as a file must give NotAFolder. A folder at UIDs3.dat, the UID file of
    // MailAccount's number 3, must give NotAFile.
    const Case cases[] = {
        {"Incoming is a file",
         [](const std::filesystem::path& d) { WriteFileBytes(d / "Incoming", "x"); },
         TFailureKind::NotAFolder, "/Incoming"},
        {"the UID file is a folder",
         [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "UIDs3.dat"); },
         TFailureKind::NotAFile, "/UIDs3.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The port is closed, yet the one expected note is the storage note, so the broken folder
        // is what gets reported.
        const TAcnt account = MailAccount(u"POP3", ClosedPort(), u"secret");
        const TOutcome out = RunTask(CheckTask(), account, {}, 5, c.prepare);
        ASSERT_EQ(out.notes.size(), 1u);
        EXPECT_EQ(out.notes[0].Number, kStorageNote);
        EXPECT_EQ(out.notes[0].Account, u"Work mail");
        EXPECT_EQ(out.notes[0].Reason.Kind, c.kind);
        EXPECT_TRUE(out.notes[0].Reason.Subject.ends_with(c.subjectEnd))
            << out.notes[0].Reason.Subject;
        EXPECT_NE(out.log.find(std::string("reason ") + FailureKindName(c.kind)), std::string::npos)
            << out.log;
        // The account has a tooltip line whatever the words of its reason are.
        EXPECT_NE(WideToUtf8(out.toolTip).find("Work mail: "), std::string::npos);
    }
}

} // namespace
