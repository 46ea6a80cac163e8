#pragma once
// The check of one feed: download its document, read its items, and record
// each item not seen before as a record of the incoming store with a small
// HTML message file, so that feed items are listed and shown like mail.

#include "net/FeedMessage.h"
#include "net/HttpClient.h"
#include "net/JsonFeed.h"
#include "net/XmlDocument.h"
#include "online/WorkerContext.h"

#include <cstdint>
#include <string>
#include <vector>

// The address fetched for a feed's URL: as it is when it begins with
// "http://" or "https://" in any letter case, otherwise with "http://" in front.
std::string FeedAddress(const std::u16string& url);

// The HTTP settings of a feed download: the task's time limits and CA file;
// the whole download may take five reply time limits at most; compressed
// answers are welcome.
THttpOptions FeedHttpOptions(const TConnectionSettings& connection);

// The link captions of the feed messages ("RSS"/"OnLineVer", "RSS"/"Comments").
TFeedCaptions FeedCaptions();

// Worker thread. What one feed check works with.
struct TRSSCheck {
    TWorkerContext& Context;
    int32_t Position;
    // The charset the document declares ("iso-8859-1" when none).
    std::string FeedCharset;
    TFeedCaptions Captions;
    // Set once items were read from the document (whether new or not).
    bool ItemsRead = false;
};

// What the download of a feed asks for, decided from its state file.
struct TFeedRequest {
    // The server asked not to be asked before a moment still to come.
    bool Skip = false;
    std::string Address;
    // The validators of the last full answer (with OnlyNew on).
    THttpConditions Conditions;
};

// Worker thread (or a download thread of PrefetchFeeds: it only reads).
TFeedRequest PrepareFeedRequest(const TWorkerContext& context, int32_t position);

// Worker thread. The rest of the check once the reply is there: the state
// file updated, the note of a failed download, the document read and its new
// items recorded.
int32_t RecordFeedReply(TWorkerContext& context, int32_t position, const THttpResult& reply);

// Worker thread. Checks the feed at `position` of the context's account
// copy; returns the number of items recorded. Politely: the validators of
// the last full answer go with the request (with OnlyNew on), and a 304
// answer is a check that found nothing; a 429 or 503 answer with
// Retry-After keeps the feed unasked, without a note, until then (one day at
// most). Both are kept in the account's feed state file. A reply the task
// downloaded beforehand (context.FeedReplies) is used instead of a download. A failed download is
// note 3, a document that is no readable feed (RSS 2.0, RSS 1.0, Atom or JSON Feed) note 4 (kind 2
// both). Local file failures throw.
int32_t CheckRSS(TWorkerContext& context, int32_t position);

// Worker thread. RSS 2.0: the items of the root's last "channel"; note 4
// when there is none.
int32_t FindChannel(const TXmlElement& root, TRSSCheck& check);

// Worker thread. Records the new items among the "item" children of
// `parent` (the channel, or the root of RSS 1.0); the channel title of
// `root` names items without an author.
int32_t ReadFeed(const TXmlElement& parent, const TXmlElement& root, TRSSCheck& check);

// Worker thread. Atom: records the new items among the entries of the root
// "feed"; the feed's title names entries without an author.
int32_t ReadAtomFeed(const TXmlElement& root, TRSSCheck& check);

// Worker thread. JSON Feed: records the new items of the feed read from the
// document; note 4 when it has none.
int32_t ReadJsonFeedItems(const TJsonFeed& feed, TRSSCheck& check);

// Worker thread. What every format comes to: the items read (last first),
// the title that names items without an author. Loads (or with OnlyNew off,
// deletes) the seen list, then records the items not in it, oldest first,
// and appends their identities to the UID file. Note 4 when no item was
// read.
int32_t RecordNewItems(std::vector<TRSSItem> itemsLastFirst, const std::u16string& channelTitle,
                       TRSSCheck& check);
