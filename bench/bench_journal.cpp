// The change journal at 1 MB: recording one entry and asking whether a kind is open, against
// nlohmann's parse and pretty dump of the same file, on a stand-in root of its own whose
// PowerShell answers the time stamp at once.
#include <chrono>
#include <cstdio>
#include <string>

#include "base/file.h"
#include "base/json.h"
#include "bench/sample.h"
#include "shell/services/journal.h"
#include "win/sim/sim.h"

using base::Json;
using namespace shell::services;

namespace {

constexpr int k_calls = 200;

std::string g_journal;  // the 1 MB file as the shell writes it

// A journal as a long-used installation has it: the script's registry tweaks with the shell's
// own entries between them, all but the last few undone.
std::string one_megabyte_journal() {
    Json list = Json::array();
    for (int i = 0; base::dump_pretty(list).size() < 1'000'000; ++i) {
        if (i % 10 == 0) {
            list.push_back(Json{{"id", "app-17000000" + std::to_string(i) + "-500"},
                                {"kind", "wallpaper"},
                                {"tweak", "app:wallpaper"},
                                {"ts", "2026-12-16T22:15:03.1234567+01:00"},
                                {"previous", "C:\\Users\\me\\Pictures\\wall" + std::to_string(i)},
                                {"previousPosition", 4},
                                {"undone", true}});
            continue;
        }
        list.push_back(Json{{"id", "5f0c8a1e-8d2b-4c55-9a61-" + std::to_string(100000000000 + i)},
                            {"tweak", "visual.animations"},
                            {"kind", "registry"},
                            {"ts", "2026-12-16T22:15:03.1234567+01:00"},
                            {"path", "HKCU:\\Control Panel\\Desktop\\WindowMetrics"},
                            {"name", "MinAnimate"},
                            {"keyCreated", false},
                            {"existed", true},
                            {"oldType", "String"},
                            {"oldValue", "1"},
                            {"newType", "String"},
                            {"newValue", "0"},
                            {"backup",
                             "C:\\Users\\me\\AppData\\Local\\Vyreshell\\backups\\20261216-221503\\"
                             "HKCU_Control_Panel_Desktop_WindowMetrics.reg"},
                            {"undone", i < 2000}});
    }
    return base::dump_pretty(list);
}

void put_journal() {
    if (!base::write_file_atomic(changes_path(), g_journal)) {
        std::fprintf(stderr, "cannot write the journal\n");
        std::abort();
    }
}

// Each call starts from the same 1 MB file; putting it back is not timed.
void BM_RecordChange(benchmark::State& state) {
    for (auto _ : state) {
        put_journal();
        const auto start = std::chrono::steady_clock::now();
        auto r = record_change(Json{{"kind", "cursors"},
                                    {"tweak", "app:cursors"},
                                    {"previous", Json{{"Arrow", ""}}},
                                    {"backup", "C:\\b\\cursors.reg"}});
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(r);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_RecordChange)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_HasOpenChange(benchmark::State& state) {
    put_journal();
    bench::each_call(state, [&] {
        bool open = has_open_change("cursors");
        benchmark::DoNotOptimize(open);
    });
}
BENCHMARK(BM_HasOpenChange)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_Journal_Anchor_NlohmannParseAndPrettyDump(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto text = Json::parse(g_journal).dump(2);
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_Journal_Anchor_NlohmannParseAndPrettyDump)->Apply([](auto* b) {
    bench::per_call(b, k_calls);
});

}  // namespace

int main(int argc, char** argv) {
    win::sim::TestRoot root;
    g_journal = one_megabyte_journal();
    put_journal();
    if (load_changes().empty() || !record_change(Json{{"kind", "x"}}).ok() ||
        load_changes().back().value("ts", "").empty()) {
        std::fprintf(stderr, "the benchmark's journal does not read back with a time stamp\n");
        return 1;
    }
    std::printf("journal of %zu bytes\n", g_journal.size());
    return bench::run(argc, argv,
                      {{"BM_RecordChange", "BM_Journal_Anchor_NlohmannParseAndPrettyDump", 2.0},
                       {"BM_HasOpenChange", "BM_Journal_Anchor_NlohmannParseAndPrettyDump", 2.0}});
}
