#include "Pop3Dialogues.h"

#include "net/NetError.h"

const char* const kGreetLogin = R"(
S: +OK POP3 ready
C: CAPA
S: +OK
S: USER
S: UIDL
S: TOP
S: .
C: USER ann
S: +OK
C: PASS secret
S: +OK logged in
)";

const char* const kGreetLoginPipelining = R"(
S: +OK POP3 ready
C: CAPA
S: +OK
S: USER
S: PIPELINING
S: .
C: USER ann
S: +OK
C: PASS secret
S: +OK logged in
)";

std::string Uids(const std::vector<TPop3Uid>& uids) {
    std::string out;
    for (const auto& u : uids)
        out += (out.empty() ? "" : ",") + std::to_string(u.number) + ":" + u.uid;
    return out;
}

std::string Results(TPop3Client& c, const std::vector<std::int32_t>& numbers, bool withSizes) {
    std::string out;
    c.HeadersAndSizes(numbers, withSizes, [&](const TPop3HeaderResult& r) {
        out += "[" + std::to_string(r.number) + " ";
        out += r.headerOk ? r.header : std::string("no-header");
        out += r.sizeOk ? " size=" + std::to_string(r.size) : std::string(" no-size");
        out += "]";
    });
    return out;
}

namespace {

std::string Open(TPop3Client& c) {
    c.Open("ann", "secret");
    return "open";
}

} // namespace

