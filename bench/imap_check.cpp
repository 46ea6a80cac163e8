// Our first and second check of an IMAP account on a local Dovecot, timed
// whole: connection, STARTTLS or TLS, login, the mailbox list, identifiers,
// headers and sizes, the store records and the UID file. bench/imap_check.sh
// starts the server, times the limit and floor clients and prints the
// ratios; run alone, this program only says so.

#include "core/CodePage.h"
#include "net/ImapClient.h"
#include "net/LineConnection.h"
#include "online/CheckIMAP.h"
#include "online/TaskHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

class SilentHost : public TaskHost {
public:
    bool AskPasswordFor(int32_t, char, TAcnt&) override { return false; }
    void ReportNew(int32_t, uint8_t) override {}
    void ReportNote(int32_t number, uint8_t) override { notes += number; }
    void ReportArrival(int32_t) override {}
    void PauseCheckTimer() override {}
    void ResumeCheckTimer() override {}
    void TaskDone() override {}
    int notes = 0;
};

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct Target {
    const char* user;
    const char* portVariable;
    bool tls;
};

struct BenchData {
    std::filesystem::path dir;
    SilentHost host;
    TWorkerContext context;

    explicit BenchData(const Target& target) {
        dir = std::filesystem::temp_directory_path() /
              ("ostrel-bench-data-" + std::to_string(::getpid()));
        TAcnt a;
        a.AcntType = 0;
        a.Protocol = u"IMAP";
        a.POPServer = u"127.0.0.1";
        a.POPPort = std::stoi(Env(target.portVariable));
        a.SSL = target.tls;
        a.POPUser = Utf8ToWide(target.user);
        a.POPPass = Utf8ToWide(Env("OSTREL_BENCH_PASSWORD"));
        a.OnlyNew = true;
        a.AcntNo = 1;
        context.Accounts = {a};
        context.UserDataDir = Utf8ToWide(dir.string());
        context.Connection = MakeConnectionSettings(30, 60, Env("OSTREL_BENCH_CAFILE"));
        context.Host = &host;
        Clear();
    }
    ~BenchData() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Clear() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir);
    }
    int32_t Check() {
        int32_t n = CheckIMAP(context, 0);
        if (host.notes)
            throw std::runtime_error("the check failed (note 5)");
        return n;
    }
};

void SetPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void FirstCheck(benchmark::State& state, Target target) {
    BenchData data(target);
    int32_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data.Clear();
        state.ResumeTiming();
        found = data.Check();
    }
    state.counters["messages"] = found;
    SetPeak(state);
}

void SecondCheck(benchmark::State& state, Target target) {
    BenchData data(target);
    data.Check();
    int32_t found = 0;
    for (auto _ : state)
        found = data.Check();
    state.counters["messages_new"] = found;
    SetPeak(state);
}

// The client alone, as the limit client works: the same exchange as the
// check, the headers and sizes kept in memory and nothing parsed or stored.
void ClientOnly(benchmark::State& state, Target target) {
    const TConnectionSettings settings = MakeConnectionSettings(30, 60, Env("OSTREL_BENCH_CAFILE"));
    std::size_t bytes = 0;
    for (auto _ : state) {
        TLineConnection conn(settings);
        conn.Connect("127.0.0.1", static_cast<uint16_t>(std::stoi(Env(target.portVariable))),
                     target.tls);
        TImapClient client(conn);
        client.Open(target.user, Env("OSTREL_BENCH_PASSWORD"));
        std::vector<TImapHeaderResult> results;
        for (const auto& box : client.List()) {
            if (!box.selectable)
                continue;
            const auto uids = client.Uids(client.Select(box.name));
            client.HeadersAndSizes(uids, [&](const TImapHeaderResult& r) { results.push_back(r); });
        }
        client.Logout();
        bytes = 0;
        for (const auto& r : results)
            bytes += r.header.size();
    }
    state.counters["header_bytes"] = static_cast<double>(bytes);
}

} // namespace

int main(int argc, char** argv) {
    if (Env("OSTREL_BENCH_IMAP_PORT").empty()) {
        std::printf("bench_imap_check needs a server: run through bench/imap_check.sh\n");
        return 0;
    }
    SetCodePage("WINDOWS-1252");
    const Target big{"big", "OSTREL_BENCH_IMAP_PORT", false};
    const Target bigTls{"big", "OSTREL_BENCH_IMAPS_PORT", true};
    const Target delayed{"small", "OSTREL_BENCH_PROXY_PORT", false};
    auto setup = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    };
    setup(benchmark::RegisterBenchmark("BM_first_plain", FirstCheck, big));
    setup(benchmark::RegisterBenchmark("BM_first_tls", FirstCheck, bigTls));
    setup(benchmark::RegisterBenchmark("BM_second_plain", SecondCheck, big));
    setup(benchmark::RegisterBenchmark("BM_client_plain", ClientOnly, big));
    setup(benchmark::RegisterBenchmark("BM_client_tls", ClientOnly, bigTls));
    benchmark::RegisterBenchmark("BM_first_delayed", FirstCheck, delayed)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
