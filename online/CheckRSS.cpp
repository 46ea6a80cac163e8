#include "online/CheckRSS.h"

#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "core/TextUtils.h"
#include "message/IsoDate.h"
#include "message/MessageDate.h"
#include "net/AtomFeed.h"
#include "net/FeedDocument.h"
#include "net/RetryAfter.h"
#include "online/DateText.h"
#include "online/FeedState.h"
#include "online/RecordBatch.h"
#include "online/TaskHost.h"
#include "online/UidFile.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <unordered_set>

namespace {

constexpr size_t kPreviewLength = 150;

bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// An Internet date as the feed format asks, else an ISO 8601 date as many
// generators write, else the time of the check: never the empty date.
TDateTime ItemDate(const std::u16string& pubDate, TDateTime checkTime) {
    if (pubDate.empty())
        return checkTime;
    const std::string text = WideToUtf8(pubDate);
    TDateTime date = ParseMessageDate(text);
    if (date == 0)
        date = ParseIsoDate(text);
    return date == 0 ? checkTime : date;
}

std::u16string Preview(const std::u16string& description) {
    size_t n = std::min(description.size(), kPreviewLength);
    // Half a surrogate pair would show as a broken character.
    if (n > 0 && n < description.size() && description[n - 1] >= 0xD800 &&
        description[n - 1] <= 0xDBFF)
        --n;
    return description.substr(0, n);
}

std::vector<std::u16string> SeenList(const TAcnt& account, const std::u16string& uidFileName) {
    std::vector<std::u16string> seen;
    const std::filesystem::path path(WideToUtf8(uidFileName));
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (account.OnlyNew)
            seen = ReadUidFile(uidFileName);
        else
            std::filesystem::remove(path, ec);
    }
    return seen;
}

// Note 4: what was fetched is no feed; detail says what it was instead.
void NotAFeed(TWorkerContext& context, int32_t position, const std::string& detail) {
    ReportFailure(context, position, TFailedWork::Feed,
                  TFailure{TFailureKind::NotAFeed, {}, 0, detail});
}

} // namespace

