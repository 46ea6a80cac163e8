// A mail check that breaks after its login shows no note, as it never has,
// but it is no longer "ok, 0 new": the log says it failed and why, the
// tray's tooltip lists the account with its reason, and what was recorded
// before the break is counted and announced. Scripted servers break the
// POP3 listing, the IMAP mailbox list, a selection, an identifier listing
// and the header fetches.

#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "online/CheckSummary.h"
#include "online/FailureNotes.h"
#include "online/TaskRunner.h"
#include "support/MailScripts.h"
#include "support/ScriptedServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A UIDL step answered with three identifiers, a, b and c. The raw string begins and ends with a
// newline, so it joins cleanly with the script pieces around it.
const char* const kThreeUids = R"(
C: UIDL
S: +OK
S: 1 a
S: 2 b
S: 3 c
S: .
)";

// Script for one POP3 message: TOP n 0 answered with a Subject and From header, then LIST n
// answered with a size of 100, in that order.
std::string Pop3Header(int number, const std::string& subject) {
    return "C: TOP " + std::to_string(number) + " 0\nS: +OK\nS: Subject: " + subject +
           "\nS: From: Ann <ann@example.org>\nS:\nS: .\n" + "C: LIST " + std::to_string(number) +
           "\nS: +OK " + std::to_string(number) + " 100\n";
}

// One untagged FETCH line with the UID, a size of 100 and a literal. The literal's count is the
// header's length with CRLF line ends, even though the script lines use \n. For "one": 14 + 29 + 2
// gives {45}.
std::string ImapHeader(int seq, int uid, const std::string& subject) {
    const std::string header = "Subject: " + subject + "\r\nFrom: Ann <ann@example.org>\r\n\r\n";
    return "S: * " + std::to_string(seq) + " FETCH (UID " + std::to_string(uid) +
           " RFC822.SIZE 100 RFC822.HEADER {" + std::to_string(header.size()) +
           "}\nS: Subject: " + subject + "\nS: From: Ann <ann@example.org>\nS:\nS: )\n";
}

struct TBreakCase {
    const char* name;
    const char16_t* protocol;
    std::string script;
    TFailureKind kind; // None: the check did not fail
    int32_t count;     // recorded before the break
};

// Lets gtest print a case by its name instead of its bytes.
inline void PrintTo(const TBreakCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<TBreakCase> Cases() {
    const std::string pop3 = kPop3LoginScript;
    const std::string imap = kImapLoginScript;
    // Each script is the shared login script followed by what breaks. Two cases end without a
    // failure: a POP3 header refused with -ERR is skipped while the others count (2 of 3), and an
    // IMAP SELECT refused with NO moves on to INBOX.
    return {
        {"pop3_listing_refused", u"POP3",
         pop3 + "C: UIDL\nS: -ERR no listing today\nC: QUIT\nS: +OK bye\n",
         TFailureKind::ServerRefused, 0},
        {"pop3_closed_during_the_listing", u"POP3", pop3 + "C: UIDL\nS: +OK\nS: 1 a\nclose\n",
         TFailureKind::ClosedByServer, 0},
        {"pop3_listing_not_understood", u"POP3", pop3 + "C: UIDL\nS: what?\n",
         TFailureKind::ProtocolError, 0},
        {"pop3_closed_during_the_header_fetches", u"POP3",
         pop3 + kThreeUids + Pop3Header(1, "one") + "C: TOP 2 0\nclose\n",
         TFailureKind::ClosedByServer, 1},
        {"pop3_refused_header_is_no_failure", u"POP3",
         pop3 + kThreeUids + Pop3Header(1, "one") + "C: TOP 2 0\nS: -ERR gone\n" +
             "C: LIST 2\nS: -ERR gone\n" + Pop3Header(3, "three") + "C: QUIT\nS: +OK bye\n",
         TFailureKind::None, 2},
        {"imap_mailbox_list_refused", u"IMAP",
         imap + "C: C4 LIST \"\" \"*\"\nS: C4 NO not now\nC: C5 LOGOUT\nS: C5 OK bye\n",
         TFailureKind::ServerRefused, 0},
        {"imap_closed_during_the_mailbox_list", u"IMAP",
         imap + "C: C4 LIST \"\" \"*\"\nS: * LIST () \"/\" INBOX\nclose\n",
         TFailureKind::ClosedByServer, 0},
        {"imap_closed_at_a_selection", u"IMAP",
         imap + "C: C4 LIST \"\" \"*\"\nS: * LIST () \"/\" INBOX\nS: * LIST () \"/\" Sent\n"
                "S: C4 OK done\nC: C5 SELECT \"INBOX\"\nclose\n",
         TFailureKind::ClosedByServer, 0},
        {"imap_closed_during_the_identifiers", u"IMAP",
         imap + "C: C4 LIST \"\" \"*\"\nS: * LIST () \"/\" INBOX\nS: C4 OK done\n"
                "C: C5 SELECT \"INBOX\"\nS: * 2 EXISTS\nS: C5 OK done\n"
                "C: C6 FETCH 1:2 (UID)\nS: * 1 FETCH (UID 1)\nclose\n",
         TFailureKind::ClosedByServer, 0},
        {"imap_closed_during_the_header_fetches", u"IMAP",
         imap +
             "C: C4 LIST \"\" \"*\"\nS: * LIST () \"/\" INBOX\nS: * LIST () \"/\" Sent\n"
             "S: C4 OK done\nC: C5 SELECT \"INBOX\"\nS: * 2 EXISTS\nS: C5 OK done\n"
             "C: C6 FETCH 1:2 (UID)\nS: * 1 FETCH (UID 1)\nS: * 2 FETCH (UID 2)\n"
             "S: C6 OK done\nC: C7 UID FETCH 1:2 (RFC822.HEADER RFC822.SIZE)\n" +
             ImapHeader(1, 1, "one") + "close\n",
         TFailureKind::ClosedByServer, 1},
        {"imap_refused_selection_is_no_failure", u"IMAP",
         imap +
             "C: C4 LIST \"\" \"*\"\nS: * LIST () \"/\" Gone\nS: * LIST () \"/\" INBOX\n"
             "S: C4 OK done\nC: C5 SELECT \"Gone\"\nS: C5 NO no such mailbox\n"
             "C: C6 SELECT \"INBOX\"\nS: * 1 EXISTS\nS: C6 OK done\n"
             "C: C7 FETCH 1:1 (UID)\nS: * 1 FETCH (UID 1)\nS: C7 OK done\n"
             "C: C8 UID FETCH 1 (RFC822.HEADER RFC822.SIZE)\n" +
             ImapHeader(1, 1, "one") + "S: C8 OK done\nC: C9 LOGOUT\nS: C9 OK bye\n",
         TFailureKind::None, 1},
    };
}

// Each test opens the language file in SetUp and closes it in TearDown, and sets the code page to
// windows-1252 while it runs.
class FailuresAfterLogin : public ::testing::TestWithParam<TBreakCase> {
protected:
    void SetUp() override {
        OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string()));
    }
    void TearDown() override { CloseLanguageFile(); }
    ScopedCodePage codePage_{"windows-1252"};
};

