#pragma once
// The feeds of a check task downloaded side by side before they are
// checked: each download is the one its check would make (same address,
// validators, back-off, time limits and cap), only several run at once, so
// a task of many feeds waits for the slowest few servers instead of the sum
// of all. The checks then read and record in account order, and write what
// they would have written one after the other.

#include "online/WorkerContext.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Downloads running at once.
inline constexpr std::size_t kFeedDownloadsAtOnce = 8;
// Bodies held for the checks at most; a download finishing past it is
// dropped and its check downloads again in its turn.
inline constexpr std::size_t kPrefetchedBytesCap = 64 * 1024 * 1024;

// Worker thread (it starts and joins its download threads). Fills
// context.FeedReplies for the feeds at `positions` that are not waiting on
// their server.
void PrefetchFeeds(TWorkerContext& context, const std::vector<int32_t>& positions);
