// The IMAP check against scripted servers for the faults a real server won't
// produce on demand: PREAUTH, a refused SELECT, a header that can't be had,
// a connection dropped in the middle of a FETCH, LOGINDISABLED, a refused
// STARTTLS, a password that tries to smuggle in a command.

#include "FakeTaskHost.h"
#include "core/MemIniFileW.h"
#include "online/CheckIMAP.h"
#include "online/IncomingStore.h"
#include "online/UidFile.h"
#include "support/DialogueScript.h"
#include "support/ScriptedServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace {

std::string HeaderFetch(int seq, int uid, int size, const std::string& subject) {
    const std::vector<std::string> lines = {"Subject: " + subject, "From: Ann <ann@example.org>",
                                            ""};
    std::size_t n = 0;
    for (const auto& l : lines)
        n += l.size() + 2;
    std::string out = "S: * " + std::to_string(seq) + " FETCH (UID " + std::to_string(uid) +
                      " RFC822.SIZE " + std::to_string(size) + " RFC822.HEADER {" +
                      std::to_string(n) + "}\n";
    for (const auto& l : lines)
        out += l.empty() ? "S:\n" : "S: " + l + "\n";
    return out + "S: )\n";
}

const char* const kLogin = R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 AUTH=PLAIN
S: C1 OK done
C: C2 LOGIN "user" "secret"
S: C2 OK logged in
C: C3 CAPABILITY
S: * CAPABILITY IMAP4rev1 UIDPLUS
S: C3 OK done
)";

struct TScriptCase {
    const char* name;
    std::string script;
    std::u16string password;
    int32_t count;
    std::vector<std::string> reports;
    // "mailbox:uid" of each record, in order
    std::vector<std::string> records;
    std::vector<std::string> uidFile;
    // lines of the UID file before the check
    std::vector<std::string> seenBefore = {};
};

