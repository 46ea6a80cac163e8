// A check task of 50 feeds of 50 items each, served by the tests' HTTP server
// behind a proxy that delays every chunk by 100 ms each way (bench/
// delay_proxy.py), so each feed is a network away. The first check (every
// document whole, every item recorded) and the second (nothing changed: every
// answer a 304) against the floor of 50 sequential libcurl GETs of the same
// documents, and the bytes the server sent in the second check against the
// first.
//
// Plain timing in a custom main: a whole check task is one run, and the
// proxy's byte count is read between runs.

#include "bench/FeedBench.h"
#include "core/CodePage.h"
#include "online/TaskRunner.h"
#include "support/FeedHttpServer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment, passed unchanged to the spawned proxy.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFeeds = 50;
constexpr int kItemsPerFeed = 50;
// Each measurement is repeated this many times and reported as a median.
constexpr int kRuns = 3;

fs::path Source(const std::string& rel) {
    // OSTREL_SOURCE_DIR locates the proxy script. Without it the path is taken relative to the
    // working directory.
    const char* root = std::getenv("OSTREL_SOURCE_DIR");
    return fs::path(root ? root : ".") / rel;
}

std::string FeedName(int k) {
    return std::string("feed").append(std::to_string(k)).append(".xml");
}

double Median(std::vector<double> v) {
    // v is taken by value, so sorting leaves the caller's vector untouched. It must not be empty.
    // With kRuns = 3 the middle element, at index 1, is returned; with an even count the upper of
    // the two middle values is returned.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long long ReadNumber(const fs::path& file) {
    // -1 remains when the file is missing or holds no number, so callers can tell an unwritten
    // count from a real one.
    long long n = -1;
    std::ifstream in(file);
    in >> n;
    return n;
}

