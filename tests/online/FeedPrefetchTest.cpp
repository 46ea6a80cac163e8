// A check task of several feeds downloads them side by side and then
// records them in account order: every file it writes and every event it
// posts are those of the same task downloading one feed after the other.
#include "online/FeedPrefetch.h"

#include "FakeTaskHost.h"
#include "core/CodePage.h"
#include "online/CheckRSS.h"
#include "online/FeedState.h"
#include "online/TaskRunner.h"
#include "support/FeedHttpServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;

// The log's lines without their clock time and duration, which two runs
// share only when no second boundary falls between them.
std::string Untimed(const std::string& log) {
    static const std::regex timed(R"((^|\n)[0-9-]+ [0-9:]+ |, [0-9]+\.[0-9] s)");
    return std::regex_replace(log, timed, "$1");
}

std::map<std::string, std::string> FilesOf(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = fs::relative(entry.path(), dir).string();
        files[name] = ReadFileBytes(entry.path());
        if (name == "ostrel.log")
            files[name] = Untimed(files[name]);
    }
    return files;
}

class FeedPrefetchTest : public ::testing::Test {
protected:
    TWorkerContext Context(const std::vector<std::string>& paths, const fs::path& dir,
                           FakeTaskHost& host) {
        TWorkerContext ctx;
        int32_t number = 1;
        for (const std::string& path : paths) {
            TAcnt a;
            a.AcntType = 1;
            a.AcntName = u"Feed " + Utf8ToWide(std::to_string(number));
            a.URL = Utf8ToWide("127.0.0.1:" + std::to_string(server_.Port()) + path);
            a.OnlyNew = true;
            a.AcntNo = number++;
            ctx.Accounts.push_back(a);
        }
        ctx.UserDataDir = Utf8ToWide(dir.string());
        ctx.Connection = MakeConnectionSettings(5, 5, "");
        ctx.Host = &host;
        ctx.Checks = DefaultAccountChecks();
        return ctx;
    }
    std::vector<std::string> Run(TWorkerContext ctx) {
        TOnlineTask task;
        task.Kind = TTaskKind::Check;
        task.AcntIndex = -1;
        task.Manual = true;
        TTaskRunner runner(task, std::move(ctx));
        runner.Execute();
        return static_cast<FakeTaskHost*>(runner.Context().Host)->Calls();
    }

    ScopedEnv noProxy_{"no_proxy", "*"};
    ScopedEnv noProxyUpper_{"NO_PROXY", "*"};
    ScopedEnv tz_{"TZ", "UTC-3"};
    ScopedEnv locale_{"LC_ALL", "C"};
    ScopedCodePage codePage_{"windows-1252"};
    FeedHttpServer server_{SourcePath("tests/fixtures/feeds")};
};

TEST_F(FeedPrefetchTest, SideBySideWritesWhatOneAfterTheOtherWrites) {
    // Dated items only: an undated one gets the time of its check.
    const std::vector<std::string> paths = {
        "/cond/atom-content.xml", "/status/500",    "/feeds/jsonfeed1.json",
        "/feeds/garbage.xml",     "/busy/429/3600", "/cond/rss2-namespaces.xml",
    };
    TempDir sequential, together;
    FakeTaskHost hostOne, hostAll;
    std::vector<std::string> callsOne, callsAll;
    for (int round = 0; round < 2; ++round) {
        TWorkerContext one = Context(paths, sequential.path(), hostOne);
        one.Checks.PrefetchRSS = nullptr;
        callsOne = Run(std::move(one));
        callsAll = Run(Context(paths, together.path(), hostAll));
    }
    EXPECT_EQ(callsAll, callsOne);
    EXPECT_NE(std::find(callsAll.begin(), callsAll.end(), "new 6 kinds 2"), callsAll.end());
    const auto filesOne = FilesOf(sequential.path());
    const auto filesAll = FilesOf(together.path());
    ASSERT_EQ(filesAll.size(), filesOne.size());
    for (const auto& [name, bytes] : filesOne) {
        const auto it = filesAll.find(name);
        ASSERT_NE(it, filesAll.end()) << name;
        // The back-off moment is the time of the answer: a second apart at most.
        if (name == "FeedState5.dat")
            continue;
        EXPECT_EQ(it->second, bytes) << name;
    }
    EXPECT_TRUE(filesAll.count("Incoming/6.msg"));
}

// The log tells how long each feed took, its download ahead included.
TEST_F(FeedPrefetchTest, LoggedDurationIncludesTheDownloadAhead) {
    TempDir dir;
    FakeTaskHost host;
    TWorkerContext ctx = Context({"/feeds/rss2.xml", "/feeds/rdf.xml"}, dir.path(), host);
    // The downloads are made to look a minute long, so the figure shows
    // without waiting on anything.
    ctx.Checks.PrefetchRSS = [](TWorkerContext& c, const std::vector<int32_t>& positions) {
        PrefetchFeeds(c, positions);
        c.FeedDownloadTimes[1] += std::chrono::minutes(1);
    };
    Run(std::move(ctx));
    const std::string log = ReadFileBytes(dir.path() / "ostrel.log");
    std::smatch first, second;
    ASSERT_TRUE(std::regex_search(log, first, std::regex(R"(Feed 1.*, ([0-9]+)\.[0-9] s)"))) << log;
    ASSERT_TRUE(std::regex_search(log, second, std::regex(R"(Feed 2.*, ([0-9]+)\.[0-9] s)")))
        << log;
    EXPECT_LT(std::stoi(first[1]), 60) << log;
    EXPECT_GE(std::stoi(second[1]), 60) << log;
}

// The downloads ahead are the checks' own: validators go with them, and a
// feed whose server asked to be left alone is not asked.
TEST_F(FeedPrefetchTest, DownloadsAheadAreAsPoliteAsTheChecks) {
    TempDir dir;
    FakeTaskHost host;
    const std::vector<std::string> paths = {"/cond/rdf.xml", "/etag/rss2-namespaces.xml",
                                            "/feeds/rss2.xml"};
    TWorkerContext ctx = Context(paths, dir.path(), host);
    TFeedState waiting;
    waiting.Url = ctx.Accounts[2].URL;
    waiting.RetryAfter = static_cast<int64_t>(std::time(nullptr)) + 600;
    WriteFeedState(FeedStateFileName(ctx.UserDataDir, 3), waiting);

    TWorkerContext first = ctx;
    PrefetchFeeds(first, {0, 1, 2});
    EXPECT_EQ(first.FeedReplies.size(), 2u);
    EXPECT_FALSE(first.FeedReplies.count(2));
    Run(ctx);
    TWorkerContext second = ctx;
    PrefetchFeeds(second, {0, 1, 2});
    ASSERT_EQ(second.FeedReplies.size(), 2u);
    EXPECT_TRUE(second.FeedReplies[0].NotModified());
    EXPECT_TRUE(second.FeedReplies[1].NotModified());
}

} // namespace