const std::vector<TDialogue>& Pop3Dialogues() {
    static const std::vector<TDialogue> dialogues = {
        {"login_plain", kGreetLogin, Open, "open"},
        {"capa_refused_still_logs_in", R"(
S: +OK hi
C: CAPA
S: -ERR unknown command
C: USER ann
S: +OK
C: PASS secret
S: +OK
)",
         Open, "open"},
        {"stls_offered_upgrades_and_asks_again", R"(
S: +OK hi
C: CAPA
S: +OK
S: STLS
S: USER
S: .
C: STLS
S: +OK begin TLS
tls
C: CAPA
S: +OK
S: USER
S: PIPELINING
S: .
C: USER ann
S: +OK
C: PASS secret
S: +OK
)",
         [](TPop3Client& c) {
             Open(c);
             return std::string(c.UpgradedWithStls() ? "tls" : "clear") +
                    (c.HasCapability("pipelining") ? " pipelining" : "");
         },
         "tls pipelining"},
        {"stls_refused_sends_no_password", R"(
S: +OK hi
C: CAPA
S: +OK
S: STLS
S: .
C: STLS
S: -ERR TLS not available now
)",
         Open, "ENetError:refused"},
        {"greeting_refused", "S: -ERR too busy\n", Open, "ENetError:refused"},
        {"greeting_garbage", "S: * OK IMAP4rev1 ready\n", Open, "ENetError:bad reply"},
        {"greeting_never_comes", "stall\n", Open, "ENetError:timed out"},
        {"closed_before_greeting", "close\n", Open, "ENetError:closed by peer"},
        {"wrong_password", R"(
S: +OK hi
C: CAPA
S: +OK
S: .
C: USER ann
S: +OK
C: PASS secret
S: -ERR [AUTH] Authentication failed.
)",
         Open, "ENetError:refused"},
        {"unknown_user", R"(
S: +OK hi
C: CAPA
S: +OK
S: .
C: USER ann
S: -ERR no such user
)",
         Open, "ENetError:refused"},
        {"uidl_listing", std::string(kGreetLogin) + R"(
C: UIDL
S: +OK
S: 1 a
S: 2 b
S: 3 c
S: .
)",
         [](TPop3Client& c) { return Open(c), Uids(c.UniqueIds()); }, "1:a,2:b,3:c"},
        {"uidl_refused", std::string(kGreetLogin) + R"(
C: UIDL
S: -ERR not supported
)",
         [](TPop3Client& c) { return Open(c), Uids(c.UniqueIds()); }, "ENetError:refused"},
        {"uidl_dropped_midway", std::string(kGreetLogin) + R"(
C: UIDL
S: +OK
S: 1 a
close
)",
         [](TPop3Client& c) { return Open(c), Uids(c.UniqueIds()); }, "ENetError:closed by peer"},
        {"header_and_size", std::string(kGreetLogin) + R"(
C: TOP 1 0
S: +OK
S: Subject: hi
S: ..dots
S: 
S: .
C: LIST 1
S: +OK 1 1234
)",
         [](TPop3Client& c) {
             Open(c);
             std::string h = c.Header(1);
             return h + std::to_string(c.Size(1));
         },
         "Subject: hi\r\n.dots\r\n\r\n1234"},
        {"list_error_reply", std::string(kGreetLogin) + R"(
C: LIST 7
S: -ERR no such message
C: LIST 8
S: +OK 8 10
)",
         [](TPop3Client& c) {
             Open(c);
             std::string out;
             try {
                 c.Size(7);
             } catch (const ENetError& e) {
                 out = NetErrorKindName(e.Kind());
             }
             return out + " " + std::to_string(c.Size(8));
         },
         "refused 10"},
        {"list_sizes_out_of_bounds_keep_session", std::string(kGreetLogin) + R"(
C: LIST 1
S: +OK 1 -5
C: LIST 2
S: +OK 2 99999999999999999999
C: LIST 3
S: +OK 3 1099511627777
C: LIST 4
S: +OK 4
C: LIST 5
S: +OK 5 1099511627776 octets
)",
         [](TPop3Client& c) {
             Open(c);
             std::string out;
             for (int n = 1; n <= 4; ++n) {
                 try {
                     c.Size(n);
                     out += "ok ";
                 } catch (const ENetError& e) {
                     out += std::string(NetErrorKindName(e.Kind())) + ", ";
                 }
             }
             return out + std::to_string(c.Size(5));
         },
         "bad reply, bad reply, bad reply, bad reply, 1099511627776"},
        {"top_refused_for_one_message_one_at_a_time", std::string(kGreetLogin) + R"(
C: TOP 1 0
S: +OK
S: Subject: one
S: .
C: LIST 1
S: +OK 1 100
C: TOP 2 0
S: -ERR no such message
C: LIST 2
S: -ERR no such message
C: TOP 3 0
S: +OK
S: Subject: three
S: .
C: LIST 3
S: +OK 3 300
)",
         [](TPop3Client& c) {
             return Open(c), Results(c, {1, 2, 3}, true);
         },
         "[1 Subject: one\r\n size=100][2 no-header no-size][3 Subject: three\r\n size=300]"},
        {"top_refused_for_one_message_pipelined", std::string(kGreetLoginPipelining) + R"(
C: TOP 1 0
C: LIST 1
C: TOP 2 0
C: LIST 2
C: TOP 3 0
C: LIST 3
S: +OK
S: Subject: one
S: .
S: +OK 1 100
S: -ERR no such message
S: +OK 2 200
S: +OK
S: Subject: three
S: .
S: +OK 3 300
)",
         [](TPop3Client& c) {
             return Open(c), Results(c, {1, 2, 3}, true);
         },
         "[1 Subject: one\r\n size=100][2 no-header size=200][3 Subject: three\r\n size=300]"},
        {"dropped_in_the_middle_of_top_pipelined", std::string(kGreetLoginPipelining) + R"(
C: TOP 1 0
C: TOP 2 0
C: TOP 3 0
S: +OK
S: Subject: one
S: .
S: +OK
S: Subject: tw
close
)",
         [](TPop3Client& c) {
             return Open(c), Results(c, {1, 2, 3}, false);
         },
         "[1 Subject: one\r\n no-size][2 no-header no-size][3 no-header no-size]"},
        {"dropped_in_the_middle_of_top_sends_no_more", std::string(kGreetLogin) + R"(
C: TOP 1 0
S: +OK
S: Subject: o
close
)",
         [](TPop3Client& c) {
             Open(c);
             std::string out = Results(c, {1, 2}, true);
             try {
                 c.Header(2);
             } catch (const ENetError& e) {
                 out += NetErrorKindName(e.Kind());
             }
             return out + (c.Usable() ? " usable" : " broken");
         },
         "[1 no-header no-size][2 no-header no-size]closed by peer broken"},
        {"stall_during_top", std::string(kGreetLogin) + R"(
C: TOP 1 0
S: +OK
S: Subject: o
stall
)",
         [](TPop3Client& c) { return Open(c), Results(c, {1}, false); }, "[1 no-header no-size]"},
        {"retr_dele_quit", std::string(kGreetLogin) + R"(
C: RETR 2
S: +OK 20 octets
S: Subject: x
S: 
S: ..
S: body
S: .
C: DELE 2
S: +OK marked
C: DELE 9
S: -ERR no such message
C: QUIT
S: +OK bye
)",
         [](TPop3Client& c) {
             Open(c);
             std::string out = c.Retrieve(2);
             c.Delete(2);
             try {
                 c.Delete(9);
             } catch (const ENetError& e) {
                 out += NetErrorKindName(e.Kind());
             }
             return out + (c.Quit() ? " quit" : " no-quit");
         },
         "Subject: x\r\n\r\n.\r\nbody\r\nrefused quit"},
        {"retr_refused", std::string(kGreetLogin) + R"(
C: RETR 5
S: -ERR no such message
C: QUIT
S: +OK
)",
         [](TPop3Client& c) {
             Open(c);
             std::string out;
             try {
                 c.Retrieve(5);
             } catch (const ENetError& e) {
                 out = NetErrorKindName(e.Kind());
             }
             return out + (c.Quit() ? " quit" : " no-quit");
         },
         "refused quit"},
        {"quit_on_dropped_connection_does_not_throw", std::string(kGreetLogin) + R"(
C: QUIT
close
)",
         [](TPop3Client& c) { return Open(c), std::string(c.Quit() ? "quit" : "no-quit"); },
         "no-quit"},
    };
    return dialogues;
}
