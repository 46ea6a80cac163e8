// Recording a feed into the incoming store against recording as many mail
// records: 5,000 items of one feed (records, message files and UID file, from
// the parsed document on) beside the 5,000 records of a mail check (each
// read from its header, then stored through the record batch with the UID
// file), and beside those records stored alone. And the cost per item as the store grows: 1,000
// items recorded into an empty store and into one already holding 4,000.
#include "bench/BenchRatios.h"
#include "bench/FeedBench.h"
#include "core/CodePage.h"
#include "message/MyMessage.h"
#include "net/FeedDocument.h"
#include "online/CheckRSS.h"
#include "online/IncomingStore.h"
#include "online/MailRecord.h"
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

// A header as a POP3 server hands it to a mail check (TOP n 0).
const char* const kMailHeader =
    "Return-Path: <news@shop.example>\r\n"
    "Received: from mx2.shop.example (mx2.shop.example [192.0.2.25])\r\n"
    "\tby mail.example (Postfix) with ESMTPS id 4F2C81A0B3\r\n"
    "\tfor <ivan@mail.example>; Tue, 15 Jan 2008 07:30:05 +0000 (UTC)\r\n"
    "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=shop.example; s=s1;\r\n"
    "\th=from:to:subject:date:message-id; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
    "\tb=dzdVyOfAKCdLXdJOc9G2q8LoXSlEniSbav+yuU4zGeeruD00lszZVoG4ZHRNiYzR\r\n"
    "Message-ID: <20080115073002.12345@app1.shop.example>\r\n"
    "Date: Tue, 15 Jan 2008 10:30:00 +0300\r\n"
    "From: =?utf-8?B?0JzQsNCz0LDQt9C40L0=?= <news@shop.example>\r\n"
    "To: =?utf-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <ivan@mail.example>\r\n"
    "Subject: =?utf-8?B?0KHQutC40LTQutC4INC90LXQtNC10LvQuA==?=\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative;\r\n"
    "\tboundary=\"----=_Part_1_2008\"\r\n"
    "List-Unsubscribe: <mailto:unsub@shop.example?subject=unsubscribe>\r\n"
    "\r\n";

// The records of a mail check, made as it makes them: the header read into
// a record, then stored through the record batch with its UID line.
void BM_MailCheckRecords5000(benchmark::State& state) {
    const auto dir = BenchDir();
    const std::vector<std::string> lines = SplitHeaderLines(kMailHeader);
    for (auto _ : state) {
        state.PauseTiming();
        FreshDir(dir);
        const std::u16string data = Utf8ToWide(dir.string());
        state.ResumeTiming();
        TMyMessage parse(true, "Ostrel v2.0");
        TUidFile uidFile;
        TRecordBatch batch(data, UidFileName(data, 1), uidFile);
        for (int i = 0; i < kItems; ++i) {
            const std::u16string uid = u"1a2b3c4d5e6f-" + Utf8ToWide(std::to_string(i));
            batch.Add(MailRecordFromHeader(parse, lines, 1, uid, true, 12345), uid);
        }
        batch.Flush();
        uidFile.Close();
    }
    std::filesystem::remove_all(dir);
}

// The store's part alone: records made beforehand, stored through the batch.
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

// The parts of BM_RecordFeed5000, to show where its time goes: reading the
// items and building their message files in memory, and writing 5,000
// message files of that size as the record batch writes them.
void BM_FeedItemsAndMessages5000(benchmark::State& state) {
    static const std::string bytes = MakeFeedBytes(kItems);
    TXmlDocument doc;
    doc.LoadFromBytes(bytes);
    const TFeedCaptions captions{u"Read online", u"Comments"};
    for (auto _ : state) {
        size_t total = 0;
        for (const TRSSItem& item : ReadItemsLastFirst(LastChannel(doc.Root())))
            total += BuildFeedMessage(item, item.Author, doc.Encoding(), captions).size();
        benchmark::DoNotOptimize(total);
    }
}

void BM_MessageFiles5000(benchmark::State& state) {
    const auto dir = BenchDir();
    const std::string message(900, 'm');
    for (auto _ : state) {
        state.PauseTiming();
        FreshDir(dir);
        const std::u16string data = Utf8ToWide(dir.string());
        ForceIncomingDir(data);
        const std::vector<std::optional<std::string>> files(kItems, message);
        state.ResumeTiming();
        WriteNewMessageFiles(data, 1, files);
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_FeedItemsAndMessages5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MessageFiles5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MailCheckRecords5000)->Unit(benchmark::kMillisecond)->Iterations(3);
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
    print("5,000 feed items / 5,000 mail records of a mail check", "BM_RecordFeed5000/iterations:3",
          "BM_MailCheckRecords5000/iterations:3", 1.5);
    if (const auto r = reporter.Ratio("BM_RecordFeed5000/iterations:3",
                                      "BM_RecordMail5000/iterations:3", TBenchClock::Cpu))
        std::cout << "  5,000 feed items / 5,000 ready mail records stored: " << *r << "x\n";
    if (const auto r = reporter.Ratio("BM_MessageFiles5000/iterations:3",
                                      "BM_RecordFeed5000/iterations:3", TBenchClock::Cpu))
        std::cout << "  share of the 5,000 message files in recording the feed: " << *r << "\n";
    // The files alone: an open, a write and a close each, nearly all of it
    // the kernel's (the file system's creation of the file, the system
    // calls). This part is a floor no change to the store's own code lowers.
    if (const auto r = reporter.Ratio("BM_MessageFiles5000/iterations:3",
                                      "BM_MailCheckRecords5000/iterations:3", TBenchClock::Cpu))
        std::cout << "  5,000 message files alone / 5,000 mail records of a mail check: " << *r
                  << "x\n";
    // The same ratio without the files: each file's creation costs what the
    // file system asks for it (tens of microseconds of kernel time on ext4).
    const auto feed = reporter.Seconds("BM_RecordFeed5000/iterations:3", TBenchClock::Cpu);
    const auto files = reporter.Seconds("BM_MessageFiles5000/iterations:3", TBenchClock::Cpu);
    const auto mail = reporter.Seconds("BM_MailCheckRecords5000/iterations:3", TBenchClock::Cpu);
    if (feed && files && mail && *mail > 0)
        std::cout << "  5,000 feed items without their file writes / 5,000 mail records of a mail "
                     "check: "
                  << (*feed - *files) / *mail << "x\n";
    print("last 1,000 items / first 1,000 items", "BM_RecordFeed1000Into/4000/iterations:3",
          "BM_RecordFeed1000Into/0/iterations:3", 2.0);
    benchmark::Shutdown();
    return 0;
}
