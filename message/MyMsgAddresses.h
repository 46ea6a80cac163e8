#pragma once
// An address list (From, To, Cc, Bcc, Reply-To) in the order found.

#include "message/MyMsgAddress.h"

#include <string>
#include <vector>

class TMyMsgAddresses {
public:
    int Count() const { return static_cast<int>(Entries.size()); }
    // A copy of entry i; three empty texts for an index out of range.
    TMyMsgAddress Items(int i) const;
    // Every Display joined with ", ".
    std::u16string DisplayText() const;
    // Appends one entry unless both texts are empty.
    void Add(const std::u16string& name, const std::u16string& address);
    // Parses an address list and appends its entries. The list is cut at every
    // comma, quotes or not, as the messages Ostrel reads have always been cut;
    // a piece that yields neither a name nor an address is dropped. Linear in
    // the length of the text.
    void AddList(const std::u16string& text);
    void Clear() { Entries.clear(); }

    std::vector<TMyMsgAddress> Entries;
};
