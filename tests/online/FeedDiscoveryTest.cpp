// Finding the feed behind a typed address, against the test HTTP server:
// a feed answers for itself, a web page gives the feeds it names (relative
// addresses read against where the page finally came from), anything else
// or a failed download says so.
#include "online/FeedDiscovery.h"

#include "core/CodePage.h"
#include "support/FeedHttpServer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

std::filesystem::path Feeds() {
    return SourcePath("tests/fixtures/feeds");
}

// Keeps the order Discover gave, so the comparisons below check the order of links too.
std::vector<std::string> Urls(const TDiscoveryResult& r) {
    std::vector<std::string> urls;
    for (const TFeedLink& l : r.Links)
        urls.push_back(l.Url);
    return urls;
}

class FeedDiscoveryTest : public ::testing::Test {
protected:
    // A new discovery for every call; the typed text is converted to UTF-16, the form Discover
    // takes.
    TDiscoveryResult Discover(const std::string& typed) {
        TFeedDiscovery discovery(MakeConnectionSettings(5, 5, ""));
        return discovery.Discover(Utf8ToWide(typed));
    }

    // Both spellings are set, so a proxy named in the environment can't sit between the test and
    // the loopback server.
    ScopedEnv noProxy_{"no_proxy", "*"};
    ScopedEnv noProxyUpper_{"NO_PROXY", "*"};
    FeedHttpServer server_{Feeds()};
};

