// The push watcher of one account against scripted servers: news reported
// once however many EXISTS come, renewals, a refused login or a server
// without IDLE stopping it, a BYE sending it to its back-off; and the rules
// of the back-off.

#include "online/PushWatcher.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls (bounded, 10 s) until `done`.
template <typename Done> bool WaitUntil(Done done) {
    // The deadline is taken once from steady_clock, so a change of the wall clock can neither
    // stretch nor cut the ten-second bound on a condition that never comes true.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    // The condition is asked once more rather than trusting the loop, so one that came true during
    // the last sleep still counts; false means the ten seconds ran out.
    return done();
}

// The dialogue every IDLE test starts from: "C:" lines are what the watcher must send and "S:"
// lines what the server answers. SELECT reports 3 messages, the count the news is measured from,
// and the tags C1 to C4 are used up here, so the tests go on with C5.
const char* const kLogin = R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 IDLE
S: C1 OK done
C: C2 LOGIN "ann" "secret"
S: C2 OK logged in
C: C3 CAPABILITY
S: * CAPABILITY IMAP4rev1 IDLE
S: C3 OK done
C: C4 SELECT "INBOX"
S: * 3 EXISTS
S: * 0 RECENT
S: C4 OK [READ-WRITE] selected
)";

// POPServer, POPPort, POPUser and POPPass carry the IMAP server and the credentials that the LOGIN
// line of kLogin expects.
TAcnt Account(std::uint16_t port) {
    TAcnt a;
    a.Protocol = u"IMAP";
    a.POPServer = u"127.0.0.1";
    a.POPPort = port;
    a.POPUser = u"ann";
    a.POPPass = u"secret";
    a.AcntNo = 4;
    return a;
}

// Two-second timeouts keep a stuck handshake well inside WaitUntil's ten seconds.
TConnectionSettings Limits() {
    TConnectionSettings s;
    s.connectTimeout = 2s;
    s.replyTimeout = 2s;
    return s;
}

// The back-off is cut to 50 ms at first and 200 ms at most, so the 300 ms sleep in
// StopsWhereTryingAgainCantHelp lies past any retry.
TPushTimings Quick() {
    TPushTimings t;
    t.backoffFirst = 50ms;
    t.backoffMost = 200ms;
    return t;
}

// The counter is atomic because the test reads it while the watcher, which is joined at the end,
// may call the callback from its own thread.
struct TNewsCount {
    std::atomic<int> calls{0};
    // The lambda captures this, so the counter must outlive the watcher; each test declares it
    // before the watcher, so it is destroyed after it.
    TPushWatcher::TNews Callback() {
        return [this](TPushWatcher*) { ++calls; };
    }
};

TEST(PushWatcher, AStormOfExistsIsOneNews) {
    std::string script = std::string(kLogin) + "C: C5 IDLE\nS: + idling\n";
    // There are 1000 EXISTS lines numbered 4 to 1003, each one message above the last, so the news
    // count reaches 1003 - 3 = 1000.
    for (int n = 4; n <= 1003; ++n)
        script += "S: * " + std::to_string(n) + " EXISTS\n";
    // "stall" keeps the connection open with nothing more to send, so the watcher stays in IDLE.
    script += "stall\n";
    TScriptedServer server(script);
    TNewsCount news;
    TPushWatcher watcher(Account(server.Port()), Limits(), nullptr, Quick(), news.Callback());
    EXPECT_TRUE(WaitUntil([&] { return watcher.NewsCount() == 1000; }));
    // A thousand messages but only one callback: news that has not yet been taken adds to the
    // count without calling again.
    EXPECT_EQ(news.calls, 1);
    EXPECT_EQ(watcher.State(), TPushState::Idling);
    watcher.NewsTaken();
    watcher.Stop();
    watcher.Join();
    // The watcher reaches Ended only once it has been stopped and joined.
    EXPECT_EQ(watcher.State(), TPushState::Ended);
    // The streamed front() is evaluated only when the expectation fails, that is when the list is
    // not empty.
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
}