inline void PrintTo(const TScriptCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<TScriptCase> Cases() {
    return {
        {"preauth_needs_no_login",
         R"(
S: * PREAUTH already in
C: C1 CAPABILITY
S: C1 OK done
C: C2 LIST "" "*"
S: * LIST () "/" INBOX
S: C2 OK done
C: C3 SELECT "INBOX"
S: * 1 EXISTS
S: C3 OK done
C: C4 FETCH 1:1 (UID)
S: * 1 FETCH (UID 5)
S: C4 OK done
C: C5 UID FETCH 5 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(1, 5, 2048, "one") +
             R"(S: C5 OK done
C: C6 LOGOUT
S: * BYE bye
S: C6 OK done
)",
         u"secret",
         1,
         {},
         {"INBOX:5"},
         {"5"}},
        {"inbox_two_and_sent_one_give_three_records_in_order",
         std::string(kLogin) + R"(
C: C4 LIST "" "*"
S: * LIST (\HasNoChildren) "/" INBOX
S: * LIST (\HasNoChildren \Sent) "/" Sent
S: C4 OK done
C: C5 SELECT "INBOX"
S: * 2 EXISTS
S: C5 OK done
C: C6 FETCH 1:2 (UID)
S: * 1 FETCH (UID 1)
S: * 2 FETCH (UID 2)
S: C6 OK done
C: C7 UID FETCH 1:2 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(2, 2, 20, "inbox two") +
             HeaderFetch(1, 1, 10, "inbox one") + R"(S: C7 OK done
C: C8 SELECT "Sent"
S: * 1 EXISTS
S: C8 OK done
C: C9 FETCH 1:1 (UID)
S: * 1 FETCH (UID 1)
S: C9 OK done
C: C10 UID FETCH 1 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(1, 1, 30, "sent one") +
             R"(S: C10 OK done
C: C11 LOGOUT
S: * BYE bye
S: C11 OK done
)",
         u"secret",
         3,
         {},
         {"INBOX:1", "INBOX:2", "Sent:1"},
         {"1", "2", "Sent 1"}},
        {"seen_inbox_uid_leaves_the_same_uid_of_sent_new",
         std::string(kLogin) + R"(
C: C4 LIST "" "*"
S: * LIST (\HasNoChildren) "/" INBOX
S: * LIST (\HasNoChildren \Sent) "/" Sent
S: C4 OK done
C: C5 SELECT "INBOX"
S: * 1 EXISTS
S: C5 OK done
C: C6 FETCH 1:1 (UID)
S: * 1 FETCH (UID 7)
S: C6 OK done
C: C7 SELECT "Sent"
S: * 1 EXISTS
S: C7 OK done
C: C8 FETCH 1:1 (UID)
S: * 1 FETCH (UID 7)
S: C8 OK done
C: C9 UID FETCH 7 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(1, 7, 30, "sent seven") +
             R"(S: C9 OK done
C: C10 LOGOUT
S: * BYE bye
S: C10 OK done
)",
         u"secret",
         1,
         {},
         {"Sent:7"},
         {"7", "Sent 7"},
         {"7"}},
        {"seen_uid_of_another_mailbox_leaves_the_same_inbox_uid_new",
         std::string(kLogin) + R"(
C: C4 LIST "" "*"
S: * LIST (\HasNoChildren) "/" inbox
S: * LIST (\HasNoChildren) "/" "Entw&APw-rfe"
S: C4 OK done
C: C5 SELECT "inbox"
S: * 1 EXISTS
S: C5 OK done
C: C6 FETCH 1:1 (UID)
S: * 1 FETCH (UID 7)
S: C6 OK done
C: C7 UID FETCH 7 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(1, 7, 30, "inbox seven") +
             R"(S: C7 OK done
C: C8 SELECT "Entw&APw-rfe"
S: * 2 EXISTS
S: C8 OK done
C: C9 FETCH 1:2 (UID)
S: * 1 FETCH (UID 7)
S: * 2 FETCH (UID 8)
S: C9 OK done
C: C10 UID FETCH 8 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(2, 8, 30, "draft eight") +
             R"(S: C10 OK done
C: C11 LOGOUT
S: * BYE bye
S: C11 OK done
)",
         u"secret",
         2,
         {},
         {"inbox:7", "Entw\xc3\xbcrfe:8"},
         {"Entw&APw-rfe 7", "Sent 8", "7", "Entw&APw-rfe 8"},
         {"Entw&APw-rfe 7", "Sent 8"}},
        {"refused_select_lets_the_next_mailbox_go_on",
         std::string(kLogin) + R"(
C: C4 LIST "" "*"
S: * LIST (\Noselect) "/" "Top"
S: * LIST () "/" "Top/Gone"
S: * LIST () "/" INBOX
S: C4 OK done
C: C5 SELECT "Top/Gone"
S: C5 NO no such mailbox
C: C6 SELECT "INBOX"
S: * 2 EXISTS
S: C6 OK done
C: C7 FETCH 1:2 (UID)
S: * 2 FETCH (UID 8)
S: * 1 FETCH (UID 7)
S: C7 OK done
C: C8 UID FETCH 7:8 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(2, 8, 10, "eight") +
             HeaderFetch(1, 7, 10, "seven") + R"(S: C8 OK done
C: C9 LOGOUT
S: C9 OK done
)",
         u"secret",
         2,
         {},
         {"INBOX:7", "INBOX:8"},
         {"7", "8"}},
        {"a_name_with_line_breaks_is_left_out",
         std::string(kLogin) + R"(
C: C4 LIST "" "*"
S: * LIST () "/" {20}
S: x
S: [Main]
S: LastID=99
S: * LIST () "/" "a&AA0ACg-b"
S: * LIST () "/" INBOX
S: C4 OK done
C: C5 SELECT "INBOX"
S: * 1 EXISTS
S: C5 OK done
C: C6 FETCH 1:1 (UID)
S: * 1 FETCH (UID 3)
S: C6 OK done
C: C7 UID FETCH 3 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(1, 3, 10, "three") +
             R"(S: C7 OK done
C: C8 LOGOUT
S: C8 OK done
)",
         u"secret",
         1,
         {},
         {"INBOX:3"},
         {"3"}},
        {"a_header_that_cant_be_had_is_skipped",
         std::string(kLogin) + R"(
C: C4 LIST "" "*"
S: * LIST () "/" INBOX
S: C4 OK done
C: C5 SELECT "INBOX"
S: * 3 EXISTS
S: C5 OK done
C: C6 FETCH 1:3 (UID)
S: * 1 FETCH (UID 1)
S: * 2 FETCH (UID 2)
S: * 3 FETCH (UID 3)
S: C6 OK done
C: C7 UID FETCH 1:3 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(1, 1, 10, "one") +
             HeaderFetch(3, 3, 10, "three") + R"(S: C7 NO [SERVERBUG] message 2 is broken
C: C8 UID FETCH 2 (RFC822.HEADER RFC822.SIZE)
S: C8 NO [SERVERBUG] message 2 is broken
C: C9 LOGOUT
S: C9 OK done
)",
         u"secret",
         2,
         {},
         {"INBOX:1", "INBOX:3"},
         {"1", "3"}},
        {"dropped_in_the_middle_of_a_fetch",
         std::string(kLogin) + R"(
C: C4 LIST "" "*"
S: * LIST () "/" INBOX
S: * LIST () "/" Sent
S: C4 OK done
C: C5 SELECT "INBOX"
S: * 2 EXISTS
S: C5 OK done
C: C6 FETCH 1:2 (UID)
S: * 1 FETCH (UID 1)
S: * 2 FETCH (UID 2)
S: C6 OK done
C: C7 UID FETCH 1:2 (RFC822.HEADER RFC822.SIZE)
)" + HeaderFetch(1, 1, 10, "one") +
             R"(S: * 2 FETCH (UID 2 RFC822.HEADER {50}