TEST_F(FeedDiscoveryTest, AnswersTellWhatTheAddressOffers) {
    struct Case {
        const char* path;
        TDiscoveryOutcome outcome;
        std::vector<std::string> links; // paths on the server, or whole addresses
    };
    // Each case names a path on the test server, the outcome expected, and the links in the order
    // expected.
    const Case cases[] = {
        {"/feeds/rss2.xml", TDiscoveryOutcome::Feed, {}},
        {"/feeds/rdf.xml", TDiscoveryOutcome::Feed, {}},
        {"/feeds/atom.xml", TDiscoveryOutcome::Feed, {}},
        {"/feeds/jsonfeed11.json", TDiscoveryOutcome::Feed, {}},
        {"/gzip/rss2.xml", TDiscoveryOutcome::Feed, {}},
        {"/feeds/page-one.html", TDiscoveryOutcome::Links, {"/feeds/rss2.xml"}},
        {"/feeds/page-several.html",
         TDiscoveryOutcome::Links,
         {"/feeds/atom.xml", "/feeds/rss2.xml", "/feeds/jsonfeed11.json", "/feeds/jsonfeed1.json"}},
        // Read against /feeds/page-relative.html, where the redirection led,
        // not against /redirect/1/.
        {"/redirect/1/page-relative.html",
         TDiscoveryOutcome::Links,
         {"/feeds/atom.xml", "/feeds/rss2.xml?full=1", "http://feeds.example.org/news.xml"}},
        {"/feeds/page-none.html", TDiscoveryOutcome::NoLinks, {}},
        {"/feeds/html.xml", TDiscoveryOutcome::NoLinks, {}},
        {"/feeds/page-text.txt", TDiscoveryOutcome::NoFeed, {}},
        {"/feeds/json-notfeed.json", TDiscoveryOutcome::NoFeed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TDiscoveryResult r = Discover(server_.Url(c.path));
        EXPECT_EQ(r.Outcome, c.outcome);
        // The address reported is the one asked for, even for the redirected page whose links are
        // read against another path.
        EXPECT_EQ(r.Address, server_.Url(c.path));
        std::vector<std::string> expected;
        for (const std::string& link : c.links)
            expected.push_back(link.front() == '/' ? server_.Url(link) : link);
        EXPECT_EQ(Urls(r), expected);
        // NoLinks and NoFeed are answers, not failures: only downloads that went wrong set
        // Failure.
        EXPECT_FALSE(r.Failure.Failed());
    }
}

TEST_F(FeedDiscoveryTest, AddressWithoutSchemeFetchedOverHttp) {
    const std::string bare = "127.0.0.1:" + std::to_string(server_.Port()) + "/feeds/page-one.html";
    const TDiscoveryResult r = Discover(bare);
    EXPECT_EQ(r.Address, "http://" + bare);
    EXPECT_EQ(r.Outcome, TDiscoveryOutcome::Links);
    ASSERT_EQ(r.Links.size(), 1u);
    EXPECT_EQ(r.Links[0].Title, "Example News (RSS)");
    EXPECT_EQ(r.Links[0].Type, "application/rss+xml");
}

TEST_F(FeedDiscoveryTest, FailedDownloadsCarryTheirReason) {
    struct Case {
        std::string address;
        TFailureKind kind;
        int64_t number;
    };
    // Number holds the HTTP status for an HttpStatus failure and 0 for every other kind here.
    const Case cases[] = {
        {server_.Url("/status/404"), TFailureKind::HttpStatus, 404},
        {server_.Url("/loop"), TFailureKind::TooManyRedirects, 0},
        {server_.Url("/to-file"), TFailureKind::BadAddress, 0},
        {"http://", TFailureKind::BadAddress, 0},
        {"not a link", TFailureKind::BadAddress, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const TDiscoveryResult r = Discover(c.address);
        EXPECT_EQ(r.Outcome, TDiscoveryOutcome::Failed);
        // The kind's name is printed on a mismatch, since the enum alone prints as a number.
        EXPECT_EQ(r.Failure.Kind, c.kind) << FailureKindName(r.Failure.Kind);
        EXPECT_EQ(r.Failure.Number, c.number);
        EXPECT_TRUE(r.Links.empty());
    }
}

// A page of megabytes is read up to the cap: its head's link is found.
TEST_F(FeedDiscoveryTest, HugePageGivesTheLinkOfItsHead) {
    TempDir dir;
    // The filler comes after the head, so the link is still found even though the page is read
    // only up to the cap.
    WriteFileBytes(dir / "huge.html",
                   "<html><head><link rel=alternate type=application/atom+xml href=a.xml>"
                   "</head><body>" +
                       std::string(6 * 1024 * 1024, 'x') + "</body></html>");
    // Serves the temporary directory, under the same /feeds path; the relative href "a.xml" is
    // read against /feeds/huge.html.
    FeedHttpServer pages(dir.path());
    const TDiscoveryResult r = Discover(pages.Url("/feeds/huge.html"));
    EXPECT_EQ(r.Outcome, TDiscoveryOutcome::Links);
    EXPECT_EQ(Urls(r), std::vector<std::string>{pages.Url("/feeds/a.xml")});
}

TEST_F(FeedDiscoveryTest, CancelEndsTheDownload) {
    TFeedDiscovery discovery(MakeConnectionSettings(5, 30, ""));
    // The download runs on another thread, so Cancel can be called from this one while it is still
    // going.
    auto running = std::async(std::launch::async, [&] {
        return discovery.Discover(Utf8ToWide(server_.Url("/slow/20")));
    });
    // Gives the download time to start before it is cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    discovery.Cancel();
    // The wait is bounded at 10 seconds; a ready result within it shows that Cancel ended the
    // download.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(running.get().Outcome, TDiscoveryOutcome::Cancelled);
}

// Checks the bytes of each fixture directly, with no server involved: noitems.xml counts as a feed
// though it has no items, while atom03.xml and html.xml do not.
TEST(FeedDocumentKindTest, OnlyFeedsCountAsFeeds) {
    struct Case {
        const char* file;
        bool feed;
    };
    const Case cases[] = {
        {"rss2.xml", true},       {"rss091.xml", true},         {"rdf.xml", true},
        {"atom.xml", true},       {"jsonfeed1.json", true},     {"jsonfeed11.json", true},
        {"noitems.xml", true},    {"atom03.xml", false},        {"html.xml", false},
        {"garbage.xml", false},   {"json-notfeed.json", false}, {"page-one.html", false},
        {"page-text.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(IsFeedDocument(ReadFileBytes(Feeds() / c.file)), c.feed);
    }
}

} // namespace
