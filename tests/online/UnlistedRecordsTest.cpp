// Records a run stored but never listed are found at the next start; the
// run's end decides nothing else.
#include "online/UnlistedRecords.h"
#include "online/IncomingStore.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// A minimal record for account 1; the feed flag sets isRSS.
TMailMsg Record(bool feed) {
    TMailMsg m;
    m.Subj = u"s";
    m.Acnt = 1;
    m.isRSS = feed;
    return m;
}

} // namespace

// An empty folder, with no store written, gives zero for both count and kinds.
TEST(UnlistedRecords, NoStoreMeansNothingToAnnounce) {
    TempDir dir;
    TUnlistedRecords r = FindUnlistedRecords(dir.wide());
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(r.Kinds, 0);
}

TEST(UnlistedRecords, StoredButNeverListedAreCountedWithTheirKinds) {
    struct Case {
        std::vector<bool> feeds;
        int32_t listedUpTo; // -1: the list never showed anything
        int32_t count;
        uint8_t kinds;
    };
    // Kinds reads 1 when only non-feed records are unlisted, 2 when only feed records are, and 3
    // for both. With the first two listed, only the third record, a feed, remains: count 1, kinds
    // 2.
    const Case cases[] = {
        {{false, false, false}, -1, 3, 1},
        {{true, true}, -1, 2, 2},
        {{false, true, false}, -1, 3, 3},
        {{false, false, true}, 2, 1, 2}, // the list showed the first two
        {{false, true}, 2, 0, 0},        // everything was listed
    };
    for (const Case& c : cases) {
        TempDir dir;
        ForceIncomingDir(dir.wide());
        std::vector<TMailMsg> records;
        for (bool feed : c.feeds)
            records.push_back(Record(feed));
        AppendRecords(dir.wide(), records);
        if (c.listedUpTo >= 0)
            MarkListedUpTo(dir.wide(), c.listedUpTo);
        TUnlistedRecords r = FindUnlistedRecords(dir.wide());
        EXPECT_EQ(r.Count, c.count) << "listed up to " << c.listedUpTo;
        EXPECT_EQ(r.Kinds, c.kinds) << "listed up to " << c.listedUpTo;
    }
}

TEST(UnlistedRecords, EmptyingTheStoreForgetsTheListedMark) {
    TempDir dir;
    ForceIncomingDir(dir.wide());
    AppendRecords(dir.wide(), {Record(false), Record(false)});
    MarkListedUpTo(dir.wide(), 2);
    // Clearing drops the mark too, so the one new record counts as unlisted even though the old
    // mark was 2.
    ClearIncoming(dir.wide());
    AppendRecords(dir.wide(), {Record(false)});
    EXPECT_EQ(FindUnlistedRecords(dir.wide()).Count, 1);
}
