// Our first and second check of a POP3 mailbox on a local Dovecot, timed
// whole: connection, listing, headers and sizes, the store records and the
// UID file. bench/pop3_check.sh starts the server, times the floor client
// and prints the ratios; run alone, this program only says so.

#include "bench/MailCheckBench.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (Env("OSTREL_BENCH_POP3_PORT").empty()) {
        std::printf("bench_pop3_check needs a server: run through bench/pop3_check.sh\n");
        return 0;
    }
    SetCodePage("WINDOWS-1252");
    const Target big{"POP3", "big", "OSTREL_BENCH_POP3_PORT", false};
    const Target bigTls{"POP3", "big", "OSTREL_BENCH_POP3S_PORT", true};
    const Target delayed{"POP3", "small", "OSTREL_BENCH_PROXY_PORT", false};
    auto setup = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    };
    setup(benchmark::RegisterBenchmark("BM_first_plain", FirstCheck, big));
    setup(benchmark::RegisterBenchmark("BM_first_tls", FirstCheck, bigTls));
    setup(benchmark::RegisterBenchmark("BM_second_plain", SecondCheck, big));
    benchmark::RegisterBenchmark("BM_first_delayed", FirstCheck, delayed)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
