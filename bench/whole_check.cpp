// A whole check task of five POP3 and five IMAP accounts on a local Dovecot
// and ten feeds from the tests' HTTP server, nothing new since the last
// check, against the sum of each account's floor: the second-check modes of
// bench/pop3_check_floor.py and bench/imap_check_floor.py, and one plain
// libcurl conditional GET per feed. bench/whole_check.sh starts the servers
// and prints the ratios; run alone, this program only says so.
//
//   bench_whole_check feeds <dir>         writes the feed documents
//   bench_whole_check timed <runs> <dir>  floors and ours in turn, each run:
//                                         wall and CPU seconds of both
//   bench_whole_check marked <runs> <dir> ours and the feed floor between
//                                         marker calls, for a system-call
//                                         count under strace
//
// Plain timing in a custom main: one run is a whole check task, and the
// floors must run between ours so that both see the same load.

#include "bench/FeedBench.h"
#include "core/CodePage.h"
#include "online/TaskRunner.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMailPerProtocol = 5;
constexpr int kFeeds = 10;
constexpr int kItemsPerFeed = 50;
constexpr int kMessagesPerMailbox = 50;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string FeedName(int k) {
    return std::string("feed").append(std::to_string(k)).append(".xml");
}

std::string FeedUrl(int k) {
    return std::string("http://127.0.0.1:")
        .append(Env("OSTREL_BENCH_FEED_PORT"))
        .append("/cond/")
        .append(FeedName(k));
}

// POP3 users p1..p5, IMAP users i1..i5: the accounts bench/whole_check.sh made.
std::string MailUser(bool imap, int k) {
    return std::string(imap ? "i" : "p").append(std::to_string(k + 1));
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A call strace shows with its path and nothing else makes: the counting
// script takes the system calls between two of them.
void Mark(const std::string& what) {
    const std::string path = "/ostrel-whole-check-mark/" + what;
    (void)::access(path.c_str(), F_OK);
}

struct Cost {
    double wall = 0;
    double cpu = 0;
};

class CountingHost : public TaskHost {
public:
    bool AskPasswordFor(int32_t, char, TAcnt&) override { return false; }
    void Post(TTaskEvent event) override {
        if (std::get_if<TNote>(&event))
            ++notes;
    }
    void Step(TQueueStep) override {}
    int notes = 0;
};

TWorkerContext MakeContext(const fs::path& data, CountingHost& host) {
    TWorkerContext ctx;
    int32_t number = 1;
    for (const bool imap : {false, true}) {
        for (int k = 0; k < kMailPerProtocol; ++k) {
            TAcnt a;
            a.AcntType = 0;
            a.AcntName = Utf8ToWide(MailUser(imap, k));
            a.Protocol = imap ? u"IMAP" : u"POP3";
            a.POPServer = u"127.0.0.1";
            a.POPPort = std::stoi(Env(imap ? "OSTREL_BENCH_IMAP_PORT" : "OSTREL_BENCH_POP3_PORT"));
            a.POPUser = Utf8ToWide(MailUser(imap, k));
            a.POPPass = Utf8ToWide(Env("OSTREL_BENCH_PASSWORD"));
            a.OnlyNew = true;
            a.AcntNo = number++;
            ctx.Accounts.push_back(a);
        }
    }
    for (int k = 0; k < kFeeds; ++k) {
        TAcnt a;
        a.AcntType = 1;
        a.AcntName = Utf8ToWide(std::string("Feed ").append(std::to_string(k + 1)));
        a.URL = Utf8ToWide(FeedUrl(k));
        a.OnlyNew = true;
        a.AcntNo = number++;
        ctx.Accounts.push_back(a);
    }
    ctx.UserDataDir = Utf8ToWide(data.string());
    ctx.Connection = MakeConnectionSettings(30, 60, Env("OSTREL_BENCH_CAFILE"));
    ctx.Checks = DefaultAccountChecks();
    ctx.Host = &host;
    return ctx;
}

// The check task the program's timer starts: every account, in order, the
// feeds' documents downloaded side by side first. Returns what it found new.
int32_t CheckTask(const fs::path& data) {
    CountingHost host;
    TOnlineTask task;
    task.Kind = TTaskKind::Check;
    task.AcntIndex = -1;
    TTaskRunner runner(task, MakeContext(data, host));
    runner.Execute();
    if (host.notes)
        throw std::runtime_error("a check gave a note");
    return runner.NewCount();
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

struct Validators {
    std::string etag;
    std::string modified;
};

size_t KeepValidator(char* data, size_t size, size_t count, void* user) {
    const std::string line(data, size * count);
    auto* v = static_cast<Validators*>(user);
    const auto value = [&line](size_t from) {
        std::string s = line.substr(from);
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
            s.pop_back();
        return s;
    };
    if (line.rfind("ETag: ", 0) == 0)
        v->etag = value(6);
    else if (line.rfind("Last-Modified: ", 0) == 0)
        v->modified = value(15);
    return size * count;
}

// Each feed's validators, from one plain GET of its document.
std::vector<Validators> FetchValidators() {
    std::vector<Validators> all(kFeeds);
    for (int k = 0; k < kFeeds; ++k) {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, FeedUrl(k).c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, KeepValidator);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &all[static_cast<size_t>(k)]);
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        const CURLcode rc = curl_easy_perform(c);
        curl_easy_cleanup(c);
        if (rc != CURLE_OK || all[static_cast<size_t>(k)].etag.empty())
            throw std::runtime_error("no validators for " + FeedUrl(k));
    }
    return all;
}

