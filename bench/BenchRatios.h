#pragma once
// What every benchmark program prints: Google Benchmark's console table,
// then its figures as ratios against their floors. The reporter keeps each
// benchmark's time per iteration over all its runs, repetitions included,
// so that a ratio is not taken from one noisy run.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// CPU time where other work on a shared machine would only stretch real
// time; real time where the work measured waits on other threads or sockets.
enum class TBenchClock { Real, Cpu };

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            if (!totals_.count(name))
                names_.push_back(name);
            Total& t = totals_[name];
            t.real += run.real_accumulated_time;
            t.cpu += run.cpu_accumulated_time;
            t.iterations += static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration; nothing when the benchmark did not run.
    std::optional<double> Seconds(const std::string& name, TBenchClock clock) const {
        const auto it = totals_.find(name);
        if (it == totals_.end())
            return std::nullopt;
        const Total& t = it->second;
        return (clock == TBenchClock::Cpu ? t.cpu : t.real) / t.iterations;
    }

    // mine / floor, when both ran and the floor took any time.
    std::optional<double> Ratio(const std::string& mine, const std::string& floor,
                                TBenchClock clock) const {
        const std::optional<double> a = Seconds(mine, clock);
        const std::optional<double> b = Seconds(floor, clock);
        if (!a || !b || *b <= 0)
            return std::nullopt;
        return *a / *b;
    }

    // The benchmarks that ran, in the order they ran.
    const std::vector<std::string>& Names() const { return names_; }

private:
    struct Total {
        double real = 0, cpu = 0, iterations = 0;
    };
    std::map<std::string, Total> totals_;
    std::vector<std::string> names_;
};
