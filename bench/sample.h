#pragma once
// Google Benchmark set up so that each figure is of single calls: every repetition times one call,
// the repetitions of ours and of its anchor run in random turns in the same run, and the report
// gives the median and p99 of the calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline double p99(const std::vector<double>& v) {
    if (v.empty()) {
        return 0;
    }
    std::vector<double> s(v);
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(s.size())))];
}

// Times the call by the steady clock alone: the library's own timing of a one-iteration run also
// reads the process's CPU time, which costs more than a short call.
template <class Call>
void each_call(benchmark::State& state, Call&& call) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        call();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// VYRE_BENCH_SHORT=1 runs each figure once: the test suite's check that every benchmark still runs
// to its end, not a measurement.
inline bool short_run() {
    const char* s = std::getenv("VYRE_BENCH_SHORT");
    return s && *s && std::string_view(s) != "0";
}

inline void per_call(benchmark::internal::Benchmark* b, int calls) {
    b->Iterations(1)
        ->UseManualTime()
        ->Repetitions(short_run() ? 1 : calls)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("p99", p99)
        ->Unit(benchmark::kMicrosecond);
}

// A figure's target against the anchor of the same run: the median of `ours` over the median of
// `anchor` at most `ratio`, or, where the target is the time the code adds, the difference of the
// medians at most `added_us` microseconds.
struct Target {
    std::string ours;
    std::string anchor;
    double ratio = 0;
    double added_us = 0;
};

// Keeps each benchmark's median beside the console's table: a one-repetition run has no
// aggregates, and its single call stands for the median.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) {
                continue;
            }
            const std::string& name = r.run_name.function_name;
            const double us = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians_[name] = us;
            } else if (r.run_type == Run::RT_Iteration && !medians_.count(name)) {
                medians_[name] = us;
            }
        }
    }
    const double* median(const std::string& name) const {
        const auto it = medians_.find(name);
        return it == medians_.end() ? nullptr : &it->second;
    }

  private:
    std::map<std::string, double> medians_;
};

// Prints each target's verdict; a figure that was not run (filtered out, or its fixture missing)
// is said so and is no miss. Times are in the benchmarks' unit, microseconds.
inline void print_verdicts(const MedianReporter& medians, const std::vector<Target>& targets) {
    if (!targets.empty()) {
        std::printf("against the anchors of this run (medians)%s\n",
                    short_run() ? " (short run: one call each, no verdict)" : "");
    }
    for (const Target& t : targets) {
        const double* ours = medians.median(t.ours);
        const double* anchor = medians.median(t.anchor);
        if (!ours || !anchor) {
            std::printf("  %s against %s: not run\n", t.ours.c_str(), t.anchor.c_str());
            continue;
        }
        if (t.added_us > 0) {
            const double added = *ours - *anchor;
            std::printf(
                "  %s adds %.3f us to %s (%.3f against %.3f us; target at most %.3f us): %s\n",
                t.ours.c_str(), added, t.anchor.c_str(), *ours, *anchor, t.added_us,
                added <= t.added_us ? "met" : "MISSED");
            continue;
        }
        const double ratio = *ours / std::max(*anchor, 1e-9);
        std::printf("  %s against %s %.3fx (%.3f against %.3f us; target at most %.2fx): %s\n",
                    t.ours.c_str(), t.anchor.c_str(), ratio, *ours, *anchor, t.ratio,
                    ratio <= t.ratio ? "met" : "MISSED");
    }
}

inline int run(int argc, char** argv, const std::vector<Target>& targets = {}) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_verdicts(reporter, targets);
    std::fflush(stdout);
    return 0;
}

}  // namespace bench
