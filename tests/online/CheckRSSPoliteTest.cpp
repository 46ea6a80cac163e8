// The feed check as a polite client: conditional requests, compressed
// answers, and the back-off a busy server asks for.
#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "net/RetryAfter.h"
#include "online/CheckRSS.h"
#include "online/FeedState.h"
#include "online/IncomingStore.h"
#include "support/FeedHttpServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

std::filesystem::path Feeds() {
    return SourcePath("tests/fixtures/feeds");
}

class CheckRSSPoliteTest : public ::testing::Test {
protected:
    int32_t Check(const std::string& url, bool onlyNew = true) {
        TAcnt a;
        a.AcntType = 1;
        a.AcntName = u"Feed";
        a.URL = Utf8ToWide(url);
        a.OnlyNew = onlyNew;
        a.AcntNo = 7;
        TWorkerContext ctx;
        ctx.Accounts = {a};
        ctx.UserDataDir = dir_->wide();
        ctx.Connection = MakeConnectionSettings(5, 5, "");
        ctx.Host = &host_;
        return CheckRSS(ctx, 0);
    }
    // "127.0.0.1:<port>/feeds/<file>", without a scheme.
    std::string Bare(const std::string& file) const {
        return "127.0.0.1:" + std::to_string(server_->Port()) + "/feeds/" + file;
    }
    int LastID() {
        return TMemIniFileW(HeadersFileName(dir_->wide())).ReadInteger(u"Main", u"LastID", 0);
    }
    std::u16string SubjectOf(int n) {
        return TMemIniFileW(HeadersFileName(dir_->wide()))
            .ReadString(Utf8ToWide(std::to_string(n)), u"Subj", u"(missing)");
    }

    ScopedEnv noProxy_{"no_proxy", "*"};
    ScopedEnv noProxyUpper_{"NO_PROXY", "*"};
    ScopedEnv tz_{"TZ", "UTC-3"};
    ScopedEnv locale_{"LC_ALL", "C"};
    ScopedCodePage codePage_{"windows-1252"};
    std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
    std::unique_ptr<FeedHttpServer> server_ = std::make_unique<FeedHttpServer>(Feeds());
    FakeTaskHost host_;
};

// What the server saw of each request: path, If-None-Match,
// If-Modified-Since, Accept-Encoding.
std::vector<std::string> Seen(const FeedHttpServer& server) {
    THttpClient client;
    const THttpResult r = client.Get(server.Url("/seen"));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < r.body.size()) {
        const size_t end = r.body.find('\n', start);
        lines.push_back(r.body.substr(start, end - start));
        start = end == std::string::npos ? r.body.size() : end + 1;
    }
    return lines;
}

// An unchanged feed is asked for with the validators of its last full
// answer and costs a 304: nothing recorded, no note. A changed one comes
// whole again.
TEST_F(CheckRSSPoliteTest, UnchangedFeedIsAskedForConditionally) {
    struct Case {
        const char* kind;
        bool etag;
        bool lastModified;
    };
    const Case cases[] = {{"cond", true, true}, {"etag", true, false}, {"lastmod", false, true}};
    for (const auto& c : cases) {
        dir_ = std::make_unique<TempDir>();
        TempDir root;
        WriteFileBytes(root / "feed.xml", ReadFileBytes(Feeds() / "rss2.xml"));
        // A time in the past: a change made within the same second still
        // shows as newer.
        std::filesystem::last_write_time(root / "feed.xml",
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::hours(1));
        FeedHttpServer server(root.path());
        const std::string url =
            "127.0.0.1:" + std::to_string(server.Port()) + "/" + c.kind + "/feed.xml";
        ASSERT_EQ(Check(url), 3) << c.kind;
        EXPECT_EQ(Check(url), 0) << c.kind;
        EXPECT_EQ(Check(url), 0) << c.kind;
        EXPECT_TRUE(host_.Reports().empty()) << c.kind;
        EXPECT_EQ(LastID(), 3) << c.kind;
        const std::vector<std::string> seen = Seen(server);
        ASSERT_EQ(seen.size(), 3u) << c.kind;
        // The first request had nothing to send; the others send what the
        // server gave, and take compressed answers.
        EXPECT_EQ(seen[0].find("\t\t\t"), seen[0].find('\t')) << seen[0];
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].find("\t\"") != std::string::npos, c.etag) << seen[i];
            EXPECT_EQ(seen[i].find("GMT") != std::string::npos, c.lastModified) << seen[i];
            EXPECT_NE(seen[i].find("gzip"), std::string::npos) << seen[i];
        }

        // Changed: the whole document, its new item.
        std::string changed = ReadFileBytes(root / "feed.xml");
        const std::string first = "<item>";
        changed.insert(changed.find(first), "<item><title>Newer</title></item>");
        WriteFileBytes(root / "feed.xml", changed);
        EXPECT_EQ(Check(url), 1) << c.kind;
        EXPECT_EQ(SubjectOf(4), u"Newer") << c.kind;
        EXPECT_EQ(Check(url), 0) << c.kind;
        EXPECT_TRUE(host_.Reports().empty()) << c.kind;
    }
}

