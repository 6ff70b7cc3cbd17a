// The browser's permission decision for a framework function called from its page view, against
// a plain hash-map lookup of the same name; the decision must not allocate.
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/testing/allocations.h"
#include "bench/sample.h"
#include "browser/manifest/manifest.h"

namespace {

const fw::PermissionTable& table() {
    static const fw::PermissionTable t = browser::manifest::permission_table();
    return t;
}

const std::unordered_map<std::string_view, bool>& map() {
    static const std::unordered_map<std::string_view, bool> m = [] {
        std::unordered_map<std::string_view, bool> out;
        for (const std::string& name : table().allowed) {
            out.emplace(name, true);
        }
        return out;
    }();
    return m;
}

constexpr int k_calls = 20000;
// One decision is shorter than a reading of the clock: each figure is of this many in a row.
constexpr int k_batch = 1000;
// A name late in the sorted list, so a scan would show.
constexpr std::string_view k_fn = "window:toggle_maximize";

void per_call(benchmark::internal::Benchmark* b) {
    bench::per_call(b, k_calls);
}

void BM_PermissionDecision(benchmark::State& state) {
    const fw::PermissionTable& t = table();
    const size_t before = base::testing::allocations();
    bool allowed = true;
    bench::each_call(state, [&] {
        for (int i = 0; i < k_batch; ++i) {
            allowed = allowed & t.allows_view(k_fn, "ui", "main", true);
            benchmark::DoNotOptimize(allowed);
        }
    });
    benchmark::DoNotOptimize(allowed);
    state.counters["allocations"] = static_cast<double>(base::testing::allocations() - before);
    if (!allowed) {
        state.SkipWithError("the page view was refused");
    }
}
BENCHMARK(BM_PermissionDecision)->Apply(per_call);

void BM_MapLookup(benchmark::State& state) {
    const auto& m = map();
    bool allowed = true;
    bench::each_call(state, [&] {
        for (int i = 0; i < k_batch; ++i) {
            auto it = m.find(k_fn);
            allowed = allowed & (it != m.end() && it->second);
            benchmark::DoNotOptimize(allowed);
        }
    });
    benchmark::DoNotOptimize(allowed);
}
BENCHMARK(BM_MapLookup)->Apply(per_call);

}  // namespace

int main(int argc, char** argv) {
    (void)table();
    (void)map();
    return bench::run(argc, argv, {{"BM_PermissionDecision", "BM_MapLookup", 2.0}});
}
