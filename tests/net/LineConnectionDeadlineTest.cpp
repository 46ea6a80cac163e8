// The total deadline of a connection: a server that trickles lines just
// inside the reply limit is cut off when the whole exchange has lasted its
// deadline, whichever read, literal or write is under way.

#include "net/LineConnection.h"
#include "net/NetError.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

namespace {

// Lines every 200 ms, far inside the 1 s reply limit, for about 8 s.
std::string TrickleScript(const std::string& head, int lines) {
    std::string script = head;
    for (int n = 0; n < lines; ++n)
        script += "S: line " + std::to_string(n) + "\nwait 200\n";
    return script + "S: end\n";
}

TConnectionSettings Limits(std::chrono::milliseconds deadline) {
    TConnectionSettings s;
    s.connectTimeout = std::chrono::seconds(2);
    s.replyTimeout = std::chrono::seconds(1);
    s.checkDeadline = deadline;
    return s;
}

} // namespace

TEST(LineConnectionDeadline, TrickledLinesEndAtTheDeadlineNotWhenTheServerStops) {
    TScriptedServer server(TrickleScript("", 40));
    TLineConnection connection(Limits(std::chrono::milliseconds(1500)));
    const auto start = std::chrono::steady_clock::now();
    connection.Connect("127.0.0.1", server.Port(), false);
    int lines = 0;
    std::string last;
    try {
        for (int n = 0; n < 100; ++n) {
            last = connection.ReadLine();
            ++lines;
            if (last == "end")
                break;
        }
        FAIL() << "read every line, the last " << last;
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::TimedOut) << e.what();
        EXPECT_NE(std::string(e.what()).find("deadline"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(connection.DeadlinePassed());
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, 40);
    std::cout << "trickle: " << lines << " lines, cut off after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count()
              << " ms\n";
    connection.Close();
    // A closed connection still says why it ended.
    EXPECT_TRUE(connection.DeadlinePassed());
}

TEST(LineConnectionDeadline, ALiteralTrickledByteByByteEndsAtTheDeadline) {
    std::string script = "S: * 1 FETCH (BODY[] {4000}\n";
    for (int n = 0; n < 40; ++n)
        script += "S: " + std::string(97, 'x') + "\nwait 200\n";
    TScriptedServer server(script);
    TLineConnection connection(Limits(std::chrono::milliseconds(1500)));
    connection.Connect("127.0.0.1", server.Port(), false);
    EXPECT_EQ(connection.ReadLine(), "* 1 FETCH (BODY[] {4000}");
    try {
        connection.ReadBytes(4000);
        FAIL() << "the whole literal arrived";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::TimedOut) << e.what();
    }
    EXPECT_TRUE(connection.DeadlinePassed());
}

TEST(LineConnectionDeadline, ANewConnectStartsANewDeadline) {
    // Two sessions of 600 ms each on one connection object with a deadline
    // of 1 s: each has its own.
    TLineConnection connection(Limits(std::chrono::milliseconds(1000)));
    for (int round = 0; round < 2; ++round) {
        TScriptedServer server("S: +OK one\nwait 600\nS: +OK two\n");
        connection.Connect("127.0.0.1", server.Port(), false);
        EXPECT_EQ(connection.ReadLine(), "+OK one") << round;
        EXPECT_EQ(connection.ReadLine(), "+OK two") << round;
        EXPECT_FALSE(connection.DeadlinePassed()) << round;
        connection.Close();
    }
}

TEST(LineConnectionDeadline, SettingsTakeTheDeadlineInSecondsWithASaneDefault) {
    struct Case {
        int seconds;
        long long expectedMs;
    } cases[] = {{0, 300000}, {-5, 300000}, {12, 12000}, {86401, 300000}};
    for (const auto& c : cases)
        EXPECT_EQ(MakeConnectionSettings(30, 60, "", c.seconds).checkDeadline.count(), c.expectedMs)
            << c.seconds;
    EXPECT_EQ(MakeConnectionSettings(30, 60).checkDeadline.count(), 300000);
}
