/*
 * Tells the feed formats apart by their root and finds their channel, title and items. Names are
 * compared in lower case through LowerName, and Atom is recognised by its namespace through
 * IsAtomFeed.
 */
#include "net/FeedDocument.h"

#include "net/AtomFeed.h"
#include "net/FeedItems.h"

TFeedKind FeedKind(const TXmlElement& root) {
    const std::string name = LowerName(root);
    if (name == "rss")
        return TFeedKind::Rss;
    if (name == "rdf")
        return TFeedKind::Rdf;
    if (IsAtomFeed(root))
        return TFeedKind::Atom;
    return TFeedKind::Unknown;
}

TXmlElement LastChannel(const TXmlElement& root) {
    TXmlElement channel;
    for (const TXmlElement& child : root.Children()) {
        // Each match overwrites the one before, so the result is the last channel.
        if (child.IsNamed() && LowerName(child) == "channel")
            channel = child;
    }
    return channel;
}

std::u16string ChannelTitle(const TXmlElement& root) {
    std::u16string title;
    // Every title of every channel overwrites the one before, so a later channel without a title
    // leaves an earlier channel's title in place.
    for (const TXmlElement& channel : root.Children()) {
        if (!channel.IsNamed() || LowerName(channel) != "channel")
            continue;
        for (const TXmlElement& child : channel.Children()) {
            if (child.IsNamed() && LowerName(child) == "title")
                title = ElementText(child);
        }
    }
    return title;
}

bool HasItemChildren(const TXmlElement& parent) {
    for (const TXmlElement& child : parent.Children()) {
        if (child.IsNamed() && LowerName(child) == "item")
            return true;
    }
    return false;
}

std::vector<TRSSItem> ReadItemsLastFirst(const TXmlElement& parent) {
    const std::vector<TXmlElement> children = parent.Children();
    std::vector<TRSSItem> items;
    // Walking backwards gives the last item first. Items ParseItem rejects are dropped.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!it->IsNamed() || LowerName(*it) != "item")
            continue;
        TRSSItem item;
        if (ParseItem(*it, item))
            items.push_back(std::move(item));
    }
    return items;
}
