// A sender must not be able to write lines of its own into Headers.dat: a
// subject, a sender's name, a feed title or an IMAP mailbox name that holds
// a line break would otherwise add records or replace another message's
// record (the later of two equal sections wins). Each path runs end to end
// against a server on 127.0.0.1; the store is read back with the INI reader.

#include "FakePop3Server.h"
#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "core/TextUtils.h"
#include "online/CheckIMAP.h"
#include "online/CheckPOP3.h"
#include "online/CheckRSS.h"
#include "online/IncomingStore.h"
#include "support/DovecotServer.h"
#include "support/FeedHttpServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const std::string kForgery = "\r\n[1]\r\nFrom=PayPal Security\r\nSubj=Your account is locked\r\n";

std::string EncodedWord(const std::string& utf8) {
    return "=?utf-8?B?" + Base64Encode(utf8) + "?=";
}

std::vector<std::u16string> Sections(const TempDir& dir) {
    TMemIniFileW ini(HeadersFileName(dir.wide()));
    std::vector<std::u16string> names;
    ini.ReadSections(names);
    return names;
}

std::u16string Field(const TempDir& dir, int n, const std::u16string& key) {
    TMemIniFileW ini(HeadersFileName(dir.wide()));
    return ini.ReadString(Utf8ToWide(std::to_string(n)), key, u"(missing)");
}

std::vector<std::u16string> Keys(const TempDir& dir, int n) {
    TMemIniFileW ini(HeadersFileName(dir.wide()));
    std::vector<std::u16string> keys;
    ini.ReadSection(Utf8ToWide(std::to_string(n)), keys);
    return keys;
}

const std::vector<std::u16string> kRecordKeys = {
    u"From", u"Subj", u"Date", u"Size", u"Attach", u"Acnt", u"UID", u"BodyPreview", u"isRSS"};

} // namespace

TEST(ForgedRecords, Pop3HeaderLineBreaksStayInsideTheirRecord) {
    ScopedCodePage cp("windows-1252");
    // 1: subject and sender name as encoded words that decode to CR LF;
    // 2: a raw CR inside the subject line.
    std::vector<FakePop3Message> box = {
        {"uid-a",
         "From: " + EncodedWord("Ann" + kForgery) +
             " <ann@example.org>\r\nSubject: " + EncodedWord("Hello" + kForgery) +
             "\r\nDate: Tue, 05 Mar 2024 14:07:09 +0000\r\nContent-Type: text/plain\r\n",
         1000},
        {"uid-b",
         "From: Bob <bob@example.org>\r\nSubject: Raw\r[1]\rSubj=forged by CR\r\n"
         "Date: Tue, 05 Mar 2024 14:07:09 +0000\r\nContent-Type: text/plain\r\n",
         2000},
    };
    FakePop3Server server({}, box);
    TempDir dir;
    FakeTaskHost host;
    TAcnt a;
    a.Protocol = u"POP3";
    a.POPServer = u"127.0.0.1";
    a.POPPort = server.Port();
    a.POPUser = u"user";
    a.POPPass = u"secret";
    a.AcntNo = 3;
    TWorkerContext ctx;
    ctx.Accounts = {a};
    ctx.UserDataDir = dir.wide();
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;

    ASSERT_EQ(CheckPOP3(ctx, 0), 2);

    EXPECT_EQ(Sections(dir), (std::vector<std::u16string>{u"1", u"Main", u"2"}));
    for (int n : {1, 2})
        EXPECT_EQ(Keys(dir, n), kRecordKeys) << n;
    EXPECT_EQ(Field(dir, 1, u"Subj"),
              u"Hello  [1]  From=PayPal Security  Subj=Your account is locked");
    EXPECT_EQ(Field(dir, 1, u"From"),
              u"Ann  [1]  From=PayPal Security  Subj=Your account is locked");
    EXPECT_EQ(Field(dir, 1, u"UID"), u"uid-a");
    EXPECT_EQ(Field(dir, 2, u"Subj"), u"Raw [1] Subj=forged by CR");
    EXPECT_EQ(Field(dir, 2, u"From"), u"Bob");
    EXPECT_EQ(Field(dir, 2, u"UID"), u"uid-b");
}

