#pragma once
// Finding the feed behind an address a user typed: the address is fetched
// as a feed check fetches it (the "http://" rule, the same HTTP client, time
// limits, cap, TLS settings and refusal of redirections into the user's own
// network); a feed answers for itself, a web page is searched for the feeds
// it names. Plain code, run off the user-interface thread by the feed
// windows and by tests.

#include "core/Failure.h"
#include "net/ConnectionSettings.h"
#include "net/HtmlFeedLinks.h"
#include "net/HttpClient.h"

#include <string>
#include <string_view>
#include <vector>

enum class TDiscoveryOutcome {
    // The address answers with a feed: it can be kept as typed.
    Feed,
    // A web page that names feeds: Links holds them.
    Links,
    // A web page that names no feed.
    NoLinks,
    // Neither a feed nor a web page.
    NoFeed,
    // The download failed: Failure says why.
    Failed,
    Cancelled,
};

struct TDiscoveryResult {
    TDiscoveryOutcome Outcome = TDiscoveryOutcome::Failed;
    // The address fetched: the typed one, with "http://" in front when it
    // names no scheme.
    std::string Address;
    std::vector<TFeedLink> Links;
    // Failed: the reason of the download; otherwise none.
    TFailure Failure;
};

// Any thread. Whether the bytes are a document the feed check reads: RSS 2.0,
// RSS 1.0, Atom or JSON Feed, judged by the document and not by its type.
bool IsFeedDocument(std::string_view body);

// Any thread. What the answer to `reply` (a download of `address`) offers.
TDiscoveryResult ReadDiscoveryReply(const std::string& address, const THttpResult& reply);

class TFeedDiscovery {
public:
    explicit TFeedDiscovery(const TConnectionSettings& connection);

    // Any thread but the user interface's: blocks for the download. `typed`
    // is the address as the user wrote it.
    TDiscoveryResult Discover(const std::u16string& typed);
    // Any thread. Ends a running Discover (or the next one) with Cancelled.
    void Cancel() { client_.Cancel(); }

private:
    THttpClient client_;
};
