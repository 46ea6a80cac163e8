/*
 * Runs GetMessages and DeleteMessages against FakePop3Server and records what FakeTaskHost was
 * told. The checks cover the message files written under Incoming, the commands the server
 * received, which messages the server deleted at QUIT, and how many sessions were opened. The
 * helpers build a mailbox, a POP3 account pointed at a server, messages and tasks.
 */
#include "online/FetchAndDelete.h"
#include "FakePop3Server.h"
#include "FakeTaskHost.h"
#include "online/IncomingStore.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Each message's body has a second line starting with '.', so the check of the written file shows
// whether the dot-stuffing was undone.
std::vector<FakePop3Message> Box(const std::vector<std::string>& uids) {
    std::vector<FakePop3Message> box;
    for (const auto& uid : uids)
        box.push_back({uid, "Subject: " + uid + "\r\n", 100, "line one\r\n.dotted\r\n"});
    return box;
}

// The default password is the one FakePop3Options accepts; an empty one is passed where the test
// expects the password prompt.
TAcnt Pop3(const FakePop3Server& server, int32_t number, std::u16string password = u"secret") {
    TAcnt a;
    a.Protocol = u"POP3";
    a.POPServer = u"127.0.0.1";
    a.POPPort = server.Port();
    a.POPUser = u"user";
    a.POPPass = std::move(password);
    a.AcntNo = number;
    return a;
}

// Number is the message's own number; GetMessages names the message file after it, e.g. 5 gives
// Incoming/5.msg.
TMailMsg Msg(int32_t acnt, const std::u16string& uid, int32_t number) {
    TMailMsg m;
    m.Acnt = acnt;
    m.UID = uid;
    m.Number = number;
    return m;
}

TOnlineTask Task(TTaskKind kind, TMailMsgs msgs, int32_t viewer = -1) {
    TOnlineTask t;
    t.Kind = kind;
    t.Msgs = std::move(msgs);
    t.ViewerIndex = viewer;
    return t;
}

// Looks for an exact match, so "RETR 2" doesn't match "RETR 20".
bool Sent(const FakePop3Server& server, const std::string& command) {
    const auto all = server.Commands();
    return std::find(all.begin(), all.end(), command) != all.end();
}

} // namespace

