// The launcher list served warm against nlohmann's dump of the same answer, and the start menu's
// file search against a bare listing of the same four folders, on a stand-in root of their own.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/json.h"
#include "bench/sample.h"
#include "shell/apps/apps.h"
#include "shell/apps/files.h"
#include "win/shell.h"
#include "win/sim/apps.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::apps;

namespace {

// Everything is prepared before a benchmark starts: main seeds the launcher's entries and the user
// folders, builds the launcher list once and checks it, then parses its text into g_answer. The
// anchor therefore dumps the same entries that the benchmark beside it serves. Both file
// benchmarks take their folders from user_file_folders, the function the seeding wrote through, so
// they read the same files.
constexpr int k_calls = 2000;

win::sim::TestRoot* g_root = nullptr;
base::Json g_answer;  // the warm answer as a value, for the anchor

void seed_launcher() {
    std::vector<win::sim::StartApp> apps;
    for (int i = 0; i < 400; ++i) {
        apps.push_back(
            {"App number " + std::to_string(i), "Maker.App" + std::to_string(i), "", "", ""});
    }
    win::sim::set_start_apps(apps);
    const auto desktop = *win::known_folder(win::KnownFolder::desktop);
    fs::create_directories(desktop);
    // Each shortcut has its own name and address, so no two are the same entry; main counts on all
    // 100 of them.
    for (int i = 0; i < 100; ++i) {
        std::ofstream(desktop / ("Shortcut " + std::to_string(i) + ".url"))
            << "[InternetShortcut]\r\nURL=steam://rungameid/" << i << "\r\n";
    }
}

void seed_files() {
    for (const auto& f : user_file_folders()) {
        fs::create_directories(f.folder);
        for (int i = 0; i < 1250; ++i) {
            // Numbers run to 1249, so the query "file 12" fits 61 names in each folder: 12, 120 to
            // 129 and 1200 to 1249.
            std::ofstream(f.folder / ("file " + std::to_string(i) +
                                      (f.place == "Recent" ? ".txt.lnk" : ".txt")))
                << "x";
        }
    }
}

void BM_WarmLauncherApps(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto text = launcher_apps_answer(false);
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_WarmLauncherApps)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_WarmLauncherApps_Anchor_NlohmannDump(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto text = g_answer.dump();
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_WarmLauncherApps_Anchor_NlohmannDump)->Apply([](auto* b) {
    bench::per_call(b, k_calls);
});

void BM_StartFiles(benchmark::State& state) {
    bench::each_call(state, [&] {
        auto text = user_files_json(start_files("file 12"));
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_StartFiles)->Apply([](auto* b) { bench::per_call(b, 200); });

void BM_StartFiles_Anchor_BareListing(benchmark::State& state) {
    bench::each_call(state, [&] {
        size_t n = 0;
        for (const auto& f : user_file_folders()) {
            // With an error code, a folder that cannot be opened gives an empty listing instead of
            // an exception.
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(f.folder, ec)) {
                // Adding up the name lengths makes the loop use each name it reads.
                n += e.path().filename().native().size();
            }
        }
        benchmark::DoNotOptimize(n);
    });
}
BENCHMARK(BM_StartFiles_Anchor_BareListing)->Apply([](auto* b) { bench::per_call(b, 200); });

}  // namespace

int main(int argc, char** argv) {
    win::sim::TestRoot root;
    g_root = &root;
    seed_launcher();
    seed_files();
    auto warm = build_launcher_apps(false);
    // 400 start apps and 100 shortcuts make 500; on fewer entries or an empty search the timings
    // would mean nothing.
    if (warm.size() != 500 || start_files("file 12").empty()) {
        std::fprintf(stderr, "the benchmark's fixture does not read back (%zu entries)\n",
                     warm.size());
        return 1;
    }
    // Parsed here once, so the anchor's figure holds the dump alone.
    g_answer = *base::parse_json(launcher_apps_json(warm));
    return bench::run(argc, argv,
                      {{"BM_WarmLauncherApps", "BM_WarmLauncherApps_Anchor_NlohmannDump", 3.0},
                       {"BM_StartFiles", "BM_StartFiles_Anchor_BareListing", 2.0}});
}
