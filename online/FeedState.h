#pragma once
// What a feed check remembers of a feed's server between checks, in the
// per-account file "FeedState" + N + ".dat" (a Unicode INI file, rewritten
// whole through a temporary file): the validators of the last full answer,
// sent back so that an unchanged feed costs a 304 answer instead of the
// whole document, and the moment before which the server asked not to be
// asked again. Everything is kept for the address it came from: another
// address starts afresh.

#include <cstdint>
#include <string>

std::u16string FeedStateFileName(const std::u16string& userDataDir, int32_t acntNo);

struct TFeedState {
    // The account's URL the rest belongs to.
    std::u16string Url;
    std::string ETag;
    std::string LastModified;
    // Seconds since the epoch; 0 for none.
    int64_t RetryAfter = 0;

    bool operator==(const TFeedState&) const = default;
};

// Worker thread. The state kept for `url`: empty (Url = `url`) when the file
// is missing, can't be read or belongs to another address.
TFeedState ReadFeedState(const std::u16string& fileName, const std::u16string& url);

// Worker thread. Replaces the file with the state (owner-only). Write
// failures throw, as every data file's do.
void WriteFeedState(const std::u16string& fileName, const TFeedState& state);