S: Subject: cut
close
)",
         u"secret",
         1,
         {},
         {"INBOX:1"},
         {"1"}},
        {"list_refused_checks_nothing_without_a_note",
         std::string(kLogin) + R"(
C: C4 LIST "" "*"
S: C4 NO not now
C: C5 LOGOUT
S: C5 OK done
)",
         u"secret",
         0,
         {},
         {},
         {}},
        {"logindisabled_is_note_5_and_sends_no_password",
         R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 LOGINDISABLED
S: C1 OK done
)",
         u"secret",
         0,
         {"note 5 kind 2"},
         {},
         {}},
        {"refused_starttls_is_note_5",
         R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 STARTTLS
S: C1 OK done
C: C2 STARTTLS
S: C2 BAD not now
)",
         u"secret",
         0,
         {"note 5 kind 2"},
         {},
         {}},
        {"password_with_a_command_inside_is_refused_unsent",
         "S: * OK ready\n",
         u"secret\r\nC3 DELETE INBOX",
         0,
         {"note 5 kind 2"},
         {},
         {}},
        {"wrong_password_is_note_5",
         R"(
S: * OK ready
C: C1 CAPABILITY
S: C1 OK done
C: C2 LOGIN "user" "secret"
S: C2 NO [AUTHENTICATIONFAILED] Authentication failed.
)",
         u"secret",
         0,
         {"note 5 kind 2"},
         {},
         {}},
    };
}

class CheckImapScripted : public ::testing::TestWithParam<TScriptCase> {};

TEST_P(CheckImapScripted, RecordsReportsAndClientLines) {
    const TScriptCase& c = GetParam();
    ScopedCodePage cp("windows-1252");
    TempDir dir;
    FakeTaskHost host;
    TScriptedServer server(c.script);
    TAcnt a;
    a.AcntType = 0;
    a.Protocol = u"IMAP";
    a.POPServer = u"127.0.0.1";
    a.POPPort = server.Port();
    a.POPUser = u"user";
    a.POPPass = c.password;
    a.AcntNo = 4;
    TWorkerContext ctx;
    ctx.Accounts = {a};
    ctx.UserDataDir = dir.wide();
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;
    if (!c.seenBefore.empty()) {
        TUidFile before(UidFileName(dir.wide(), 4));
        for (const auto& line : c.seenBefore)
            before.Append(Utf8ToWide(line));
    }

    EXPECT_EQ(CheckIMAP(ctx, 0), c.count);
    EXPECT_EQ(host.Reports(), c.reports);
    EXPECT_EQ(server.Received(), ExpectedClientLines(c.script));
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();

    TMemIniFileW ini(HeadersFileName(dir.wide()));
    std::vector<std::string> records;
    for (int n = 1; n <= ini.ReadInteger(u"Main", u"LastID", 0); ++n) {
        const std::u16string s = Utf8ToWide(std::to_string(n));
        records.push_back(U8(ini.ReadString(s, u"Mailbox", u"")) + ":" +
                          U8(ini.ReadString(s, u"UID", u"")));
    }
    EXPECT_EQ(records, c.records);
    std::vector<std::string> seen;
    for (const auto& u : ReadUidFile(UidFileName(dir.wide(), 4)))
        seen.push_back(U8(u));
    EXPECT_EQ(seen, c.uidFile);
    for (const auto& line : server.Received())
        EXPECT_EQ(line.find("DELETE"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckImapScripted, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CheckImapPrompt, CancelledPromptConnectsNowhereAndShowsNoNote) {
    TempDir dir;
    FakeTaskHost host;
    TScriptedServer server("S: * OK ready\n");
    TAcnt a;
    a.Protocol = u"IMAP";
    a.POPServer = u"127.0.0.1";
    a.POPPort = server.Port();
    a.POPUser = u"user";
    a.AcntNo = 4;
    TWorkerContext ctx;
    ctx.Accounts = {a};
    ctx.UserDataDir = dir.wide();
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;
    EXPECT_EQ(CheckIMAP(ctx, 0), 0);
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"ask 0 I"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "UIDs4.dat"));
}

} // namespace