// The feeds' floor: one conditional libcurl GET after the other, each a 304.
Cost FeedFloor(const std::vector<Validators>& validators) {
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    for (int k = 0; k < kFeeds; ++k) {
        const Validators& v = validators[static_cast<size_t>(k)];
        const std::string match = "If-None-Match: " + v.etag;
        const std::string since = "If-Modified-Since: " + v.modified;
        curl_slist* headers = curl_slist_append(nullptr, match.c_str());
        headers = curl_slist_append(headers, since.c_str());
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, FeedUrl(k).c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        long status = 0;
        if (curl_easy_perform(c) == CURLE_OK)
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(c);
        curl_slist_free_all(headers);
        if (status != 304)
            throw std::runtime_error("the floor's GET of " + FeedUrl(k) + " was no 304");
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds() - cpu};
}

// The mail floors: each account's floor client in its second-check mode, one
// after the other; each reports its own wall and CPU seconds, from its
// connection on (the interpreter's start is no part of a floor).
Cost MailFloors() {
    const std::string root = Env("OSTREL_SOURCE_DIR").empty() ? "." : Env("OSTREL_SOURCE_DIR");
    Cost sum;
    for (const bool imap : {false, true}) {
        for (int k = 0; k < kMailPerProtocol; ++k) {
            const std::string command =
                "/usr/bin/python3 " + root +
                (imap ? "/bench/imap_check_floor.py" : "/bench/pop3_check_floor.py") +
                " 127.0.0.1 " + Env(imap ? "OSTREL_BENCH_IMAP_PORT" : "OSTREL_BENCH_POP3_PORT") +
                " " + MailUser(imap, k) + " " + Env("OSTREL_BENCH_PASSWORD") + " second - " +
                Env("OSTREL_BENCH_CAFILE");
            FILE* out = ::popen(command.c_str(), "r");
            if (!out)
                throw std::runtime_error("could not start " + command);
            double wall = -1, cpu = -1;
            int messages = 0;
            const int fields = std::fscanf(out, "%lf %d %lf", &wall, &messages, &cpu);
            const int rc = ::pclose(out);
            if (fields != 3 || rc != 0 || messages != kMessagesPerMailbox)
                throw std::runtime_error("the floor failed: " + command);
            sum.wall += wall;
            sum.cpu += cpu;
        }
    }
    return sum;
}

Cost OurCheck(const fs::path& data) {
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    const int32_t found = CheckTask(data);
    const Cost cost{std::chrono::duration<double>(Clock::now() - start).count(),
                    CpuSeconds() - cpu};
    if (found != 0)
        throw std::runtime_error("the second check found " + std::to_string(found) + " new");
    return cost;
}

// The first check, which fills the stores the measured ones compare with.
void Prime(const fs::path& data) {
    fs::remove_all(data);
    fs::create_directories(data);
    const int32_t found = CheckTask(data);
    const int32_t expected = 2 * kMailPerProtocol * kMessagesPerMailbox + kFeeds * kItemsPerFeed;
    if (found != expected)
        throw std::runtime_error("the first check found " + std::to_string(found) + " of " +
                                 std::to_string(expected));
}

void WriteFeeds(const fs::path& dir) {
    fs::create_directories(dir);
    for (int k = 0; k < kFeeds; ++k)
        std::ofstream(dir / FeedName(k), std::ios::binary)
            << MakeFeedBytes(kItemsPerFeed, std::to_string(k).append("-"));
}

// One line a run: "run <r> floor <wall> <cpu> ours <wall> <cpu>", the floor
// being the sum of the mail floors and the feed floor.
void Timed(int runs, const fs::path& data) {
    Prime(data);
    const std::vector<Validators> validators = FetchValidators();
    MailFloors(); // the servers' first opening of each mailbox belongs to neither side
    FeedFloor(validators);
    OurCheck(data);
    for (int r = 0; r < runs; ++r) {
        const Cost mail = MailFloors();
        const Cost feeds = FeedFloor(validators);
        const Cost ours = OurCheck(data);
        std::printf("run %d floor %.6f %.6f mail %.6f feeds %.6f ours %.6f %.6f\n", r,
                    mail.wall + feeds.wall, mail.cpu + feeds.cpu, mail.wall, feeds.wall, ours.wall,
                    ours.cpu);
        std::fflush(stdout);
    }
}

void Marked(int runs, const fs::path& data) {
    Prime(data);
    const std::vector<Validators> validators = FetchValidators();
    OurCheck(data);
    for (int r = 0; r < runs; ++r) {
        Mark("ours-begin");
        OurCheck(data);
        Mark("ours-end");
        Mark("feeds-begin");
        FeedFloor(validators);
        Mark("feeds-end");
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "feeds" && argc == 3) {
        WriteFeeds(argv[2]);
        return 0;
    }
    if ((mode != "timed" && mode != "marked") || argc != 4 ||
        Env("OSTREL_BENCH_FEED_PORT").empty()) {
        std::printf("bench_whole_check needs its servers: run through bench/whole_check.sh\n");
        return 0;
    }
    SetCodePage("WINDOWS-1252");
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = 0;
    try {
        const int runs = std::stoi(argv[2]);
        if (mode == "timed")
            Timed(runs, argv[3]);
        else
            Marked(runs, argv[3]);
    } catch (const std::exception& e) {
        std::printf("bench_whole_check: %s\n", e.what());
        status = 1;
    }
    curl_global_cleanup();
    return status;
}
