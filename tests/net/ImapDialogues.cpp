#include "ImapDialogues.h"

#include "net/NetError.h"

const char* const kImapLogin = R"(
S: * OK [CAPABILITY IMAP4rev1] ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 AUTH=PLAIN
S: C1 OK done
C: C2 LOGIN "ann" "secret"
S: C2 OK logged in
C: C3 CAPABILITY
S: * CAPABILITY IMAP4rev1 UIDPLUS
S: C3 OK done
)";

const char* const kImapLoginNoUidplus = R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1
S: C1 OK done
C: C2 LOGIN "ann" "secret"
S: C2 OK logged in
C: C3 CAPABILITY
S: * CAPABILITY IMAP4rev1
S: C3 OK done
)";

std::string LiteralFetch(int seq, const std::string& items, const std::string& name,
                         const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const auto& l : lines)
        n += l.size() + 2;
    std::string out = "S: * " + std::to_string(seq) + " FETCH (" + items +
                      (items.empty() ? "" : " ") + name + " {" + std::to_string(n) + "}\n";
    for (const auto& l : lines)
        out += l.empty() ? "S:\n" : "S: " + l + "\n";
    out += "S: )\n";
    return out;
}

namespace {

std::string Shown(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            out += '|';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string ImapResults(TImapClient& c, const std::vector<std::uint32_t>& uids) {
    std::string out;
    c.HeadersAndSizes(uids, [&](const TImapHeaderResult& r) {
        out += "[" + std::to_string(r.uid) + " ";
        out += r.headerOk ? Shown(r.header) : std::string("no-header");
        out += r.sizeOk ? " size=" + std::to_string(r.size) : std::string(" no-size");
        out += "]";
    });
    return out;
}

namespace {

std::string Open(TImapClient& c) {
    c.Open("ann", "secret");
    return "open";
}

std::string Joined(const std::vector<std::uint32_t>& v) {
    std::string out;
    for (auto u : v)
        out += (out.empty() ? "" : ",") + std::to_string(u);
    return out;
}

std::string Mailboxes(TImapClient& c) {
    std::string out;
    for (const auto& m : c.List()) {
        out += out.empty() ? "" : "|";
        out += m.name + (m.delimiter ? std::string(" ") + *m.delimiter : std::string(" NIL"));
        if (!m.selectable)
            out += " noselect";
    }
    return out;
}

std::string After(const char* login, const std::string& rest) {
    return std::string(login) + rest;
}

const std::vector<std::string> kHeader10 = {"Subject: ten", "From: a@b", ""};
const std::vector<std::string> kHeader11 = {"Subject: eleven", ""};
const std::vector<std::string> kHeader13 = {"Subject: thirteen", ""};

} // namespace

const std::vector<TImapDialogue>& ImapDialogues() {
    static const std::vector<TImapDialogue> dialogues = {
        {"login_quoted", kImapLogin,
         [](TImapClient& c) {
             Open(c);
             return std::string(c.HasCapability("uidplus") ? "uidplus" : "no uidplus");
         },
         "uidplus"},
        {"preauth_skips_the_login", R"(
S: * PREAUTH welcome back
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 STARTTLS
S: C1 OK done
C: C2 LIST "" "*"
S: * LIST () "/" INBOX
S: C2 OK done
)",
         [](TImapClient& c) {
             Open(c);
             return std::string(c.Preauthenticated() ? "preauth " : "login ") + Mailboxes(c);
         },
         "preauth INBOX /"},
        {"password_with_quote_goes_as_literal", R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1
S: C1 OK done
C: C2 LOGIN "ann" {7}
S: + go ahead
C: se"cret
S: C2 OK logged in
C: C3 CAPABILITY
S: C3 OK done
)",
         [](TImapClient& c) {
             c.Open("ann", "se\"cret");
             return std::string("open");
         },
         "open"},
        {"user_and_password_with_backslash_and_8bit_go_as_literals", R"(
S: * OK ready
C: C1 CAPABILITY
S: C1 OK done
C: C2 LOGIN {5}
S: + ready
C: jörg {7}
S: + ready
C: a\b c d
S: C2 OK logged in
C: C3 CAPABILITY
S: C3 OK done
)",
         [](TImapClient& c) {
             c.Open("j\xc3\xb6rg", "a\\b c d");
             return std::string("open");
         },
         "open"},
        {"empty_password_is_an_empty_quoted_string", R"(
S: * OK ready
C: C1 CAPABILITY
S: C1 OK done
C: C2 LOGIN "ann" ""
S: C2 OK logged in
C: C3 CAPABILITY
S: C3 OK done
)",
         [](TImapClient& c) {
             c.Open("ann", "");
             return std::string("open");
         },
         "open"},
        {"password_injection_is_refused_before_anything_is_sent", "S: * OK ready\n",
         [](TImapClient& c) {
             c.Open("ann", "x\r\nC9 DELETE INBOX");
             return std::string("open");
         },
         "ENetError:invalid argument"},
        {"user_with_nul_is_refused", "S: * OK ready\n",
         [](TImapClient& c) {
             c.Open(std::string("ann\0x", 5), "pw");
             return std::string("open");
         },
         "ENetError:invalid argument"},
        {"literal_refused_by_the_server", R"(
S: * OK ready
C: C1 CAPABILITY
S: C1 OK done
C: C2 LOGIN "ann" {7}
S: C2 NO no literals here
)",
         [](TImapClient& c) {
             c.Open("ann", "se\"cret");
             return std::string("open");
         },
         "ENetError:refused"},
        {"wrong_password", R"(
S: * OK ready
C: C1 CAPABILITY
S: C1 OK done
C: C2 LOGIN "ann" "secret"
S: C2 NO [AUTHENTICATIONFAILED] Authentication failed.
)",
         Open, "ENetError:refused"},
        {"logindisabled_sends_no_password", R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 LOGINDISABLED
S: C1 OK done
)",
         Open, "ENetError:refused"},
        {"starttls_refused_sends_no_password", R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED
S: C1 OK done
C: C2 STARTTLS
S: C2 NO not now
)",
         Open, "ENetError:refused"},
        {"starttls_upgrades_and_asks_again", R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED
S: C1 OK done
C: C2 STARTTLS
S: C2 OK begin TLS
tls
C: C3 CAPABILITY
S: * CAPABILITY IMAP4rev1 AUTH=PLAIN
S: C3 OK done
C: C4 LOGIN "ann" "secret"
S: C4 OK [CAPABILITY IMAP4rev1 UIDPLUS] logged in
C: C5 CAPABILITY
S: C5 BAD not now
)",
         [](TImapClient& c) {
             Open(c);
             return std::string(c.UpgradedWithStartTls() ? "tls" : "clear") +
                    (c.HasCapability("UIDPLUS") ? " uidplus" : "");
         },
         "tls uidplus"},
        {"greeting_bye", "S: * BYE too busy\n", Open, "ENetError:refused"},
        {"greeting_garbage", "S: +OK POP3 ready\n", Open, "ENetError:bad reply"},
        {"greeting_never_comes", "stall\n", Open, "ENetError:timed out"},
        {"closed_before_greeting", "close\n", Open, "ENetError:closed by peer"},
        {"list_flags_delimiters_quoted_and_literal_names", After(kImapLogin, R"(
C: C4 LIST "" "*"
S: * LIST (\HasNoChildren) "/" INBOX
S: * LIST (\Noselect \HasChildren) "/" "Archive"
S: * LIST () "/" "Archive/2024"
S: * LIST () NIL "Flat name"
S: * LIST () "." "quo\"ted \\ name"
S: * LIST (\HasNoChildren) "/" {12}
S: Entw&APw-rfe
S: * LIST (\NonExistent) "/" Gone
S: * LIST garbage
S: C4 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             return Mailboxes(c);
         },
         "INBOX /|Archive / noselect|Archive/2024 /|Flat name NIL|quo\"ted \\ name ."
         "|Entw&APw-rfe /|Gone / noselect"},
        {"list_refused", After(kImapLogin, R"(
C: C4 LIST "" "*"
S: C4 BAD no
)"),
         [](TImapClient& c) {
             Open(c);
             return Mailboxes(c);
         },
         "ENetError:refused"},
        {"select_reports_exists_among_other_data", After(kImapLogin, R"(
C: C4 SELECT "Entw&APw-rfe"
S: * FLAGS (\Answered \Flagged \Deleted \Seen \Draft)
S: * OK [PERMANENTFLAGS (\Deleted \Seen \*)] Flags permitted.
S: * 3 EXISTS
S: * 0 RECENT
S: * OK [UIDVALIDITY 1797322880] UIDs valid
S: C4 OK [READ-WRITE] Select completed
)"),
         [](TImapClient& c) {
             Open(c);
             return std::to_string(c.Select("Entw&APw-rfe"));
         },
         "3"},
        {"select_quotes_the_name", After(kImapLogin, R"(
C: C4 SELECT "a \"b\" \\c"
S: * 0 EXISTS
S: C4 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             return std::to_string(c.Select("a \"b\" \\c"));
         },
         "0"},
        {"select_refused", After(kImapLogin, R"(
C: C4 SELECT "Nope"
S: C4 NO Mailbox doesn't exist
)"),
         [](TImapClient& c) {
             Open(c);
             return std::to_string(c.Select("Nope"));
         },
         "ENetError:refused"},
        {"uids_with_unsolicited_data_in_the_middle", After(kImapLogin, R"(
C: C4 FETCH 1:3 (UID)
S: * 1 FETCH (UID 10)
S: * 4 EXISTS
S: * 1 RECENT
S: * FLAGS (\Seen \Deleted)
S: * 3 FETCH (UID 13)
S: * 2 FETCH (FLAGS (\Seen) UID 11)
S: * 9 EXPUNGE
S: * 4 FETCH (UID 14)
S: C4 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             return Joined(c.Uids(3));
         },
         "10,11,13"},
        {"no_messages_sends_nothing", kImapLogin,
         [](TImapClient& c) {
             Open(c);
             return "[" + Joined(c.Uids(0)) + "]";
         },
         "[]"},
        {"uids_refused", After(kImapLogin, R"(
C: C4 FETCH 1:2 (UID)
S: * 1 FETCH (UID 10)
S: C4 NO failed
)"),
         [](TImapClient& c) {
             Open(c);
             return Joined(c.Uids(2));
         },
         "ENetError:refused"},
        {"headers_in_any_order_mapped_by_uid",
         After(kImapLogin,
               R"(
C: C4 UID FETCH 10:11,13 (RFC822.HEADER RFC822.SIZE)
)" + LiteralFetch(3, "UID 13 RFC822.SIZE 300", "RFC822.HEADER", kHeader13) +
                   "S: * 5 EXISTS\n" +
                   LiteralFetch(1, "UID 10 RFC822.SIZE 100", "RFC822.HEADER", kHeader10) +
                   LiteralFetch(2, "RFC822.SIZE 110 UID 11", "RFC822.HEADER", kHeader11) +
                   "S: C4 OK done\n"),
         [](TImapClient& c) {
             Open(c);
             return ImapResults(c, {10, 11, 13});
         },
         "[10 Subject: ten|From: a@b|| size=100][11 Subject: eleven|| size=110]"
         "[13 Subject: thirteen|| size=300]"},
        {"headers_in_batches_with_the_next_sent_ahead",
         After(kImapLogin, R"(
C: C4 UID FETCH 10:11 (RFC822.HEADER RFC822.SIZE)
C: C5 UID FETCH 13 (RFC822.HEADER RFC822.SIZE)
)" + LiteralFetch(1, "UID 10", "RFC822.HEADER", kHeader10) +
                               LiteralFetch(2, "UID 11", "RFC822.HEADER", kHeader11) +
                               "S: C4 OK done\n" +
                               LiteralFetch(3, "UID 13 RFC822.SIZE 3", "RFC822.HEADER", kHeader13) +
                               "S: C5 OK done\n"),
         [](TImapClient& c) {
             Open(c);
             return ImapResults(c, {10, 11, 13});
         },
         "[10 Subject: ten|From: a@b|| no-size][11 Subject: eleven|| no-size]"
         "[13 Subject: thirteen|| size=3]",
         2},
        {"refused_batch_asks_the_rest_one_by_one",
         After(kImapLogin, R"(
C: C4 UID FETCH 10:11,13 (RFC822.HEADER RFC822.SIZE)
)" + LiteralFetch(1, "UID 10 RFC822.SIZE 100", "RFC822.HEADER", kHeader10) +
                               R"(S: C4 NO [SERVERBUG] broken message
C: C5 UID FETCH 11 (RFC822.HEADER RFC822.SIZE)
S: C5 NO [SERVERBUG] broken message
C: C6 UID FETCH 13 (RFC822.HEADER RFC822.SIZE)
)" + LiteralFetch(3, "UID 13 RFC822.SIZE 300", "RFC822.HEADER", kHeader13) +
                               "S: C6 OK done\n"),
         [](TImapClient& c) {
             Open(c);
             return ImapResults(c, {10, 11, 13});
         },
         "[10 Subject: ten|From: a@b|| size=100][11 no-header no-size]"
         "[13 Subject: thirteen|| size=300]"},
        {"refused_batch_while_the_next_is_in_flight",
         After(kImapLogin, R"(
C: C4 UID FETCH 10:11 (RFC822.HEADER RFC822.SIZE)
C: C5 UID FETCH 13:14 (RFC822.HEADER RFC822.SIZE)
)" + LiteralFetch(1, "UID 10 RFC822.SIZE 100", "RFC822.HEADER", kHeader10) +
                               "S: C4 NO [SERVERBUG] broken\n" +
                               LiteralFetch(4, "UID 14", "RFC822.HEADER", kHeader11) +
                               LiteralFetch(3, "UID 13", "RFC822.HEADER", kHeader13) +
                               R"(S: C5 OK done
C: C6 UID FETCH 11 (RFC822.HEADER RFC822.SIZE)
S: C6 NO [SERVERBUG] broken
)"),
         [](TImapClient& c) {
             Open(c);
             return ImapResults(c, {10, 11, 13, 14});
         },
         "[10 Subject: ten|From: a@b|| size=100][11 no-header no-size]"
         "[13 Subject: thirteen|| no-size][14 Subject: eleven|| no-size]",
         2},
        {"header_nil_is_no_header", After(kImapLogin, R"(
C: C4 UID FETCH 10 (RFC822.HEADER RFC822.SIZE)
S: * 1 FETCH (UID 10 RFC822.SIZE 5 RFC822.HEADER NIL)
S: C4 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             return ImapResults(c, {10});
         },
         "[10 no-header size=5]"},
        {"dropped_connection_mid_fetch_keeps_what_arrived_whole",
         After(kImapLogin, R"(
C: C4 UID FETCH 10:11,13 (RFC822.HEADER RFC822.SIZE)
)" + LiteralFetch(1, "UID 10 RFC822.SIZE 100", "RFC822.HEADER", kHeader10) +
                               "S: * 2 FETCH "
                               "(UID 11 "
                               "RFC822.HEADER "
                               "{40}\nS: "
                               "Subject: "
                               "cut\nclose\n"),
         [](TImapClient& c) {
             Open(c);
             std::string out = ImapResults(c, {10, 11, 13});
             return out + (c.Usable() ? " usable" : " broken");
         },
         "[10 Subject: ten|From: a@b|| size=100][11 no-header no-size][13 no-header no-size]"
         " broken"},
        {"body_of_one_message",
         After(kImapLogin, R"(
C: C4 UID FETCH 7 (BODY.PEEK[])
S: * 3 FETCH (FLAGS (\Seen))
)" + LiteralFetch(3, "UID 7", "BODY[]", {"Subject: b", "", "line one", ".dotted"}) +
                               "S: C4 OK done\n"),
         [](TImapClient& c) {
             Open(c);
             std::string body = c.Body(7);
             std::string out;
             for (char ch : body)
                 out += ch == '\r' ? std::string("\\r") : ch == '\n' ? "\\n" : std::string(1, ch);
             return out;
         },
         "Subject: b\\r\\n\\r\\nline one\\r\\n.dotted\\r\\n"},
        {"body_missing", After(kImapLogin, R"(
C: C4 UID FETCH 7 (BODY.PEEK[])
S: C4 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             return c.Body(7);
         },
         "ENetError:refused"},
        {"delete_with_uidplus", After(kImapLogin, R"(
C: C4 UID STORE 7 +FLAGS.SILENT (\Deleted)
S: C4 OK done
C: C5 UID STORE 9 +FLAGS.SILENT (\Deleted)
S: C5 OK done
C: C6 UID EXPUNGE 7,9
S: * 2 EXPUNGE
S: * 1 EXPUNGE
S: C6 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             c.MarkDeleted(7);
             c.MarkDeleted(9);
             c.Expunge({9, 7});
             return std::string("deleted");
         },
         "deleted"},
        {"delete_without_uidplus", After(kImapLoginNoUidplus, R"(
C: C4 UID STORE 7 +FLAGS.SILENT (\Deleted)
S: C4 OK done
C: C5 EXPUNGE
S: * 1 EXPUNGE
S: C5 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             c.MarkDeleted(7);
             c.Expunge({7});
             return std::string("deleted");
         },
         "deleted"},
        {"logout", After(kImapLogin, R"(
C: C4 LOGOUT
S: * BYE Logging out
S: C4 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             const bool ok = c.Logout();
             return std::string(ok ? "ok" : "failed") + (c.Usable() ? " usable" : " ended");
         },
         "ok ended"},
        {"reply_with_another_tag_breaks_the_session", After(kImapLogin, R"(
C: C4 SELECT "INBOX"
S: C9 OK done
)"),
         [](TImapClient& c) {
             Open(c);
             try {
                 c.Select("INBOX");
             } catch (const ENetError& e) {
                 return std::string(NetErrorKindName(e.Kind())) +
                        (c.Usable() ? " usable" : " broken");
             }
             return std::string("no error");
         },
         "bad reply broken"},
        {"bye_in_the_middle_then_closed", After(kImapLogin, R"(
C: C4 SELECT "INBOX"
S: * BYE shutting down
close
)"),
         [](TImapClient& c) {
             Open(c);
             return std::to_string(c.Select("INBOX"));
         },
         "ENetError:closed by peer"},
    };
    return dialogues;
}
