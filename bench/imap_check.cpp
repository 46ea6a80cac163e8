// Our first and second check of an IMAP account on a local Dovecot, timed
// whole: connection, STARTTLS or TLS, login, the mailbox list, identifiers,
// headers and sizes, the store records and the UID file. bench/imap_check.sh
// starts the server, times the limit and floor clients and prints the
// ratios; run alone, this program only says so.

#include "bench/MailCheckBench.h"
#include "net/ImapClient.h"
#include "net/LineConnection.h"

#include <cstdio>
#include <vector>

namespace {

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
    const Target big{"IMAP", "big", "OSTREL_BENCH_IMAP_PORT", false};
    const Target bigTls{"IMAP", "big", "OSTREL_BENCH_IMAPS_PORT", true};
    const Target delayed{"IMAP", "small", "OSTREL_BENCH_PROXY_PORT", false};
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
