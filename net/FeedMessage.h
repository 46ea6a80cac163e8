#pragma once
// The small MIME message a feed item is stored as: a header naming the
// item's author, title, charset and date, and an HTML body made of the item's
// description and links to the item and its comments. The bytes are in the
// feed's own charset, so the message viewer reads them as the feed meant.

#include "net/RSSItem.h"

#include <string>

struct TFeedCaptions {
    // Texts of the links to the whole item and to its comments.
    std::u16string OnLineVer;
    std::u16string Comments;
};

// The charset the message file is written in for a feed charset: the feed's
// own, except where its bytes could not form lines of 8-bit text (UTF-16,
// UTF-32, UCS-2/4) or iconv does not know it; then "utf-8".
std::string FeedFileCharset(const std::string& feedCharset);

// The message file's bytes, every line ended by CR LF. `author` is the item's
// author or, when it has none, the channel's title.
std::string BuildFeedMessage(const TRSSItem& item, const std::u16string& author,
                             const std::string& feedCharset, const TFeedCaptions& captions);