std::string FeedAddress(const std::u16string& url) {
    if (StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://"))
        return WideToUtf8(url);
    return "http://" + WideToUtf8(url);
}

THttpOptions FeedHttpOptions(const TConnectionSettings& connection) {
    THttpOptions options;
    options.connectTimeout = connection.connectTimeout;
    options.replyTimeout = connection.replyTimeout;
    // The whole download: five reply limits, and never past the deadline of
    // one account's check.
    options.totalTimeout =
        std::min<std::chrono::milliseconds>(connection.replyTimeout * 5, connection.checkDeadline);
    options.caFile = connection.caFile;
    options.acceptCompressed = true;
    return options;
}

TFeedCaptions FeedCaptions() {
    return {Lang(u"RSS", u"OnLineVer"), Lang(u"RSS", u"Comments")};
}

namespace {

// Reads the downloaded document as whichever kind of feed it is and records
// its new items. `url`: where it came from, after redirections. `read`: the
// document was a feed whose items were read.
int32_t RecordDocument(const std::string& body, const std::string& url, TWorkerContext& context,
                       int32_t position, bool& read) {
    // JSON Feed is UTF-8 by definition.
    if (LooksLikeJson(body)) {
        TJsonFeed feed;
        if (!ReadJsonFeed(body, feed)) {
            NotAFeed(context, position, "JSON that is no JSON Feed");
            return 0;
        }
        TRSSCheck check{context, position, "utf-8", FeedCaptions()};
        const int32_t count = ReadJsonFeedItems(feed, check);
        read = check.ItemsRead;
        return count;
    }

    // A document the reader refuses even in recovery is no feed either.
    TXmlDocument document;
    // Atom's relative links are read against where the document came from.
    if (!document.LoadFromBytes(body, url)) {
        NotAFeed(context, position, "not XML");
        return 0;
    }
    TRSSCheck check{context, position, document.Encoding(), FeedCaptions()};
    const TXmlElement root = document.Root();
    int32_t count = 0;
    switch (FeedKind(root)) {
    case TFeedKind::Rss:
        count = FindChannel(root, check);
        break;
    case TFeedKind::Rdf:
        count = ReadFeed(root, root, check);
        break;
    case TFeedKind::Atom:
        count = ReadAtomFeed(root, check);
        break;
    case TFeedKind::Unknown:
        NotAFeed(context, position, "XML that is no RSS, RDF or Atom document");
        break;
    }
    read = check.ItemsRead;
    return count;
}

} // namespace

namespace {

// A wait the server asked for that still runs. A moment further off than the
// longest wait allowed comes from a clock put back, and no longer counts.
bool StillWaiting(const TFeedState& state, int64_t now) {
    return state.RetryAfter > now && state.RetryAfter <= now + kMaxRetryAfterSeconds;
}

} // namespace

TFeedRequest PrepareFeedRequest(const TWorkerContext& context, int32_t position) {
    const TAcnt& account = context.Accounts[static_cast<size_t>(position)];
    const TFeedState state =
        ReadFeedState(FeedStateFileName(context.UserDataDir, account.AcntNo), account.URL);
    TFeedRequest request;
    request.Skip = StillWaiting(state, static_cast<int64_t>(std::time(nullptr)));
    request.Address = FeedAddress(account.URL);
    // With OnlyNew off every item is recorded at every check, so the whole
    // document is always wanted.
    if (account.OnlyNew) {
        request.Conditions.etag = state.ETag;
        request.Conditions.lastModified = state.LastModified;
    }
    return request;
}

int32_t CheckRSS(TWorkerContext& context, int32_t position) {
    // The server asked not to be asked before then: no request, no note.
    const TFeedRequest request = PrepareFeedRequest(context, position);
    if (request.Skip)
        return 0;
    // Downloaded already, beside the other feeds of the task.
    if (const auto it = context.FeedReplies.find(position); it != context.FeedReplies.end()) {
        const THttpResult reply = std::move(it->second);
        context.FeedReplies.erase(it);
        return RecordFeedReply(context, position, reply);
    }
    THttpClient client(FeedHttpOptions(context.Connection));
    return RecordFeedReply(context, position, client.Get(request.Address, request.Conditions));
}

int32_t RecordFeedReply(TWorkerContext& context, int32_t position, const THttpResult& reply) {
    const TAcnt& account = context.Accounts[static_cast<size_t>(position)];
    const std::u16string stateFile = FeedStateFileName(context.UserDataDir, account.AcntNo);
    TFeedState state = ReadFeedState(stateFile, account.URL);
    const TFeedState before = state;
    const auto keep = [&] {
        if (state != before)
            WriteFeedState(stateFile, state);
    };
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    state.RetryAfter = 0;

    if (reply.NotModified()) {
        keep();
        return 0;
    }
    if (!reply.Ok()) {
        if (reply.error == THttpErrorKind::Status && (reply.status == 429 || reply.status == 503)) {
            if (const auto until = RetryAfterUntil(reply.retryAfter, now))
                state.RetryAfter = *until;
        }
        keep();
        ReportFailure(context, position, TFailedWork::Feed, reply.failure);
        return 0;
    }

    bool read = false;
    const int32_t count = RecordDocument(reply.body, reply.finalUrl, context, position, read);
    // Validators only of an answer whose items were recorded: a document
    // that was no feed is fetched whole again, and noted again.
    const bool validators = read && account.OnlyNew;
    state.ETag = validators ? reply.etag : std::string();
    state.LastModified = validators ? reply.lastModified : std::string();
    keep();
    return count;
}

int32_t FindChannel(const TXmlElement& root, TRSSCheck& check) {
    const TXmlElement channel = LastChannel(root);
    if (channel.IsNull()) {
        NotAFeed(check.Context, check.Position, "an RSS document without a channel");
        return 0;
    }
    return ReadFeed(channel, root, check);
}

int32_t ReadFeed(const TXmlElement& parent, const TXmlElement& root, TRSSCheck& check) {
    // 1-2. Items there at all; the channel title.
    if (!HasItemChildren(parent)) {
        NotAFeed(check.Context, check.Position, "a feed without items");
        return 0;
    }
    return RecordNewItems(ReadItemsLastFirst(parent), ChannelTitle(root), check);
}

int32_t ReadAtomFeed(const TXmlElement& root, TRSSCheck& check) {
    if (!HasAtomEntries(root)) {
        NotAFeed(check.Context, check.Position, "an Atom feed without entries");
        return 0;
    }
    return RecordNewItems(ReadAtomEntriesLastFirst(root), AtomFeedTitle(root), check);
}

int32_t ReadJsonFeedItems(const TJsonFeed& feed, TRSSCheck& check) {
    if (!feed.HasItems) {
        NotAFeed(check.Context, check.Position, "a JSON Feed without items");
        return 0;
    }
    return RecordNewItems(feed.ItemsLastFirst, feed.Title, check);
}

int32_t RecordNewItems(std::vector<TRSSItem> items, const std::u16string& channelTitle,
                       TRSSCheck& check) {
    TWorkerContext& context = check.Context;
    const TAcnt& account = context.Accounts[static_cast<size_t>(check.Position)];

    // 3. The seen list; with OnlyNew off the file starts afresh.
    const std::u16string uidFileName = UidFileName(context.UserDataDir, account.AcntNo);
    const std::vector<std::u16string> seenList = SeenList(account, uidFileName);
    const std::unordered_set<std::u16string> seen(seenList.begin(), seenList.end());

    // 4-5. The items, last to first; those not seen are new.
    if (items.empty()) {
        NotAFeed(context, check.Position, "no item holds a title, link or description");
        return 0;
    }
    check.ItemsRead = true;
    std::vector<TRSSItem> newItems;
    for (TRSSItem& item : items) {
        if (!seen.contains(item.Checksum))
            newItems.push_back(std::move(item));
    }
    if (newItems.empty())
        return 0;

    // 6-7. A record and a message file per new item, oldest first, stored
    // in batches as a mail check stores its records; each batch's
    // identities follow its records.
    const TDateTime checkTime = Now();
    TUidFile uidFile;
    TRecordBatch batch(context.UserDataDir, uidFileName, uidFile);
    for (const TRSSItem& item : newItems) {
        const std::u16string& author = item.Author.empty() ? channelTitle : item.Author;
        std::string message = BuildFeedMessage(item, author, check.FeedCharset, check.Captions);
        TMailMsg record;
        record.From = author;
        record.Subj = item.Title;
        record.Date = DateTimeToText(ItemDate(item.PubDate, checkTime));
        record.Size = SizeToText(
            static_cast<int32_t>(std::min<size_t>(message.size(), static_cast<size_t>(INT32_MAX))));
        record.Attach = false;
        record.Acnt = account.AcntNo;
        record.UID = item.Checksum;
        record.BodyPreview = Preview(item.Description);
        record.isRSS = true;
        batch.Add(std::move(record), item.Checksum, std::move(message));
    }
    batch.Flush();
    uidFile.Close();
    return static_cast<int32_t>(newItems.size());
}
