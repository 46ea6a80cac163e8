#include "FakePop3Server.h"
#include "FakeTaskHost.h"
#include "core/MemIniFileW.h"
#include "online/CheckPOP3.h"
#include "online/IncomingStore.h"
#include "online/UidFile.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

std::string Le(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

std::vector<FakePop3Message> Mailbox(const std::vector<std::string>& uids) {
    std::vector<FakePop3Message> box;
    for (size_t i = 0; i < uids.size(); ++i)
        box.push_back({uids[i],
                       "From: Sender " + std::to_string(i + 1) + " <s" + std::to_string(i + 1) +
                           "@example.org>\r\nSubject: Message " + uids[i] +
                           "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\n"
                           "Content-Type: text/plain\r\n",
                       1000 + static_cast<int64_t>(i)});
    return box;
}

class CheckPop3FakeServerTest : public ::testing::Test {
protected:
    TWorkerContext Context(const FakePop3Server& server, bool onlyNew = true,
                           std::u16string password = u"secret") {
        TAcnt a;
        a.AcntType = 0;
        a.Protocol = u"POP3";
        a.POPServer = u"127.0.0.1";
        a.POPPort = server.Port();
        a.POPUser = u"user";
        a.POPPass = std::move(password);
        a.OnlyNew = onlyNew;
        a.AcntNo = 3;
        TWorkerContext ctx;
        ctx.Accounts = {a};
        ctx.UserDataDir = dir_->wide();
        ctx.Connection = MakeConnectionSettings(5, 5);
        ctx.Host = &host_;
        return ctx;
    }
    std::string UidBytes() { return ReadFileBytes(*dir_ / "UIDs3.dat"); }
    std::vector<std::string> RecordedUids() {
        TMemIniFileW ini(HeadersFileName(dir_->wide()));
        std::vector<std::string> uids;
        const int last = ini.ReadInteger(u"Main", u"LastID", 0);
        for (int n = 1; n <= last; ++n)
            uids.push_back(U8(ini.ReadString(Utf8ToWide(std::to_string(n)), u"UID", u"(missing)")));
        return uids;
    }
    std::u16string Field(int n, const std::u16string& key) {
        TMemIniFileW ini(HeadersFileName(dir_->wide()));
        return ini.ReadString(Utf8ToWide(std::to_string(n)), key, u"(missing)");
    }

    void FreshDir() { dir_ = std::make_unique<TempDir>(); }
    std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
    FakeTaskHost host_;
};

} // namespace

TEST_F(CheckPop3FakeServerTest, ThreeNewThenNoneWithAndWithoutPipelining) {
    for (bool pipelining : {false, true}) {
        FreshDir();
        FakePop3Options options;
        options.pipelining = pipelining;
        FakePop3Server server(options, Mailbox({"a", "b", "c"}));
        auto ctx = Context(server);
        EXPECT_EQ(CheckPOP3(ctx, 0), 3) << pipelining;
        EXPECT_EQ(RecordedUids(), (std::vector<std::string>{"a", "b", "c"})) << pipelining;
        EXPECT_EQ(UidBytes(), Le(u"a\r\nb\r\nc\r\n")) << pipelining;
        EXPECT_EQ(Field(2, u"Subj"), u"Message b");
        EXPECT_EQ(Field(2, u"From"), u"Sender 2");
        EXPECT_EQ(Field(2, u"Acnt"), u"3");
        EXPECT_EQ(Field(2, u"Attach"), u"0");
        EXPECT_EQ(Field(2, u"isRSS"), u"0");
        EXPECT_NE(Field(2, u"Size"), u"0 B");

        EXPECT_EQ(CheckPOP3(ctx, 0), 0) << pipelining;
        EXPECT_EQ(RecordedUids().size(), 3u) << pipelining;
        EXPECT_EQ(UidBytes(), Le(u"a\r\nb\r\nc\r\n")) << pipelining;
        EXPECT_TRUE(host_.Reports().empty()) << pipelining;
        EXPECT_EQ(server.Commands().back(), "QUIT");
        // Pipelined headers and sizes arrive in bursts; otherwise one at a time.
        EXPECT_EQ(server.LargestBurst() > 1, pipelining);
    }
}

