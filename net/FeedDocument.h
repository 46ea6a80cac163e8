#pragma once
// Where a feed document keeps what the feed check reads: RSS 2.0 holds its
// items in the last "channel" of the "rss" root, RSS 1.0 ("rdf:RDF") holds
// them beside its channel, directly under the root; Atom ("feed" in the Atom
// namespace) holds its entries directly under the root.

#include "net/RSSItem.h"
#include "net/XmlDocument.h"

#include <string>
#include <vector>

enum class TFeedKind { Unknown, Rss, Rdf, Atom };

// By the root element's name in lower case, "rss" or "rdf", or by the root
// being an Atom "feed".
TFeedKind FeedKind(const TXmlElement& root);

// The last child of the root named "channel" (any case); null when none.
TXmlElement LastChannel(const TXmlElement& root);

// The text of the last "title" of the last "channel" of the root; empty when none.
std::u16string ChannelTitle(const TXmlElement& root);

// Whether any child of the parent is named "item" (any case).
bool HasItemChildren(const TXmlElement& parent);

// Every "item" child of the parent that ParseItem reads, from the last to
// the first (the reverse of the document's order).
std::vector<TRSSItem> ReadItemsLastFirst(const TXmlElement& parent);
