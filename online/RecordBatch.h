#pragma once
// New records of a check held back so that they reach the store together:
// all their sections in one write of Headers.dat, and only after that their
// identifiers in one write of the UID file. A crash before the store write
// loses nothing that was marked seen (the messages are new again at the next
// check); no identifier is ever written without its record. A record that
// comes with its message file (a feed item) has the file written before the
// record reaches the index, so a reader of the store never finds the record
// without it.

#include "online/MailMsg.h"
#include "online/UidFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class TRecordBatch {
public:
    // Stores on its own once `limit` records are held. `uidFile` is opened
    // (created) from `uidFileName` by the first store that has lines for it.
    TRecordBatch(std::u16string userDataDir, std::u16string uidFileName, TUidFile& uidFile,
                 std::size_t limit = 1000);

    // Worker thread. `uidLine` empty: the record gets no line in the UID file.
    // May store the held records (and throw as Flush does).
    void Add(TMailMsg record, std::u16string uidLine);
    // Worker thread. The same, with the bytes of the record's message file.
    void Add(TMailMsg record, std::u16string uidLine, std::string messageFile);
    // Worker thread. Stores the held records, creating the incoming folder if
    // need be (the message files first, then the index), then appends their
    // lines to the UID file. A failure throws (the
    // store's or the UID file's exception) and drops what was held: none of
    // it is marked seen unless its record was stored.
    void Flush();
    std::size_t Held() const { return records_.size(); }

private:
    void Hold(TMailMsg record, std::u16string uidLine, std::optional<std::string> messageFile);

    std::u16string userDataDir_;
    std::u16string uidFileName_;
    TUidFile& uidFile_;
    std::size_t limit_;
    std::vector<TMailMsg> records_;
    std::vector<std::optional<std::string>> files_;
    std::vector<std::u16string> lines_;
};