TEST(GetMessages, FetchWritesTheMessageFileAndTellsTheViewer) {
    struct Case {
        const char* name;
        std::u16string uid;
        std::u16string password;
        bool answerPrompt;
        bool closedPort;
        const char* retr;
        bool file;
        std::vector<std::string> reports;
    } cases[] = {
        {"second in the listing", u"b", u"secret", false, false, "RETR 2", true, {"arrival 4"}},
        {"gone from the server", u"zz", u"secret", false, false, nullptr, false, {"arrival 4"}},
        {"wrong password",
         u"b",
         u"bad",
         false,
         false,
         nullptr,
         false,
         {"note 5 kind 2", "arrival 4"}},
        {"prompt cancelled", u"b", u"", false, false, nullptr, false, {"ask 0 P", "arrival 4"}},
        {"server gone",
         u"b",
         u"secret",
         false,
         true,
         nullptr,
         false,
         {"note 5 kind 2", "arrival 4"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FakeTaskHost host;
        host.answerPrompt = c.answerPrompt;
        FakePop3Server server({}, Box({"a", "b", "c"}));
        TWorkerContext ctx;
        ctx.Accounts = {Pop3(server, 6, c.password)};
        // gone is destroyed at the end of this block, so its port is closed by the time
        // GetMessages connects.
        if (c.closedPort) {
            FakePop3Server gone({}, {});
            ctx.Accounts[0].POPPort = gone.Port();
        }
        ctx.UserDataDir = dir.wide();
        ctx.Connection = MakeConnectionSettings(5, 5);
        ctx.Host = &host;
        // Viewer 4 is why every case, failed or not, ends by reporting "arrival 4".
        GetMessages(ctx, Task(TTaskKind::Get, {Msg(6, c.uid, 5)}, 4));
        EXPECT_EQ(host.Reports(), c.reports) << c.name;
        EXPECT_EQ(std::filesystem::exists(dir / "Incoming" / "5.msg"), c.file) << c.name;
        if (c.retr) {
            EXPECT_TRUE(Sent(server, c.retr)) << c.name;
        }
        if (c.file) {
            // The stuffed "..dotted" line is written back as ".dotted".
            EXPECT_EQ(ReadFileBytes(dir / "Incoming" / "5.msg"),
                      "Subject: b\r\n\r\nline one\r\n.dotted\r\n.\r\n\r\n");
        }
    }
}

TEST(GetMessages, NothingToFetchOrAnotherProtocolTellsNobody) {
    FakeTaskHost host;
    FakePop3Server server({}, Box({"a"}));
    TWorkerContext ctx;
    ctx.Accounts = {Pop3(server, 6)};
    // The account names another protocol, so even a task with a message must open no connection.
    ctx.Accounts[0].Protocol = u"NNTP";
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;
    GetMessages(ctx, Task(TTaskKind::Get, {}, 1));
    GetMessages(ctx, Task(TTaskKind::Get, {Msg(6, u"a", 1)}, 1));
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(server.Sessions(), 0);
}

TEST(DeleteMessages, OneConnectionPerAccountAndTheServerDeletesAtQuit) {
    FakeTaskHost host;
    FakePop3Server first({}, Box({"a", "b", "c"}));
    FakePop3Server second({}, Box({"x", "y"}));
    TWorkerContext ctx;
    ctx.Accounts = {Pop3(first, 1), Pop3(second, 2)};
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;
    // Messages of the two accounts are interleaved; each account still gets exactly one session.
    DeleteMessages(ctx,
                   Task(TTaskKind::Delete, {Msg(1, u"c", 1), Msg(2, u"y", 2), Msg(1, u"a", 3)}));
    EXPECT_EQ(first.Sessions(), 1);
    EXPECT_EQ(second.Sessions(), 1);
    EXPECT_EQ(first.Deleted(), (std::set<int32_t>{1, 3}));
    EXPECT_EQ(second.Deleted(), (std::set<int32_t>{2}));
    EXPECT_TRUE(host.Calls().empty());
}

TEST(DeleteMessages, CancelledPromptLeavesThisAndEveryLaterAccountAlone) {
    FakeTaskHost host;
    FakePop3Server first({}, Box({"a"}));
    FakePop3Server second({}, Box({"x"}));
    TWorkerContext ctx;
    ctx.Accounts = {Pop3(first, 1, u""), Pop3(second, 2)};
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;
    DeleteMessages(ctx, Task(TTaskKind::Delete, {Msg(1, u"a", 1), Msg(2, u"x", 2)}));
    // Only the password prompt for account position 0 is asked; neither server is connected.
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"ask 0 P"}));
    EXPECT_EQ(first.Sessions() + second.Sessions(), 0);
}

TEST(DeleteMessages, AnAccountThatCantBeReachedIsNoteFiveAndTheOthersGoOn) {
    FakeTaskHost host;
    FakePop3Server second({}, Box({"x"}));
    TWorkerContext ctx;
    {
        // gone's scope ends before DeleteMessages runs, so account 1's port is closed.
        FakePop3Server gone({}, {});
        ctx.Accounts = {Pop3(gone, 1), Pop3(second, 2)};
    }
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;
    DeleteMessages(ctx, Task(TTaskKind::Delete, {Msg(1, u"a", 1), Msg(2, u"x", 2)}));
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"note 5 kind 2"}));
    // x is first in the second server's listing, so DELE 1 went out though its Number is 2: the
    // position comes from matching the UID. Likewise, above, c and a are positions 3 and 1.
    EXPECT_EQ(second.Deleted(), (std::set<int32_t>{1}));
}