TEST_F(CheckPop3FakeServerTest, OnlyNewDecidesWhetherTheSeenListCounts) {
    struct Case {
        const char* name;
        bool onlyNew;
        std::u16string fileBefore;
        std::vector<std::string> recorded;
        std::u16string fileAfter;
    } cases[] = {
        {"seen a and c: only b", true, u"a\r\nc\r\n", {"b"}, u"a\r\nc\r\nb\r\n"},
        {"OnlyNew off: file rebuilt, all new",
         false,
         u"a\r\nc\r\n",
         {"a", "b", "c"},
         u"a\r\nb\r\nc\r\n"},
        {"b half written before a crash: reported again, file mended",
         true,
         u"a\r\nc\r\nb",
         {"b"},
         u"a\r\nc\r\nb\r\n"},
    };
    for (const auto& c : cases) {
        FreshDir();
        WriteFileBytes(*dir_ / "UIDs3.dat", Le(c.fileBefore));
        FakePop3Server server({}, Mailbox({"a", "b", "c"}));
        auto ctx = Context(server, c.onlyNew);
        EXPECT_EQ(CheckPOP3(ctx, 0), static_cast<int32_t>(c.recorded.size())) << c.name;
        EXPECT_EQ(RecordedUids(), c.recorded) << c.name;
        EXPECT_EQ(UidBytes(), Le(c.fileAfter)) << c.name;
    }
}

TEST_F(CheckPop3FakeServerTest, RefusedTopSkipsJustThatMessageUntilNextTime) {
    for (bool pipelining : {false, true}) {
        FreshDir();
        FakePop3Options options;
        options.pipelining = pipelining;
        options.refuseTop = {2};
        {
            FakePop3Server server(options, Mailbox({"a", "b", "c"}));
            auto ctx = Context(server);
            EXPECT_EQ(CheckPOP3(ctx, 0), 2) << pipelining;
            EXPECT_EQ(RecordedUids(), (std::vector<std::string>{"a", "c"})) << pipelining;
            EXPECT_EQ(UidBytes(), Le(u"a\r\nc\r\n")) << pipelining;
        }
        FakePop3Server healed({}, Mailbox({"a", "b", "c"}));
        auto ctx = Context(healed);
        EXPECT_EQ(CheckPOP3(ctx, 0), 1) << pipelining;
        EXPECT_EQ(RecordedUids(), (std::vector<std::string>{"a", "c", "b"})) << pipelining;
    }
}

TEST_F(CheckPop3FakeServerTest, RefusedSizeGivesZeroBytes) {
    FakePop3Options options;
    options.refuseList = {1};
    FakePop3Server server(options, Mailbox({"a", "b"}));
    auto ctx = Context(server);
    EXPECT_EQ(CheckPOP3(ctx, 0), 2);
    EXPECT_EQ(Field(1, u"Size"), u"0 B");
    EXPECT_NE(Field(2, u"Size"), u"0 B");
}

TEST_F(CheckPop3FakeServerTest, FailuresBecomeNoteFiveOrNothing) {
    struct Case {
        const char* name;
        std::u16string password;
        bool answerPrompt;
        bool failUidl;
        bool closedPort;
        std::vector<std::string> reports;
        bool passSent;
    } cases[] = {
        {"wrong password", u"nope", false, false, false, {"note 5 kind 2"}, true},
        {"cancelled prompt: no connection, no note", u"", false, false, false, {"ask 0 P"}, false},
        {"line break in the password is never sent",
         u"se\r\nDELE 1",
         false,
         false,
         false,
         {"note 5 kind 2"},
         false},
        {"listing refused: nothing, no note", u"secret", false, true, false, {}, true},
        {"nobody listening", u"secret", false, false, true, {"note 5 kind 2"}, false},
    };
    for (const auto& c : cases) {
        FakeTaskHost host;
        TempDir dir;
        FakePop3Options options;
        options.failUidl = c.failUidl;
        FakePop3Server server(options, Mailbox({"a"}));
        TWorkerContext ctx = Context(server, true, c.password);
        ctx.UserDataDir = dir.wide();
        ctx.Host = &host;
        host.answerPrompt = c.answerPrompt;
        if (c.closedPort) {
            FakePop3Server gone({}, {});
            ctx.Accounts[0].POPPort = gone.Port();
        }
        EXPECT_EQ(CheckPOP3(ctx, 0), 0) << c.name;
        EXPECT_EQ(host.Reports(), c.reports) << c.name;
        bool passSent = false;
        for (const auto& cmd : server.Commands())
            passSent |= cmd == "PASS ***";
        EXPECT_EQ(passSent, c.passSent) << c.name;
        // The UID file exists even when nothing was recorded.
        EXPECT_EQ(ReadFileBytes(dir / "UIDs3.dat"), "\xFF\xFE") << c.name;
    }
}

TEST_F(CheckPop3FakeServerTest, PasswordTypedIntoThePromptIsUsed) {
    FakePop3Server server({}, Mailbox({"a"}));
    auto ctx = Context(server, true, u"");
    host_.answerPrompt = true;
    host_.typedPassword = u"secret";
    EXPECT_EQ(CheckPOP3(ctx, 0), 1);
    EXPECT_EQ(host_.Reports(), (std::vector<std::string>{"ask 0 P"}));
    EXPECT_EQ(ctx.Accounts[0].POPPass, u"secret");
}