TEST(PushWatcher, ExpungedThenDeliveredIsNewsAndExpungedAloneIsNot) {
    const std::string script = std::string(kLogin) + R"(
C: C5 IDLE
S: + idling
S: * 2 EXPUNGE
S: * 2 EXISTS
wait 300
S: * 3 EXISTS
stall
)";
    // Trace: SELECT gave 3, the EXPUNGE leaves 2, and "* 2 EXISTS" adds nothing. After the pause,
    // "* 3 EXISTS" is one above 2, so it counts as one news item even though it is not above the 3
    // from SELECT.
    TScriptedServer server(script);
    TNewsCount news;
    TPushWatcher watcher(Account(server.Port()), Limits(), nullptr, Quick(), news.Callback());
    EXPECT_TRUE(WaitUntil([&] { return watcher.NewsCount() == 1; }));
    EXPECT_EQ(news.calls, 1);
    watcher.Stop();
    watcher.Join();
}

TEST(PushWatcher, RenewsTheIdle) {
    std::string script = std::string(kLogin);
    for (int n = 5; n <= 7; n += 1)
        script += "C: C" + std::to_string(n) + " IDLE\nS: + idling\nC: DONE\nS: C" +
                  std::to_string(n) + " OK IDLE terminated\n";
    // C5 to C7 are IDLEs, each ended by DONE and its tagged OK; C8 is the fourth, and it stalls.
    script += "C: C8 IDLE\nS: + idling\nstall\n";
    TScriptedServer server(script);
    TNewsCount news;
    TPushTimings timings = Quick();
    // A 100 ms renewal lets three renewals happen well inside the wait.
    timings.renewEvery = 100ms;
    TPushWatcher watcher(Account(server.Port()), Limits(), nullptr, timings, news.Callback());
    EXPECT_TRUE(WaitUntil([&] { return watcher.Idles() == 4; }));
    // Renewals reuse the one connection, and the DONE/OK exchanges bring no news.
    EXPECT_EQ(watcher.Sessions(), 1);
    EXPECT_EQ(news.calls, 0);
    watcher.Stop();
    watcher.Join();
    EXPECT_TRUE(server.Mismatches().empty()) << server.Mismatches().front();
}

struct TStopCase {
    const char* name;
    std::string script;
    TFailureKind failure;
};

// A refused login, or a server without IDLE, is not tried again: the
// watcher waits, connection-less, until it is replaced.
TEST(PushWatcher, StopsWhereTryingAgainCantHelp) {
    // The first case is a NO to LOGIN, after which the server holds the connection for a second.
    // In the second case IDLE is missing from both CAPABILITY replies, and the script expects a
    // LOGOUT before the watcher stops.
    const TStopCase cases[] = {
        {"login refused", R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1 IDLE
S: C1 OK done
C: C2 LOGIN "ann" "secret"
S: C2 NO [AUTHENTICATIONFAILED] Authentication failed.
wait 1000
)",
         TFailureKind::LoginRefused},
        {"no IDLE", R"(
S: * OK ready
C: C1 CAPABILITY
S: * CAPABILITY IMAP4rev1
S: C1 OK done
C: C2 LOGIN "ann" "secret"
S: C2 OK logged in
C: C3 CAPABILITY
S: * CAPABILITY IMAP4rev1
S: C3 OK done
C: C4 LOGOUT
S: * BYE bye
S: C4 OK done
)",
         TFailureKind::ServerRefused},
    };
    for (const TStopCase& c : cases) {
        TScriptedServer server(c.script);
        TNewsCount news;
        TPushWatcher watcher(Account(server.Port()), Limits(), nullptr, Quick(), news.Callback());
        EXPECT_TRUE(WaitUntil([&] { return watcher.State() == TPushState::Stopped; })) << c.name;
        EXPECT_EQ(watcher.LastFailure().Kind, c.failure) << c.name;
        // Well past the back-off: nothing was tried again.
        std::this_thread::sleep_for(300ms);
        // This is still Stopped after 300 ms, beyond Quick's 200 ms largest back-off.
        EXPECT_EQ(watcher.State(), TPushState::Stopped) << c.name;
        watcher.Stop();
        watcher.Join();
        EXPECT_EQ(watcher.State(), TPushState::Ended) << c.name;
        EXPECT_TRUE(server.Mismatches().empty()) << c.name << ": " << server.Mismatches().front();
    }
}

