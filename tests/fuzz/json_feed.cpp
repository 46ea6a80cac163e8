// JSON Feed documents as they come off the network: the JSON reader, the
// items made from them, the message built from each item and its date.
#include "core/CodePage.h"
#include "message/IsoDate.h"
#include "net/FeedMessage.h"
#include "net/JsonFeed.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TJsonFeed feed;
    if (!ReadJsonFeed(std::string_view(reinterpret_cast<const char*>(data), size), feed))
        return 0;
    const TFeedCaptions captions{u"Read online", u"Comments"};
    for (const TRSSItem& item : feed.ItemsLastFirst) {
        (void)BuildFeedMessage(item, item.Author.empty() ? feed.Title : item.Author, "utf-8",
                               captions);
        (void)ParseIsoDate(WideToUtf8(item.PubDate));
    }
    return 0;
}
