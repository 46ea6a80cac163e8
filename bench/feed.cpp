// A feed of 5,000 items: reading it (XML reader, channel, items, message
// bytes) and reading plus recording it (incoming store, message files, UID
// file), each beside the floor of parsing the same bytes with libxml2 alone
// and walking its items.
#include "bench/BenchRatios.h"
#include "bench/FeedBench.h"
#include "core/CodePage.h"
#include "net/FeedDocument.h"
#include "net/FeedMessage.h"
#include "online/CheckRSS.h"
#include "online/TaskHost.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Item count of the generated feed. BM_ReadAndRecordFeed expects FindChannel to report exactly
// this many items recorded.
constexpr int kItems = 5000;

const std::string& FeedBytes() {
    // Built once on first call and then shared by every benchmark and by the size printed in main,
    // so all of them read identical bytes.
    static const std::string bytes = MakeFeedBytes(kItems);
    return bytes;
}

// The floor: libxml2 parses the bytes, and the items' children are visited
// with their texts taken once.
void BM_Libxml2Floor(benchmark::State& state) {
    const std::string& bytes = FeedBytes();
    for (auto _ : state) {
        // XML_PARSE_RECOVER keeps parsing past malformed markup, and XML_PARSE_NONET forbids
        // network fetches during the parse.
        xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      nullptr, XML_PARSE_RECOVER | XML_PARSE_NONET);
        size_t total = 0;
        // The root's first children can be whitespace text nodes, so the loop steps to the first
        // element child, which is walked as the channel.
        xmlNodePtr channel = xmlDocGetRootElement(doc)->children;
        while (channel && channel->type != XML_ELEMENT_NODE)
            channel = channel->next;
        // Only the channel's element children count as items. Text nodes between them are skipped.
        for (xmlNodePtr item = channel->children; item; item = item->next) {
            if (item->type != XML_ELEMENT_NODE)
                continue;
            for (xmlNodePtr field = item->children; field; field = field->next) {
                // xmlNodeGetContent returns an allocated copy of the field's text, or null, which
                // is freed each time. Summing the lengths gives the loop a result to keep.
                xmlChar* text = xmlNodeGetContent(field);
                total += text ? xmlStrlen(text) : 0;
                xmlFree(text);
            }
        }
        benchmark::DoNotOptimize(total);
        xmlFreeDoc(doc);
    }
}

void BM_ReadFeed(benchmark::State& state) {
    const std::string& bytes = FeedBytes();
    // The two captions passed to BuildFeedMessage, the same pair that BM_ReadAndRecordFeed hands
    // to TRSSCheck.
    const TFeedCaptions captions{u"Read online", u"Comments"};
    for (auto _ : state) {
        TXmlDocument doc;
        doc.LoadFromBytes(bytes);
        const TXmlElement root = doc.Root();
        const std::u16string title = ChannelTitle(root);
        size_t total = 0;
        // Each item's message gets the item's author, or the channel title when the item has none.
        // The message sizes are summed so the building is not optimised away.
        for (const TRSSItem& item : ReadItemsLastFirst(LastChannel(root)))
            total += BuildFeedMessage(item, item.Author.empty() ? title : item.Author,
                                      doc.Encoding(), captions)
                         .size();
        benchmark::DoNotOptimize(total);
    }
}

// Reading and recording every item into a fresh store, as a first check does.
void BM_ReadAndRecordFeed(benchmark::State& state) {
    const std::string& bytes = FeedBytes();
    // The process id in the folder name keeps concurrent runs apart.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("ostrel-bench-feed-" + std::to_string(::getpid()));
    QuietHost host;
    TAcnt account;
    account.AcntType = 1;
    account.AcntNo = 1;
    account.OnlyNew = true;
    for (auto _ : state) {
        // Clearing the folder and building the context are left out of the timing, so each timed
        // pass records into an empty store.
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        TWorkerContext context;
        context.Accounts = {account};
        context.UserDataDir = Utf8ToWide(dir.string());
        context.Host = &host;
        state.ResumeTiming();

        TXmlDocument doc;
        doc.LoadFromBytes(bytes);
        TRSSCheck check{context, 0, doc.Encoding(), {u"Read online", u"Comments"}};
        // FindChannel returns the count it recorded. Any count other than kItems marks the
        // benchmark as failed instead of reporting its time.
        const int32_t recorded = FindChannel(doc.Root(), check);
        if (recorded != kItems)
            state.SkipWithError("not every item was recorded");
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_Libxml2Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFeed)->Unit(benchmark::kMillisecond);
// Fixed at three iterations, each of which writes a whole new store.
BENCHMARK(BM_ReadAndRecordFeed)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Set once for all benchmarks, since none of the functions here set the code page themselves.
    SetCodePage("WINDOWS-1252");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string floor = "BM_Libxml2Floor";
    // The summary is printed only when the floor ran; without it there is nothing to divide by.
    if (reporter.Seconds(floor, TBenchClock::Real)) {
        // Integer division gives whole KB, rounded down.
        std::cout << "\nfeed of " << kItems << " items (" << FeedBytes().size() / 1024
                  << " KB), ratio to the libxml2 floor:\n";
        for (const std::string& name : reporter.Names())
            if (const auto r = reporter.Ratio(name, floor, TBenchClock::Real); r && name != floor)
                std::cout << "  " << name << ": " << *r << "x\n";
    }
    benchmark::Shutdown();
    return 0;
}
