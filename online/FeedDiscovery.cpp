#include "online/FeedDiscovery.h"

#include "net/FeedDocument.h"
#include "net/JsonFeed.h"
#include "net/XmlDocument.h"
#include "online/CheckRSS.h"

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A page served as HTML, or one without a telling type that opens with
// markup, is searched for links; anything else is no web page.
bool LooksLikeWebPage(const THttpResult& reply) {
    std::string type;
    for (char c : reply.contentType)
        type += Lower(c);
    if (type.find("html") != std::string::npos)
        return true;
    if (!type.empty() && type.find("xml") == std::string::npos &&
        type.find("text/plain") == std::string::npos &&
        type.find("octet-stream") == std::string::npos)
        return false;
    std::string_view body = reply.body;
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    const size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && body[first] == '<';
}

} // namespace

bool IsFeedDocument(std::string_view body) {
    if (LooksLikeJson(body)) {
        TJsonFeed feed;
        return ReadJsonFeed(body, feed);
    }
    TXmlDocument document;
    return document.LoadFromBytes(body) && FeedKind(document.Root()) != TFeedKind::Unknown;
}

TDiscoveryResult ReadDiscoveryReply(const std::string& address, const THttpResult& reply) {
    TDiscoveryResult result;
    result.Address = address;
    if (!reply.Ok()) {
        result.Outcome = reply.error == THttpErrorKind::Cancelled ? TDiscoveryOutcome::Cancelled
                                                                  : TDiscoveryOutcome::Failed;
        result.Failure = reply.failure;
        return result;
    }
    if (IsFeedDocument(reply.body)) {
        result.Outcome = TDiscoveryOutcome::Feed;
        return result;
    }
    if (!LooksLikeWebPage(reply)) {
        result.Outcome = TDiscoveryOutcome::NoFeed;
        return result;
    }
    const std::string& pageUrl = reply.finalUrl.empty() ? address : reply.finalUrl;
    result.Links = FindFeedLinks(reply.body, pageUrl);
    result.Outcome = result.Links.empty() ? TDiscoveryOutcome::NoLinks : TDiscoveryOutcome::Links;
    return result;
}

TFeedDiscovery::TFeedDiscovery(const TConnectionSettings& connection)
    : client_(FeedHttpOptions(connection)) {}

TDiscoveryResult TFeedDiscovery::Discover(const std::u16string& typed) {
    const std::string address = FeedAddress(typed);
    return ReadDiscoveryReply(address, client_.Get(address));
}
