#include "online/FeedPrefetch.h"

#include "online/CheckRSS.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

void PrefetchFeeds(TWorkerContext& context, const std::vector<int32_t>& positions) {
    struct Download {
        int32_t position;
        TFeedRequest request;
        THttpResult reply;
        std::chrono::milliseconds took{0};
        bool kept = false;
    };
    std::vector<Download> downloads;
    for (int32_t position : positions) {
        TFeedRequest request = PrepareFeedRequest(context, position);
        if (!request.Skip)
            downloads.push_back({position, std::move(request), {}, {}, false});
    }
    if (downloads.empty())
        return;

    const THttpOptions options = FeedHttpOptions(context.Connection);
    std::atomic<std::size_t> next{0};
    std::mutex heldMutex;
    std::size_t held = 0;
    const auto work = [&] {
        THttpClient client(options);
        for (std::size_t i = next++; i < downloads.size(); i = next++) {
            Download& d = downloads[i];
            const auto started = std::chrono::steady_clock::now();
            d.reply = client.Get(d.request.Address, d.request.Conditions);
            d.took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            std::lock_guard lock(heldMutex);
            if (held + d.reply.body.size() <= kPrefetchedBytesCap) {
                held += d.reply.body.size();
                d.kept = true;
            } else {
                d.reply = THttpResult();
            }
        }
    };
    const std::size_t threads = std::min(kFeedDownloadsAtOnce, downloads.size());
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads that did start take all the downloads
        }
    }
    if (pool.empty())
        work();
    for (std::thread& thread : pool)
        thread.join();

    for (Download& d : downloads) {
        if (d.kept) {
            context.FeedReplies[d.position] = std::move(d.reply);
            context.FeedDownloadTimes[d.position] = d.took;
        }
    }
}
