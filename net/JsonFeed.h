#pragma once
// Reading JSON Feed 1.0 and 1.1 documents (https://jsonfeed.org): each item
// becomes the TRSSItem an RSS item would give, so that its record, message
// file and identity are made the same way. The document comes from anyone:
// its size is capped and nesting past a fixed depth is dropped while
// parsing, so no input can exhaust the stack or memory.

#include "net/RSSItem.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Larger documents are not read (the size a feed download may have).
inline constexpr std::size_t kMaxJsonFeedBytes = 20 * 1024 * 1024;
// Arrays and objects nested deeper than this are dropped as they are read.
inline constexpr int kMaxJsonFeedDepth = 32;

struct TJsonFeed {
    // "title", plain text.
    std::u16string Title;
    // Whether "items" holds anything at all.
    bool HasItems = false;
    // Every item read, from the last to the first (the reverse of the
    // document's order).
    std::vector<TRSSItem> ItemsLastFirst;
};

// Whether the document starts (after white space and a UTF-8 byte-order
// mark) the way a JSON object does.
bool LooksLikeJson(std::string_view bytes);

// Reads a JSON Feed: an object whose "version" is
// "https://jsonfeed.org/version/1" or "https://jsonfeed.org/version/1.1".
// Each object of "items" gives Title from "title", Link from "url" else
// "external_url", PubDate
// from "date_published" else "date_modified", Description (HTML) from
// "content_html" else "content_text" else "summary" (those two escaped),
// Author from "authors"[0]."name" else "author"."name" (else the feed's own,
// found the same way: an item takes those authors as its own); values that
// are not strings count as absent. An item is read when it has any of them
// (an inherited author does not count). False
// (and `feed` empty) for anything that is no JSON Feed: not JSON, too large,
// another version. Bytes that are not UTF-8 are read as U+FFFD.
bool ReadJsonFeed(std::string_view bytes, TJsonFeed& feed);
