// The IDLE exchange (RFC 2177): dialogues replayed against the fake stream
// (the server bytes whole and cut into reads of 1 and 7 bytes) and against
// the scripted server over a socket, then against the private Dovecot with a
// message delivered while the client idles.

#include "ImapDialogues.h"
#include "net/ImapClient.h"
#include "net/LineConnection.h"
#include "net/NetError.h"
#include "support/DialogueScript.h"
#include "support/DovecotServer.h"
#include "support/FakeLineStream.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the client saw of one IDLE: the untagged responses ("exists 4"),
// "quiet" for a wait that ended in silence, "ended" when the server ended
// the IDLE itself, "done" after DONE was answered; or the error that ended it.
std::string IdleUntilQuiet(TImapClient& c, std::chrono::milliseconds limit) {
    std::string out;
    auto note = [&out](const std::string& what) {
        if (!out.empty())
            out += ", ";
        out += what;
    };
    const TImapClient::THandler onData = [&](const TImapResponse& r) {
        if (!r.status.empty())
            note(r.status == "BYE" ? "bye" : "status " + r.status);
        else if (r.number)
            note((r.name == "EXISTS"    ? "exists "
                  : r.name == "RECENT"  ? "recent "
                  : r.name == "EXPUNGE" ? "expunge "
                                        : r.name + " ") +
                 std::to_string(*r.number));
        else
            note(r.name);
    };
    try {
        c.Open("ann", "secret");
        c.IdleStart(onData);
        for (int n = 0; n < 5000; ++n) {
            const TImapIdleWait w = c.IdleWait(limit, onData);
            if (w == TImapIdleWait::Quiet) {
                note("quiet");
                break;
            }
            if (w == TImapIdleWait::Ended) {
                note("ended");
                break;
            }
        }
        c.IdleDone(onData);
        note("done");
    } catch (const ENetError& e) {
        note(std::string("ENetError:") + NetErrorKindName(e.Kind()) +
             (c.Usable() ? " usable" : " broken"));
    }
    return out;
}

struct TIdleCase {
    const char* name;
    std::string script;
    std::string expected;
};

void PrintTo(const TIdleCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Storm(int count) {
    std::string out;
    for (int n = 1; n <= count; ++n)
        out += "S: * " + std::to_string(n) + " EXISTS\n";
    return out;
}

std::string StormSeen(int count) {
    std::string out;
    for (int n = 1; n <= count; ++n)
        out += "exists " + std::to_string(n) + ", ";
    return out;
}

const std::vector<TIdleCase>& IdleCases() {
    static const std::vector<TIdleCase> cases = {
        {"new_mail_then_quiet_then_done", std::string(kImapLogin) + R"(
C: C4 IDLE
S: + idling
S: * 4 EXISTS
S: * 1 RECENT
wait 400
C: DONE
S: C4 OK IDLE terminated
)",
         "exists 4, recent 1, quiet, done"},
        {"untagged_before_the_go_ahead", std::string(kImapLogin) + R"(
C: C4 IDLE
S: * 2 EXPUNGE
S: * 3 EXISTS
S: + idling
wait 400
C: DONE
S: * 5 EXISTS
S: C4 OK IDLE terminated
)",
         "expunge 2, exists 3, quiet, exists 5, done"},
        {"bye_while_idling", std::string(kImapLogin) + R"(
C: C4 IDLE
S: + idling
S: * 7 EXISTS
S: * BYE Server shutting down
close
)",
         "exists 7, bye, ENetError:closed by peer broken"},
        {"connection_closed_while_idling", std::string(kImapLogin) + R"(
C: C4 IDLE
S: + idling
close
)",
         "ENetError:closed by peer broken"},
        {"idle_refused", std::string(kImapLogin) + R"(
C: C4 IDLE
S: C4 NO IDLE not allowed now
)",
         "ENetError:refused usable"},
        {"server_ends_the_idle_itself", std::string(kImapLogin) + R"(
C: C4 IDLE
S: + idling
S: * 9 EXISTS
S: C4 OK IDLE timed out
)",
         "exists 9, ended, done"},
        {"no_answer_to_done", std::string(kImapLogin) + R"(
C: C4 IDLE
S: + idling
wait 400
C: DONE
stall
)",
         "quiet, ENetError:timed out broken"},
        {"reply_to_another_tag_while_idling", std::string(kImapLogin) + R"(
C: C4 IDLE
S: + idling
S: C3 OK what
close
)",
         "ENetError:bad reply broken"},
        {"second_go_ahead_while_idling", std::string(kImapLogin) + R"(
C: C4 IDLE
S: + idling
S: + again
close
)",
         "ENetError:bad reply broken"},
        {"exists_storm",
         std::string(kImapLogin) + "C: C4 IDLE\nS: + idling\n" + Storm(1000) +
             "wait 400\nC: DONE\nS: C4 OK done\n",
         StormSeen(1000) + "quiet, done"},
    };
    return cases;
}

class ImapIdleDialogue : public ::testing::TestWithParam<TIdleCase> {};

