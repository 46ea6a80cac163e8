// Web pages as they come off the network, searched for the feeds they name.
#include "net/HtmlFeedLinks.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    for (const TFeedLink& link : FindFeedLinks(page, "http://example.org/dir/page.html"))
        (void)ResolveHttpUrl(link.Url, "x");
    return 0;
}
