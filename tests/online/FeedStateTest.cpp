/*
 * Tests the per-account feed state file: it is named after the account number, read back only for
 * the address it was written for, readable and writable by its owner alone, and replaced whole on
 * each write. A damaged file, or a RetryAfter that is negative, malformed, too large or empty,
 * reads as no state.
 */
#include "online/FeedState.h"

#include "core/CodePage.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(FeedState, KeptForItsAddressOnly) {
    TempDir dir;
    // The name is the directory, then "/FeedState", the account number and ".dat".
    const std::u16string file = FeedStateFileName(dir.wide(), 3);
    EXPECT_EQ(file, dir.wide() + u"/FeedState3.dat");
    // With no file yet, the state read back holds only the address asked for.
    EXPECT_EQ(ReadFeedState(file, u"http://a/"), TFeedState{u"http://a/"});

    TFeedState state{u"http://a/", "\"abc\"", "Tue, 15 Jan 2008 10:30:00 GMT", 1234567890};
    WriteFeedState(file, state);
    EXPECT_EQ(ReadFeedState(file, u"http://a/"), state);
    // Asking for another address gives an empty state for that address, not the stored one.
    EXPECT_EQ(ReadFeedState(file, u"http://b/"), TFeedState{u"http://b/"});
    EXPECT_EQ(std::filesystem::status(WideToUtf8(file)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Replaced whole; a damaged file is replaced too, and reads as nothing.
    state.ETag.clear();
    state.RetryAfter = 0;
    WriteFeedState(file, state);
    EXPECT_EQ(ReadFeedState(file, u"http://a/"), state);
    // Overwrites the file with 8 damaged bytes; reading gives no ETag, and the next write replaces
    // the file.
    WriteFileBytes(std::filesystem::path(WideToUtf8(file)), std::string("\xFF\xFE[\0F\0\0\0", 8));
    EXPECT_EQ(ReadFeedState(file, u"http://a/").ETag, "");
    WriteFeedState(file, state);
    EXPECT_EQ(ReadFeedState(file, u"http://a/"), state);
}

TEST(FeedState, ForgedValuesReadAsNone) {
    TempDir dir;
    const std::u16string file = FeedStateFileName(dir.wide(), 1);
    // Negative, trailing junk, overflowing and empty values must each read back as 0.
    for (const char* text : {"-5", "12x", "99999999999999999999", ""}) {
        const std::u16string u16 = Utf8ToWide(text);
        std::string bytes = "\xFF\xFE";
        // Builds the file in UTF-16LE after a byte-order mark, low byte of each unit first.
        for (char16_t c : u"[Feed]\r\nURL=u\r\nRetryAfter=" + u16 + u"\r\n") {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        WriteFileBytes(std::filesystem::path(WideToUtf8(file)), bytes);
        EXPECT_EQ(ReadFeedState(file, u"u").RetryAfter, 0) << text;
    }
}

} // namespace
