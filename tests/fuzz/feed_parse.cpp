// Feed documents as they come off the network: the XML reader, the reading
// of channel and items (RSS and Atom), the message built from each item and its date.
#include "core/CodePage.h"
#include "message/IsoDate.h"
#include "net/AtomFeed.h"
#include "net/FeedDocument.h"
#include "net/FeedMessage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TXmlDocument doc;
    if (!doc.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const TXmlElement root = doc.Root();
    const TFeedCaptions captions{u"Read online", u"Comments"};
    TXmlElement parent;
    switch (FeedKind(root)) {
    case TFeedKind::Rss:
        parent = LastChannel(root);
        break;
    case TFeedKind::Rdf:
        parent = root;
        break;
    case TFeedKind::Atom: {
        const std::u16string feedTitle = AtomFeedTitle(root);
        (void)HasAtomEntries(root);
        for (const TRSSItem& entry : ReadAtomEntriesLastFirst(root)) {
            (void)BuildFeedMessage(entry, entry.Author.empty() ? feedTitle : entry.Author,
                                   doc.Encoding(), captions);
            (void)ParseIsoDate(WideToUtf8(entry.PubDate));
        }
        // An Atom root goes through the RSS reading too: any shape must do.
        parent = root;
        break;
    }
    case TFeedKind::Unknown:
        // Still walk it: the reader must cope with any shape.
        parent = root;
        break;
    }
    if (parent.IsNull() || !HasItemChildren(parent))
        return 0;
    const std::u16string title = ChannelTitle(root);
    for (const TRSSItem& item : ReadItemsLastFirst(parent)) {
        const std::u16string& author = item.Author.empty() ? title : item.Author;
        (void)BuildFeedMessage(item, author, doc.Encoding(), captions);
        (void)ParseIsoDate(WideToUtf8(item.PubDate));
    }
    return 0;
}
