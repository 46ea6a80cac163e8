#pragma once
// One item of a feed as read from its document: the six texts that make up
// its identity, decoded to wide text, and that identity.

#include <string>

struct TRSSItem {
    std::u16string Title;
    std::u16string Link;
    std::u16string Description;
    std::u16string Comments;
    std::u16string Author;
    std::u16string PubDate;
    // ItemChecksum of the six texts, in decimal.
    std::u16string Checksum;

    bool operator==(const TRSSItem&) const = default;
};