// The proxy's count once it has stopped moving (the last connection's end is
// written a moment after the client is done).
long long SettledBytes(const fs::path& file) {
    // -2 is below anything ReadNumber returns, so the first read never matches and at least two
    // reads are needed.
    long long last = -2;
    // Up to 40 reads, 50 ms apart, about two seconds in all. If the count never repeats, the last
    // read is returned anyway.
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long long now = ReadNumber(file);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

size_t Discard(char*, size_t size, size_t count, void*) {
    // Accepts every byte without keeping it. Returning the full size tells libcurl the write
    // succeeded.
    return size * count;
}

// The floor: one plain libcurl GET after the other.
double SequentialGets(const std::vector<std::string>& urls) {
    const auto start = Clock::now();
    for (const std::string& url : urls) {
        // A fresh handle per URL, so no connection is reused between the GETs.
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
        // An empty string turns off any proxy for this handle, so the GET goes straight to base,
        // the delay proxy's own port.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        // A failed GET is reported, but its time still counts toward the floor.
        if (curl_easy_perform(c) != CURLE_OK)
            std::printf("  floor GET failed: %s\n", url.c_str());
        curl_easy_cleanup(c);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Refuses every password request and counts what the task posts: the sum of TNewMessages counts,
// and the number of TNote events.
class CountingHost : public TaskHost {
public:
    bool AskPasswordFor(int32_t, char, TAcnt&) override { return false; }
    void Post(TTaskEvent event) override {
        if (const auto* news = std::get_if<TNewMessages>(&event))
            recorded += news->Count;
        if (std::get_if<TNote>(&event))
            ++notes;
    }
    void Step(TQueueStep) override {}
    int recorded = 0;
    int notes = 0;
};

// Builds one feed account per URL, numbered from 1. It then times a single check task over all of
// them against the data folder given.
double CheckTask(const fs::path& data, const std::vector<std::string>& urls, CountingHost& host) {
    TWorkerContext ctx;
    for (size_t i = 0; i < urls.size(); ++i) {
        TAcnt a;
        a.AcntType = 1;
        a.AcntName = Utf8ToWide(std::string("Feed ").append(std::to_string(i + 1)));
        a.URL = Utf8ToWide(urls[i]);
        a.OnlyNew = true;
        a.AcntNo = static_cast<int32_t>(i + 1);
        ctx.Accounts.push_back(a);
    }
    ctx.UserDataDir = Utf8ToWide(data.string());
    ctx.Connection = MakeConnectionSettings(30, 60, "");
    ctx.Checks = DefaultAccountChecks();
    ctx.Host = &host;
    TOnlineTask task;
    task.Kind = TTaskKind::Check;
    task.AcntIndex = -1;
    const auto start = Clock::now();
    TTaskRunner(task, std::move(ctx)).Execute();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main() {
    SetCodePage("WINDOWS-1252");
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
    const fs::path dir = fs::temp_directory_path() /
                         std::string("ostrel-bench-feeds-").append(std::to_string(::getpid()));
    const fs::path root = dir / "feeds";
    fs::create_directories(root);
    // Each feed is generated with its own prefix ("0-", "1-", ...), so the 50 documents differ.
    for (int k = 0; k < kFeeds; ++k)
        std::ofstream(root / FeedName(k), std::ios::binary)
            << MakeFeedBytes(kItemsPerFeed, std::to_string(k).append("-"));

    int status = 0;
    pid_t proxy = 0;
    try {
        FeedHttpServer server(root);
        const std::string portFile = (dir / "proxy.port").string();
        const fs::path bytesFile = dir / "proxy.bytes";
        std::vector<std::string> args = {
            "/usr/bin/python3", Source("bench/delay_proxy.py").string(),
            "--target",         std::to_string(server.Port()),
            "--delay-ms",       "100",
            "--port-file",      portFile,
            "--bytes-file",     bytesFile.string(),
            "--max-seconds",    "600"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The proxy's standard output goes to /dev/null, so it does not mix with the report.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&proxy, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("the proxy did not start");
        posix_spawn_file_actions_destroy(&actions);
        long long proxyPort = -1;
        // Polls up to 200 times at 25 ms, about five seconds, until the proxy has written a
        // positive port.
        for (int i = 0; i < 200 && proxyPort <= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            proxyPort = ReadNumber(portFile);
        }
        if (proxyPort <= 0)
            throw std::runtime_error("the proxy did not report its port");

        std::vector<std::string> urls, floorUrls;
        // Both sets of URLs go through the delay proxy. The tasks' URLs have no scheme and use
        // /cond/; the floor's URLs are full http URLs under /feeds/.
        std::string base = "127.0.0.1:";
        base.append(std::to_string(proxyPort));
        for (int k = 0; k < kFeeds; ++k) {
            urls.push_back(std::string(base).append("/cond/").append(FeedName(k)));
            floorUrls.push_back(
                std::string("http://").append(base).append("/feeds/").append(FeedName(k)));
        }

        std::vector<double> floor, first, second;
        long long firstBytes = 0, secondBytes = 0;
        // All floor runs happen before any check, so the floor is measured on an idle server.
        for (int r = 0; r < kRuns; ++r)
            floor.push_back(SequentialGets(floorUrls));
        bool complete = true;
        for (int r = 0; r < kRuns; ++r) {
            // Each run gets a fresh data folder. Its first check starts from an empty store, and
            // its second check sees what the first recorded.
            const fs::path data = dir / std::string("data").append(std::to_string(r));
            fs::create_directories(data);
            CountingHost host;
            // Byte counts are read only after the count settles, so a connection still closing is
            // counted with the check it belongs to.
            const long long before = SettledBytes(bytesFile);
            first.push_back(CheckTask(data, urls, host));
            const long long afterFirst = SettledBytes(bytesFile);
            second.push_back(CheckTask(data, urls, host));
            const long long afterSecond = SettledBytes(bytesFile);
            // Only the last run's byte counts are kept for the report.
            firstBytes = afterFirst - before;
            secondBytes = afterSecond - afterFirst;
            // One host serves both checks of a run, so recorded is the total of both. The run is
            // complete when that total is 50 × 50 = 2,500 and no note was posted.
            complete = complete && host.recorded == kFeeds * kItemsPerFeed && host.notes == 0;
            fs::remove_all(data);
        }
        const double floorS = Median(floor);
        std::printf("%d feeds of %d items, 100 ms each way, median of %d runs:\n", kFeeds,
                    kItemsPerFeed, kRuns);
        std::printf("  floor: %d sequential libcurl GETs   %8.3f s\n", kFeeds, floorS);
        std::printf("  first check (all recorded)          %8.3f s  ratio %.3f (target 0.3: %s)\n",
                    Median(first), Median(first) / floorS,
                    Median(first) / floorS <= 0.3 ? "met" : "NOT MET");
        std::printf("  second check (all 304)              %8.3f s  ratio %.3f (target 0.3: %s)\n",
                    Median(second), Median(second) / floorS,
                    Median(second) / floorS <= 0.3 ? "met" : "NOT MET");
        if (firstBytes > 0)
            std::printf("  bytes from the server: first %lld, second %lld (%.2f %%, target 5 %%: "
                        "%s)\n",
                        firstBytes, secondBytes, 100.0 * secondBytes / firstBytes,
                        secondBytes * 20 < firstBytes ? "met" : "NOT MET");
        if (!complete) {
            std::printf("  not every item was recorded, or a check gave a note\n");
            status = 1;
        }
    } catch (const std::exception& e) {
        std::printf("feeds_side_by_side: %s\n", e.what());
        status = 1;
    }
    // Reached after success and after an exception alike. The proxy is stopped with SIGTERM and
    // waited on so it is reaped.
    if (proxy > 0) {
        ::kill(proxy, SIGTERM);
        ::waitpid(proxy, nullptr, 0);
    }
    // Removes the feeds, the proxy's files and any data folders left by an interrupted run.
    fs::remove_all(dir);
    return status;
}
