// Recording a feed into the incoming store against recording as many mail
// records: 5,000 items of one feed (records, message files and UID file, from
// the parsed document on) beside 5,000 mail records stored the way the mail
// checks store them. And the cost per item as the store grows: 1,000 items
// recorded into an empty store and into one already holding 4,000.
#include "bench/BenchRatios.h"
#include "bench/FeedBench.h"
#include "core/CodePage.h"
#include "online/CheckRSS.h"
#include "online/IncomingStore.h"
#include "online/RecordBatch.h"
#include "online/UidFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kItems = 5000;
constexpr int kSlice = 1000;

std::filesystem::path BenchDir() {
    return std::filesystem::temp_directory_path() /
           ("ostrel-bench-feed-store-" + std::to_string(::getpid()));
}

void FreshDir(const std::filesystem::path& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

TWorkerContext FeedContext(const std::filesystem::path& dir, QuietHost& host, int32_t acntNo) {
    TAcnt account;
    account.AcntType = 1;
    account.AcntNo = acntNo;
    account.OnlyNew = true;
    TWorkerContext context;
    context.Accounts = {account};
    context.UserDataDir = Utf8ToWide(dir.string());
    context.Host = &host;
    return context;
}

// Records every item of the document's channel, as the feed check does once
// it has the parsed document.
int32_t RecordFeed(TWorkerContext& context, const TXmlDocument& doc) {
    TRSSCheck check{context, 0, doc.Encoding(), {u"Read online", u"Comments"}};
    return FindChannel(doc.Root(), check);
}

void BM_RecordFeed5000(benchmark::State& state) {
    static const std::string bytes = MakeFeedBytes(kItems);
    const auto dir = BenchDir();
    QuietHost host;
    TXmlDocument doc;
    doc.LoadFromBytes(bytes);
    for (auto _ : state) {
        state.PauseTiming();
        FreshDir(dir);
        TWorkerContext context = FeedContext(dir, host, 1);
        state.ResumeTiming();
        if (RecordFeed(context, doc) != kItems)
            state.SkipWithError("not every item was recorded");
    }
    std::filesystem::remove_all(dir);
}

// A mail record as a POP3 check makes it from a header.
TMailMsg MailRecord(int i) {
    const std::u16string n = Utf8ToWide(std::to_string(i));
    TMailMsg m;
    m.From = u"Ann Example";
    m.Subj = u"Re: the quarterly figures, number " + n;
    m.Date = u"15.12.2026 07:30:00";
    m.Size = u"12 KB";
    m.Attach = i % 3 == 0;
    m.Acnt = 1;
    m.UID = u"1a2b3c4d5e6f-" + n;
    return m;
}

void BM_RecordMail5000(benchmark::State& state) {
    const auto dir = BenchDir();
    for (auto _ : state) {
        state.PauseTiming();
        FreshDir(dir);
        const std::u16string data = Utf8ToWide(dir.string());
        state.ResumeTiming();
        TUidFile uidFile;
        TRecordBatch batch(data, UidFileName(data, 1), uidFile);
        for (int i = 0; i < kItems; ++i) {
            TMailMsg m = MailRecord(i);
            std::u16string uid = m.UID;
            batch.Add(std::move(m), std::move(uid));
        }
        batch.Flush();
        uidFile.Close();
    }
    std::filesystem::remove_all(dir);
}

// 1,000 items of a feed recorded into a store already holding
// state.range(0) items of other feeds (with their message files).
void BM_RecordFeed1000Into(benchmark::State& state) {
    static const std::string bytes = MakeFeedBytes(kSlice, "new-");
    const int before = static_cast<int>(state.range(0));
    const auto dir = BenchDir();
    QuietHost host;
    TXmlDocument doc;
    doc.LoadFromBytes(bytes);
    TXmlDocument earlier;
    for (auto _ : state) {
        state.PauseTiming();
        FreshDir(dir);
        for (int k = 0; k < before / kSlice; ++k) {
            earlier.LoadFromBytes(MakeFeedBytes(kSlice, "old" + std::to_string(k) + "-"));
            TWorkerContext other = FeedContext(dir, host, 10 + k);
            RecordFeed(other, earlier);
        }
        TWorkerContext context = FeedContext(dir, host, 1);
        state.ResumeTiming();
        if (RecordFeed(context, doc) != kSlice)
            state.SkipWithError("not every item was recorded");
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_RecordMail5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordFeed5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordFeed1000Into)
    ->Arg(0)
    ->Arg(kItems - kSlice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    SetCodePage("WINDOWS-1252");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time: the store's work, not the waits of a machine shared with others.
    const auto print = [&](const char* what, const std::string& mine, const std::string& floor,
                           double target) {
        if (const auto r = reporter.Ratio(mine, floor, TBenchClock::Cpu))
            std::cout << "  " << what << ": " << *r << "x (target under " << target << ": "
                      << (*r <= target ? "met" : "NOT MET") << ")\n";
    };
    std::cout << "\nrecording into the incoming store, CPU time:\n";
    print("5,000 feed items / 5,000 mail records", "BM_RecordFeed5000/iterations:3",
          "BM_RecordMail5000/iterations:3", 1.5);
    print("last 1,000 items / first 1,000 items", "BM_RecordFeed1000Into/4000/iterations:3",
          "BM_RecordFeed1000Into/0/iterations:3", 2.0);
    benchmark::Shutdown();
    return 0;
}
