#pragma once
// Reading Atom 1.0 feeds (RFC 4287): each entry becomes the TRSSItem an RSS
// item would give, so that its record, message file and identity are made
// the same way.

#include "net/RSSItem.h"
#include "net/XmlDocument.h"

#include <string>
#include <vector>

inline constexpr const char* kAtomNamespace = "http://www.w3.org/2005/Atom";

// Whether the root is an Atom "feed" (its name in the Atom namespace).
bool IsAtomFeed(const TXmlElement& root);

// The feed's "title", as plain text; empty when none.
std::u16string AtomFeedTitle(const TXmlElement& feed);

// Whether the feed has any "entry".
bool HasAtomEntries(const TXmlElement& feed);

// Clears the item and fills it from the entry: Title from "title" (plain
// text), Link from the first "link" whose rel is "alternate" (or absent),
// else the first "link"; Comments from the first "link" whose rel is
// "replies" and type text/html, else the first whose rel is "replies"; a
// relative href of either read against the xml:base in force (over the
// document's address), one with a scheme kept as written; Description from
// "summary", else "content", as HTML (text escaped, html as it is, xhtml
// written out); PubDate from "published", else "updated"; Author from the
// first "author"'s "name", or when the entry has no "author", from its
// "source"'s author or else `feedAuthor` (an entry takes those authors as its
// own). Then sets Checksum. True when the entry had any of those elements (an inherited
// author does not count).
bool ParseAtomEntry(const TXmlElement& entry, const std::u16string& feedAuthor, TRSSItem& item);
bool ParseAtomEntry(const TXmlElement& entry, TRSSItem& item);

// Every "entry" of the feed that ParseAtomEntry reads, with the feed's own
// "author" as the authors of entries without one, from the last to the first
// (the reverse of the document's order).
std::vector<TRSSItem> ReadAtomEntriesLastFirst(const TXmlElement& feed);
