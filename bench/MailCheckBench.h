/*
 * Builds one account from environment variables (port, password, CA file), checks it against a
 * local server, and keeps its data in a per-process folder under the temp directory. FirstCheck
 * times checks that each start from an empty folder. SecondCheck times checks that follow one
 * untimed check. A posted note ends the run with an exception, and peak resident memory is
 * reported as a counter.
 */
#pragma once
// What the POP3 and IMAP check benchmarks share: a silent task host, one
// account on the local Dovecot the bench script started, and the timed first
// and second checks.

#include "core/CodePage.h"
#include "online/CheckIMAP.h"
#include "online/CheckPOP3.h"
#include "online/TaskHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class SilentHost : public TaskHost {
public:
    bool AskPasswordFor(int32_t, char, TAcnt&) override { return false; }
    // Sums the numbers of the notes posted; Check counts any nonzero sum as a failed check.
    void Post(TTaskEvent event) override {
        if (const auto* note = std::get_if<TNote>(&event))
            notes += note->Number;
    }
    void Step(TQueueStep) override {}
    int notes = 0;
};

// An unset variable gives an empty string, on which std::stoi throws, so a missing port variable
// ends the benchmark.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct Target {
    const char* protocol;
    const char* user;
    const char* portVariable;
    bool tls;
};

struct BenchData {
    std::filesystem::path dir;
    SilentHost host;
    TWorkerContext context;

    Target target;

    explicit BenchData(const Target& checked) : target(checked) {
        dir = std::filesystem::temp_directory_path() /
              ("ostrel-bench-data-" + std::to_string(::getpid()));
        TAcnt a;
        a.AcntType = 0;
        a.Protocol = Utf8ToWide(target.protocol);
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
        // Any protocol other than "IMAP" runs the POP3 check.
        int32_t n =
            target.protocol == std::string("IMAP") ? CheckIMAP(context, 0) : CheckPOP3(context, 0);
        if (host.notes)
            throw std::runtime_error("the check failed (note 5)");
        return n;
    }
};

void SetPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void FirstCheck(benchmark::State& state, Target target) {
    BenchData data(target);
    int32_t found = 0;
    for (auto _ : state) {
        // Emptying the folder is left out of the timing, so each timed check runs as on an account
        // never checked before.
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
    // This untimed check stores what the server holds, so the timed checks measure a check that
    // finds only what is new.
    data.Check();
    int32_t found = 0;
    for (auto _ : state)
        found = data.Check();
    state.counters["messages_new"] = found;
    SetPeak(state);
}

} // namespace