TEST_P(FailuresAfterLogin, NoNoteButTheLogAndTheTooltipTellTheReason) {
    const TBreakCase& c = GetParam();
    TempDir dir;
    TScriptedServer server(c.script);
    TAcnt a;
    a.AcntType = 0;
    a.AcntName = u"Work mail";
    a.Protocol = c.protocol;
    a.POPServer = u"127.0.0.1";
    a.POPPort = server.Port();
    a.POPUser = u"user";
    a.POPPass = u"secret";
    // OnlyNew is set, so what the check records is counted as new and reported.
    a.OnlyNew = true;
    a.AcntNo = 3;
    FakeTaskHost host;
    TWorkerContext ctx;
    ctx.Accounts = {a};
    ctx.UserDataDir = dir.wide();
    ctx.NotifyOn = true;
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Checks = DefaultAccountChecks();
    ctx.Host = &host;
    TOnlineTask task;
    task.Kind = TTaskKind::Check;
    task.AcntIndex = -1;
    TTaskRunner(task, ctx).Execute();

    // The message after << is built only when the expectation fails, so front() is read only when
    // there is a mismatch.
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
    // No note: what was recorded before the break is announced all the same.
    EXPECT_EQ(host.Reports(),
              c.count > 0 ? std::vector<std::string>{"new " + std::to_string(c.count) + " kinds 1"}
                          : std::vector<std::string>{});
    // The summary is fed only this task's checked events, and the loop expects exactly one of
    // them.
    TCheckSummary summary;
    int checked = 0;
    for (const TTaskEvent& e : host.Events()) {
        if (const auto* event = std::get_if<TAccountChecked>(&e)) {
            ++checked;
            EXPECT_EQ(event->Count, c.count);
            EXPECT_EQ(FailureKindName(event->Failure.Kind), std::string(FailureKindName(c.kind)))
                << event->Failure.Detail;
            summary.AccountChecked(*event);
        }
    }
    EXPECT_EQ(checked, 1);
    // Adds the "Last check at 19:40" line with the count recorded before the break.
    summary.CheckEnded(c.count, u"19:40");
    const std::u16string tip = summary.ToolTip(u"Ostrel", {});
    const std::string log = ReadFileBytes(dir / "ostrel.log");
    const std::string head = "check \"Work mail\" " + WideToUtf8(c.protocol) + ": ";
    // Without a failure, the tooltip is the title and the last check alone, and the log says ok.
    if (c.kind == TFailureKind::None) {
        EXPECT_EQ(tip,
                  u"Ostrel\nLast check at 19:40: " + Utf8ToWide(std::to_string(c.count)) + u" new");
        EXPECT_NE(log.find(head + "ok, " + std::to_string(c.count) + " new"), std::string::npos)
            << log;
        return;
    }
    // Built from the kind alone, so this holds only while the texts of these kinds name no subject
    // or number.
    const std::u16string reason = ReasonText(TFailure{c.kind});
    EXPECT_NE(tip.find(u"\nWork mail: " + reason), std::u16string::npos) << U8(tip);
    EXPECT_NE(log.find(head + "failed, " + std::to_string(c.count) + " new"), std::string::npos)
        << log;
    // The kind name and the quoted reason come right after the count and duration, after a comma.
    EXPECT_NE(log.find(std::string(", reason ") + FailureKindName(c.kind) + " \"" +
                       WideToUtf8(reason) + "\""),
              std::string::npos)
        << log;
}

// Names each instance after its case, so a failing run shows which break it was.
INSTANTIATE_TEST_SUITE_P(Cases, FailuresAfterLogin, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