TEST_P(ImapIdleDialogue, OverTheFakeStream) {
    const TIdleCase& d = GetParam();
    for (std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
        TFakeLineStream stream(ScriptChunks(d.script, split));
        TImapClient client(stream);
        EXPECT_EQ(IdleUntilQuiet(client, 100ms), d.expected) << "split " << split;
        EXPECT_EQ(stream.Written(), ExpectedClientLines(d.script)) << "split " << split;
    }
}

TEST_P(ImapIdleDialogue, OverASocket) {
    const TIdleCase& d = GetParam();
    TScriptedServer server(d.script);
    std::string got;
    {
        TConnectionSettings s;
        s.connectTimeout = 2s;
        s.replyTimeout = 1s;
        TLineConnection conn(s);
        conn.Connect("127.0.0.1", server.Port(), false);
        TImapClient client(conn);
        got = IdleUntilQuiet(client, 150ms);
    }
    EXPECT_EQ(got, d.expected);
    EXPECT_EQ(server.Received(), ExpectedClientLines(d.script));
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
}

INSTANTIATE_TEST_SUITE_P(Cases, ImapIdleDialogue, ::testing::ValuesIn(IdleCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ImapIdle, NothingElseMayBeSentWhileIdling) {
    TFakeLineStream stream(
        ScriptChunks(std::string(kImapLogin) + "C: C4 IDLE\nS: + idling\nwait 10\n"));
    TImapClient client(stream);
    client.Open("ann", "secret");
    client.IdleStart({});
    EXPECT_TRUE(client.Idling());
    EXPECT_THROW(client.IdleStart({}), ENetError);
    EXPECT_EQ(client.IdleWait(10ms, {}), TImapIdleWait::Quiet);
    EXPECT_TRUE(client.Usable());
}

// A cancel from another thread ends a wait that would otherwise last
// minutes, at once.
TEST(ImapIdle, CancelEndsALongWait) {
    TScriptedServer server(std::string(kImapLogin) + "C: C4 IDLE\nS: + idling\nstall\n");
    TConnectionSettings s;
    s.connectTimeout = 2s;
    s.replyTimeout = 1s;
    TLineConnection conn(s);
    conn.Connect("127.0.0.1", server.Port(), false);
    TImapClient client(conn);
    client.Open("ann", "secret");
    client.IdleStart({});
    std::thread canceller([&conn] {
        std::this_thread::sleep_for(100ms);
        conn.Cancel();
    });
    std::string got;
    try {
        client.IdleWait(std::chrono::minutes(25), {});
        got = "returned";
    } catch (const ENetError& e) {
        got = NetErrorKindName(e.Kind());
    }
    canceller.join();
    EXPECT_EQ(got, "cancelled");
}

// The wait for news is no reply the server owes: it may outlast both the
// reply time limit and the connection's deadline, and the exchange after it
// has its own.
TEST(ImapIdle, AWaitOutlastsTheReplyLimitAndTheDeadline) {
    TScriptedServer server(std::string(kImapLogin) +
                           "C: C4 IDLE\nS: + idling\nwait 1500\nS: * 2 EXISTS\n"
                           "C: DONE\nS: C4 OK done\n");
    TConnectionSettings s;
    s.connectTimeout = 2s;
    s.replyTimeout = 500ms;
    s.checkDeadline = 1s;
    TLineConnection conn(s);
    conn.Connect("127.0.0.1", server.Port(), false);
    TImapClient client(conn);
    client.Open("ann", "secret");
    std::uint32_t exists = 0;
    const TImapClient::THandler onData = [&exists](const TImapResponse& r) {
        if (r.name == "EXISTS" && r.number)
            exists = *r.number;
    };
    client.IdleStart(onData);
    EXPECT_EQ(client.IdleWait(5s, onData), TImapIdleWait::Data);
    client.IdleDone(onData);
    EXPECT_EQ(exists, 2u);
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
}

TEST(ImapIdle, DovecotAnnouncesADeliveryWhileIdling) {
    std::string why;
    bool mustFail = false;
    auto server = TDovecotServer::StartOrExplain({{"idler", "pw"}}, why, mustFail);
    if (!server) {
        if (mustFail)
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    server->AddMessage("idler", "INBOX", "Subject: one\r\n\r\nbody\r\n");
    TConnectionSettings s;
    s.connectTimeout = 10s;
    s.replyTimeout = 10s;
    s.caFile = server->CaFile();
    TLineConnection conn(s);
    conn.Connect("127.0.0.1", server->ImapsPort(), true);
    TImapClient client(conn);
    client.Open("idler", "pw");
    ASSERT_TRUE(client.HasCapability("IDLE"));
    ASSERT_EQ(client.Select("INBOX"), 1u);
    std::uint32_t exists = 0;
    const TImapClient::THandler onData = [&exists](const TImapResponse& r) {
        if (r.name == "EXISTS" && r.number)
            exists = *r.number;
    };
    client.IdleStart(onData);
    EXPECT_EQ(client.IdleWait(300ms, onData), TImapIdleWait::Quiet);
    server->AddMessage("idler", "INBOX", "Subject: two\r\n\r\nbody\r\n");
    for (int n = 0; n < 20 && exists < 2; ++n)
        client.IdleWait(1s, onData);
    EXPECT_EQ(exists, 2u);
    client.IdleDone(onData);
    EXPECT_EQ(client.Uids(2).size(), 2u);
    EXPECT_TRUE(client.Logout());
}

} // namespace
