// Push (IMAP IDLE) against the tests' private Dovecot.
//
// Latency: from a message written into the INBOX's maildir to its record in
// Headers.dat, through the watcher, the task queue and the real IMAP check,
// 20 deliveries one after the other; median and worst, each against the
// floor of a check interval of one minute (what the timer alone would give
// at best).
//
// Cost: 20 IMAP accounts with a watcher each, idle in IDLE: the memory they
// add (resident set, after all are idling, against before any started) and
// how often the process woke up while nothing happened for 60 s (context
// switches of all its threads) and the CPU time it used meanwhile.
//
// OSTREL_BENCH_IDLE_SECONDS shortens the quiet time for a quick look.

#include "bench/BenchRatios.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "online/IncomingStore.h"
#include "online/OnlineForm.h"
#include "online/OnlineWindows.h"
#include "online/PushWatchers.h"
#include "support/DovecotServer.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kDeliveries = 20;
constexpr int kAccounts = 20;

class QuietWindows : public OnlineWindows {
public:
    bool AskPassword(int32_t, char) override { return false; }
    void OnTaskEvent(const TTaskEvent&) override {}
    void DisableCheckTimer() override {}
    void EnableCheckTimer() override {}
};

template <typename Done> bool PumpUntil(Done done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

TAcnt Account(const TDovecotServer& server, int32_t number, const std::string& user) {
    TAcnt a;
    a.AcntType = 0;
    a.AcntName = Utf8ToWide(user);
    a.Protocol = u"IMAP";
    a.POPServer = u"127.0.0.1";
    a.POPPort = server.ImapPort();
    a.POPUser = Utf8ToWide(user);
    a.POPPass = u"pw";
    a.AcntNo = number;
    return a;
}

long StatusKilobytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

// Context switches of every thread of the process, voluntary and not.
long long ContextSwitches() {
    long long total = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atoll(line.c_str() + line.find(':') + 1);
    }
    closedir(dir);
    return total;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TDovecotServer* g_server = nullptr;
std::vector<double> g_latencies;
int g_quietSeconds = 60;

// One iteration per delivery, each timed from the write into the maildir to
// the record in Headers.dat.
void BM_PushDeliveryToRecord(benchmark::State& state) {
    TDovecotServer& server = *g_server;
    QuietWindows windows;
    TOnlineForm form(windows);
    TPushWatchers push(form);
    AccountTable = {Account(server, 1, "lat")};
    push.Start();
    if (!PumpUntil(
            [&] { return push.Watcher(1) && push.Watcher(1)->State() == TPushState::Idling; },
            20s)) {
        state.SkipWithError("the watcher did not reach IDLE");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const int32_t before = LastRecordNumber(UserDataDir);
        const auto start = Clock::now();
        server.AddMessage("lat", "INBOX",
                          "From: a@example.org\r\nSubject: pushed " + std::to_string(++n) +
                              "\r\n\r\nbody\r\n");
        if (!PumpUntil([&] { return LastRecordNumber(UserDataDir) > before; }, 30s)) {
            state.SkipWithError("a delivery was not recorded within 30 s");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_latencies.push_back(seconds);
        // The queue goes idle before the next delivery, as between two mails.
        PumpUntil([&] { return !form.Tasks().Working; }, 30s);
    }
    push.StopAll();
}

// The floor: the timer alone, at a check interval of one minute, notices a
// message a minute after it came at worst (half of it on average).
void BM_FloorCheckInterval60s(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(60.0);
}

void BM_Idle20Accounts(benchmark::State& state) {
    TDovecotServer& server = *g_server;
    const int quietSeconds = g_quietSeconds;
    QuietWindows windows;
    TOnlineForm form(windows);
    TPushWatchers push(form);
    AccountTable.clear();
    for (int n = 1; n <= kAccounts; ++n)
        AccountTable.push_back(Account(server, 100 + n, "idle" + std::to_string(n)));
    // The first connection pays for things made once per process (the TLS
    // context with its trust store): a warm-up watcher takes that out of the
    // figure for the twenty.
    {
        TPushWatchers warm(form);
        TAcnts saved = AccountTable;
        AccountTable = {Account(server, 99, "idle1")};
        warm.Start();
        PumpUntil(
            [&] { return warm.Watcher(99) && warm.Watcher(99)->State() == TPushState::Idling; },
            20s);
        warm.StopAll();
        AccountTable = saved;
    }
    const long rssBefore = StatusKilobytes("VmRSS:");
    push.Start();
    const bool all = PumpUntil(
        [&] {
            for (int n = 1; n <= kAccounts; ++n)
                if (!push.Watcher(100 + n) || push.Watcher(100 + n)->State() != TPushState::Idling)
                    return false;
            return true;
        },
        60s);
    if (!all) {
        state.SkipWithError("not every watcher reached IDLE within 60 s");
        return;
    }
    const long rssAfter = StatusKilobytes("VmRSS:");
    long long switches = 0;
    double cpu = 0;
    for (auto _ : state) {
        const long long switchesBefore = ContextSwitches();
        const double cpuBefore = CpuSeconds();
        // The main thread sleeps too: nothing but the watchers could wake.
        std::this_thread::sleep_for(std::chrono::seconds(quietSeconds));
        switches = ContextSwitches() - switchesBefore;
        cpu = CpuSeconds() - cpuBefore;
        state.SetIterationTime(cpu);
    }
    const auto stopStart = Clock::now();
    push.StopAll();
    const double stopSeconds = std::chrono::duration<double>(Clock::now() - stopStart).count();
    state.counters["rss_added_MB"] = static_cast<double>(rssAfter - rssBefore) / 1024.0;
    state.counters["wakeups"] = static_cast<double>(switches);
    state.counters["quiet_s"] = quietSeconds;
    state.counters["stop_all_s"] = stopSeconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TDovecotServer::TUsers users{{"lat", "pw"}};
    for (int n = 1; n <= kAccounts; ++n)
        users.push_back({"idle" + std::to_string(n), "pw"});
    std::string why;
    bool mustFail = false;
    auto server = TDovecotServer::StartOrExplain(users, why, mustFail);
    if (!server) {
        std::printf("bench_push: no Dovecot here (%s)\n", why.c_str());
        return mustFail ? 1 : 0;
    }
    g_server = server.get();
    TempDir dir;
    UserDataDir = dir.wide();
    {
        TIniFileW ini(UserDataDir + u"/settings.ini");
        ini.WriteString(u"Main", u"CAFile", Utf8ToWide(server->CaFile()));
    }
    if (const char* s = std::getenv("OSTREL_BENCH_IDLE_SECONDS"))
        g_quietSeconds = std::clamp(std::atoi(s), 1, 600);
    benchmark::RegisterBenchmark("BM_PushDeliveryToRecord", BM_PushDeliveryToRecord)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kDeliveries);
    benchmark::RegisterBenchmark("BM_FloorCheckInterval60s", BM_FloorCheckInterval60s)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_Idle20Accounts", BM_Idle20Accounts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_latencies.size() == static_cast<std::size_t>(kDeliveries)) {
        std::sort(g_latencies.begin(), g_latencies.end());
        const double median = (g_latencies[kDeliveries / 2 - 1] + g_latencies[kDeliveries / 2]) / 2;
        const double worst = g_latencies.back();
        std::printf("push latency over %d deliveries: median %.3f s (target <= 1 s), worst %.3f s "
                    "(target <= 2 s)\n",
                    kDeliveries, median, worst);
        std::printf("ratio median / floor (a check interval of 60 s): %.4f\n", median / 60.0);
        std::printf("ratio worst / floor (a check interval of 60 s): %.4f\n", worst / 60.0);
    }
    AccountTable.clear();
    benchmark::Shutdown();
    return 0;
}