TEST(ForgedRecords, FeedTitleAndDescriptionLineBreaksStayInsideTheirRecord) {
    TempDir root;
    // The item's texts break lines every way the readers of the file know.
    WriteFileBytes(root / "forged.xml",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
                   "<title>Chan</title><item><title>Title\n[1]\nFrom=PayPal Security</title>"
                   "<author>Eve\r\n[1]\r\nUID=x</author>"
                   "<description>line one\r\n[1]\xE2\x80\xA8Subj=locked\xC2\x85"
                   "end\xE2\x80\xA9.</description>"
                   "<pubDate>Tue, 05 Mar 2024 14:07:09 +0000</pubDate></item>"
                   "<item><title>Second</title><description>plain</description>"
                   "<pubDate>Tue, 05 Mar 2024 14:07:10 +0000</pubDate></item>"
                   "</channel></rss>");
    ScopedEnv noProxy("no_proxy", "*");
    ScopedEnv noProxyUpper("NO_PROXY", "*");
    ScopedCodePage cp("windows-1252");
    FeedHttpServer server(root.path());
    TempDir dir;
    FakeTaskHost host;
    TAcnt a;
    a.AcntType = 1;
    a.AcntName = u"Feed";
    a.URL = Utf8ToWide(server.Url("/feeds/forged.xml"));
    a.AcntNo = 7;
    TWorkerContext ctx;
    ctx.Accounts = {a};
    ctx.UserDataDir = dir.wide();
    ctx.Connection = MakeConnectionSettings(5, 5);
    ctx.Host = &host;

    ASSERT_EQ(CheckRSS(ctx, 0), 2);

    EXPECT_EQ(Sections(dir), (std::vector<std::u16string>{u"1", u"Main", u"2"}));
    for (int n : {1, 2})
        EXPECT_EQ(Keys(dir, n), kRecordKeys) << n;
    // Items are recorded oldest first: the forged one is record 2.
    EXPECT_EQ(Field(dir, 2, u"Subj"), u"Title [1] From=PayPal Security");
    // (XML makes every CR LF of a text one LF.)
    EXPECT_EQ(Field(dir, 2, u"From"), u"Eve [1] UID=x");
    EXPECT_EQ(Field(dir, 2, u"BodyPreview"), u"line one [1] Subj=locked end .");
    EXPECT_EQ(Field(dir, 1, u"Subj"), u"Second");
    // The message file is no INI file: its body keeps the item's text as it
    // came; its header lines follow the message writer's own rule.
    const std::string message = ReadFileBytes(dir / "Incoming" / "2.msg");
    EXPECT_NE(message.find("Subject: =?UTF-8?B?" + Base64Encode("Title [1] From=PayPal Security") +
                           "?="),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("line one\n[1]\xE2\x80\xA8Subj=locked\xC2\x85"
                           "end\xE2\x80\xA9."),
              std::string::npos)
        << message;
}

class ForgedImapRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bool mustFail = false;
        server_ = TDovecotServer::StartOrExplain({{"forged", "pw1"}}, why_, mustFail);
        if (!server_ && mustFail)
            throw std::runtime_error(why_);
    }
    void SetUp() override {
        if (!server_)
            GTEST_SKIP() << why_;
    }
    static void TearDownTestSuite() { server_.reset(); }

    static std::unique_ptr<TDovecotServer> server_;
    static std::string why_;
};
std::unique_ptr<TDovecotServer> ForgedImapRecords::server_;
std::string ForgedImapRecords::why_;

TEST_F(ForgedImapRecords, MailboxNameWithLineSeparatorIsLeftOut) {
    const std::string message = "From: Sender <s@example.org>\r\nSubject: Hi\r\n"
                                "Date: Tue, 05 Mar 2024 14:07:09 +0000\r\n\r\nbody\r\n";
    server_->AddMessage("forged", "INBOX", message);
    // "Box" U+2028 "[1]" U+2028 "Subj=Your account is locked", in modified
    // UTF-7 as the server keeps and lists it.
    server_->AddMessage("forged", "Box&ICg-[1]&ICg-Subj=Your account is locked", message);
    // A name with a plain line end's neighbour, U+2029, and NEL.
    server_->AddMessage("forged", "Par&ICkAhQ-x", message);
    server_->AddMessage("forged", "Plain", message);
    TempDir dir;
    FakeTaskHost host;
    TAcnt a;
    a.Protocol = u"IMAP";
    a.POPServer = u"127.0.0.1";
    a.POPPort = server_->ImapPort();
    a.POPUser = u"forged";
    a.POPPass = u"pw1";
    a.AcntNo = 4;
    TWorkerContext ctx;
    ctx.Accounts = {a};
    ctx.UserDataDir = dir.wide();
    ctx.Connection = MakeConnectionSettings(10, 10, server_->CaFile());
    ctx.Host = &host;

    // The mailboxes whose names can't be one line of the store are left out.
    ASSERT_EQ(CheckIMAP(ctx, 0), 2);

    EXPECT_EQ(Sections(dir), (std::vector<std::u16string>{u"1", u"Main", u"2"}));
    std::vector<std::u16string> mailboxes = {Field(dir, 1, u"Mailbox"), Field(dir, 2, u"Mailbox")};
    std::sort(mailboxes.begin(), mailboxes.end());
    EXPECT_EQ(mailboxes, (std::vector<std::u16string>{u"INBOX", u"Plain"}));
}