// Validators are kept only where they help and are right: not with OnlyNew
// off (every item is recorded every time), not for a document that was no
// feed (it must be fetched, and noted, again), not for another address.
TEST_F(CheckRSSPoliteTest, ValidatorsOnlyForAFeedReadWholeAtItsAddress) {
    const std::string base = "127.0.0.1:" + std::to_string(server_->Port());
    ASSERT_EQ(Check(base + "/cond/rss2.xml", false), 3);
    ASSERT_EQ(Check(base + "/cond/rss2.xml", false), 3);
    ASSERT_EQ(Check(base + "/cond/html.xml"), 0);
    ASSERT_EQ(Check(base + "/cond/html.xml"), 0);
    EXPECT_EQ(host_.Reports(), (std::vector<std::string>{"note 4 kind 2", "note 4 kind 2"}));
    ASSERT_EQ(Check(base + "/cond/rdf.xml"), 2);
    // The same validators would match at the other address too (same file).
    ASSERT_EQ(Check(base + "/etag/rdf.xml"), 0);
    const std::vector<std::string> seen = Seen(*server_);
    ASSERT_EQ(seen.size(), 6u);
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 5u}) {
        const bool conditional = seen[i].find("\t\"") != std::string::npos;
        EXPECT_FALSE(conditional) << i << " " << seen[i];
    }
}

// A server that is busy and says for how long is left alone until then,
// without a note at every check; other feeds go on.
TEST_F(CheckRSSPoliteTest, BusyServerIsLeftAloneForTheTimeItAsks) {
    struct Case {
        const char* name;
        std::string after;
        int status;
        bool waits;
    };
    const Case cases[] = {
        {"429, seconds", "3600", 429, true},
        {"503, date", "date+3600", 503, true},
        {"a week is one day", "604800", 429, true},
        {"no Retry-After", "none", 429, false},
        {"a Retry-After that is none", "soon", 503, false},
        {"not busy, only failing", "3600", 500, false},
    };
    const std::string base = "127.0.0.1:" + std::to_string(server_->Port());
    for (const auto& c : cases) {
        dir_ = std::make_unique<TempDir>();
        FeedHttpServer server(Feeds());
        const std::string busy = "127.0.0.1:" + std::to_string(server.Port()) + "/busy/" +
                                 std::to_string(c.status) + "/" + c.after;
        const size_t before = host_.Reports().size();
        EXPECT_EQ(Check(busy), 0) << c.name;
        ASSERT_EQ(host_.Reports().size(), before + 1) << c.name;
        EXPECT_EQ(host_.Reports().back(), "note 3 kind 2") << c.name;
        EXPECT_EQ(Check(busy), 0) << c.name;
        EXPECT_EQ(host_.Reports().size(), before + (c.waits ? 1u : 2u)) << c.name;
        EXPECT_EQ(Seen(server).size(), c.waits ? 1u : 2u) << c.name;
        const TFeedState state =
            ReadFeedState(FeedStateFileName(dir_->wide(), 7), Utf8ToWide(busy));
        if (c.waits) {
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            EXPECT_GT(state.RetryAfter, now + 3000) << c.name;
            EXPECT_LE(state.RetryAfter, now + kMaxRetryAfterSeconds) << c.name;
        } else {
            EXPECT_EQ(state.RetryAfter, 0) << c.name;
        }
    }
}

TEST_F(CheckRSSPoliteTest, TheWaitEndsAndAClockPutBackDoesNotLengthenIt) {
    const std::string url = Bare("rss2.xml");
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    struct Case {
        const char* name;
        int64_t retryAfter;
        int32_t recorded;
    };
    const Case cases[] = {
        {"still waiting", now + 600, 0},
        {"over", now - 1, 3},
        {"further off than a day can be", now + kMaxRetryAfterSeconds + 3600, 3},
        {"for another address", -1, 3},
    };
    for (const auto& c : cases) {
        dir_ = std::make_unique<TempDir>();
        TFeedState state;
        state.Url = c.retryAfter < 0 ? u"127.0.0.1:1/elsewhere" : Utf8ToWide(url);
        state.RetryAfter = c.retryAfter < 0 ? now + 600 : c.retryAfter;
        WriteFeedState(FeedStateFileName(dir_->wide(), 7), state);
        EXPECT_EQ(Check(url), c.recorded) << c.name;
        EXPECT_TRUE(host_.Reports().empty()) << c.name;
    }
}

TEST_F(CheckRSSPoliteTest, CompressedFeedIsRead) {
    const std::string url = "127.0.0.1:" + std::to_string(server_->Port()) + "/gzip/rss2.xml";
    EXPECT_EQ(Check(url), 3);
    EXPECT_EQ(SubjectOf(3), u"Третья новость");
}

} // namespace