TEST(PushWatcher, ByeInIdleIsTriedAgainAfterTheBackoff) {
    TScriptedServer server(std::string(kLogin) +
                           "C: C5 IDLE\nS: + idling\nS: * BYE Server shutting down\nclose\n");
    TNewsCount news;
    TPushWatcher watcher(Account(server.Port()), Limits(), nullptr, Quick(), news.Callback());
    // A BYE followed by a close is recorded as a failure, yet the watcher is not Stopped: this
    // failure is retried after the back-off.
    EXPECT_TRUE(WaitUntil([&] { return watcher.LastFailure().Failed(); }));
    EXPECT_NE(watcher.State(), TPushState::Stopped);
    EXPECT_EQ(watcher.Sessions(), 1);
    watcher.Stop();
    watcher.Join();
    EXPECT_EQ(watcher.State(), TPushState::Ended);
}

struct TBackoffCase {
    int attempt;
    double jitter;
    std::chrono::milliseconds delay;
};

TEST(PushWatcher, BackoffDoublesFromFiveSecondsToFiveMinutesWithJitter) {
    // Default timings: the table shows a first delay of 5 s and a cap of 300 s.
    const TPushTimings t;
    // With jitter 0 the delay is 5 s times 2^attempt, capped: attempt 5 gives 160 s, attempt 6
    // gives 320 s capped to 300 s, and 40 stays at 300 s. Jitter then scales the capped value by 1
    // + jitter/4: 1.0 turns 5 s into 6250 ms and 300 s into 375 s, and 0.5 at attempt 3 turns 40 s
    // into 45 s. A jitter of 7.0 acts as 1.0.
    const TBackoffCase cases[] = {
        {0, 0.0, 5s},    {1, 0.0, 10s},    {2, 0.0, 20s},  {5, 0.0, 160s}, {6, 0.0, 300s},
        {40, 0.0, 300s}, {0, 1.0, 6250ms}, {6, 1.0, 375s}, {3, 0.5, 45s},  {0, 7.0, 6250ms},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PushBackoff(t, c.attempt, c.jitter), c.delay) << c.attempt << " " << c.jitter;
}

TEST(PushWatcher, WhichFailuresStopIt) {
    // Only the kind differs between these failures. Four kinds stop the watcher, while timeouts,
    // server closes, refused or unreachable connections, untrusted certificates and None are
    // retried.
    EXPECT_TRUE(StopsPushWatcher({TFailureKind::LoginRefused, {}, 0, {}}));
    EXPECT_TRUE(StopsPushWatcher({TFailureKind::LoginDisabled, {}, 0, {}}));
    EXPECT_TRUE(StopsPushWatcher({TFailureKind::CredentialsUnsendable, {}, 0, {}}));
    EXPECT_TRUE(StopsPushWatcher({TFailureKind::BadPort, {}, 0, {}}));
    for (TFailureKind k :
         {TFailureKind::TimedOut, TFailureKind::ClosedByServer, TFailureKind::ConnectionRefused,
          TFailureKind::Unreachable, TFailureKind::CertificateUntrusted, TFailureKind::None})
        EXPECT_FALSE(StopsPushWatcher({k, {}, 0, {}})) << static_cast<int>(k);
}

} // namespace
