#pragma once
// What the message list shows, without any widget: the entries read from the
// incoming store (Messages, in the order they were read) and the rows built
// from them, grouped by account, each carrying its tag. Main thread only.

#include "core/Account.h"
#include "online/MailMsg.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// An account header row's tag is this plus the account's position in the
// table; a message row's tag is the index of its entry in Messages. Tags are
// compared as unsigned 32-bit numbers, so every tag from here up is a header.
constexpr uint32_t AccountRowBase = 2147483647u;

inline bool IsMessageRow(uint32_t tag) {
    return tag < AccountRowBase;
}

class TMsgListRows {
public:
    // Appends the records 1 to "LastID" of the index file whose numbers are not
    // in Messages yet, in ascending order, skipping numbers without a section.
    // A record without "Acnt" gets `defAcnt`. Every new entry is NotDownloaded.
    // A missing file adds nothing. Returns the number of entries appended.
    int ReadStore(const std::u16string& headersFile, int32_t defAcnt);

    // Rebuilds the rows: for each account number k from 1 to the highest
    // AcntNo of `accounts`, a header row and then the entries of account k,
    // newest first. Entries of account 0, negative numbers or numbers above
    // that get no row.
    void BuildRows(const TAcnts& accounts);

    // Empties Messages and the rows.
    void Clear();

    // Clears NotDownloaded of the first entry numbered `number`; false when
    // there is none.
    bool MarkDownloaded(int32_t number);

    const TMailMsgs& Messages() const { return messages_; }
    const std::vector<uint32_t>& Rows() const { return rows_; }
    // The entry a row's tag names: nullptr for a header row or a tag past the
    // entries.
    const TMailMsg* EntryOf(uint32_t tag) const;

private:
    TMailMsgs messages_;
    std::unordered_set<int32_t> numbers_;
    std::vector<uint32_t> rows_;
};

// The account's line in its header row: the name, and for a mail account
// " <" + address + ">".
std::u16string AccountRowText(const TAcnt& acnt);

// Index of the entry's picture: 2 feed item, 0 not fetched yet, 1 fetched.
int MessageImageIndex(const TMailMsg& entry);

// Background of the row at `position` (header rows counted) as 0xRRGGBB:
// white at even positions, 232,240,255 at odd ones.
uint32_t RowBackground(int position);
