#pragma once
// Google Benchmark set up so that each figure is of single calls: every repetition times one call,
// the repetitions of ours and of its anchor run in random turns in the same run, and the report
// gives the median and p99 of the calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

inline int run(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
