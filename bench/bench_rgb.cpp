// The lighting catalogue against its anchor in the same run: building the catalogue of 300 effect
// files and 1,000 library entries against reading those same files and parsing the library file
// (should stay under 3 times).
#include <fstream>
#include <string>

#include "base/file.h"
#include "base/json.h"
#include "bench/sample.h"
#include "shell/devices/rgb_catalogue.h"
#include "win/sim/sim.h"

using namespace shell;
namespace fs = std::filesystem;

namespace {

constexpr int k_calls = 40;

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The scratch root is the first member, so it exists before the constructor body builds paths
// under it and is destroyed after the members that name those paths.
struct World {
    win::sim::TestRoot root;
    devices::RgbSources sources;
    std::vector<fs::path> files;

    World() {
        const fs::path base = root.path() / "rgb";
        sources.engine_dir = base / "VortxEngine";
        sources.own_dir = base / "Own";
        sources.library_file = base / "catalog_en.json";
        // One page text serves all 300 files: six numeric properties and one combobox in the head,
        // then 6,000 bytes of body that hold no properties.
        std::string page = "<html><head>";
        for (int s = 0; s < 6; ++s) {
            page += "<meta property=\"p" + std::to_string(s) +
                    "\" label=\"Setting\" type=\"number\" min=\"0\" max=\"100\" default=\"5\">";
        }
        page += "<meta property=\"dir\" type=\"combobox\" values=\"Left, Right, Up, Down\">";
        page += "</head><body>" + std::string(6000, 'x') + "</body></html>";
        for (int i = 0; i < 300; ++i) {
            // The first 200 files go to the engine's tree, 20 in each of Group0 to Group9, and the
            // last 100 lie flat in own_dir. So i = 57 lands in Group7, and i = 257 directly in
            // own_dir.
            const fs::path dir = i < 200 ? sources.engine_dir / "app-2.4.9" / "Signal-x64" /
                                               "Effects" / ("Group" + std::to_string(i % 10))
                                         : *sources.own_dir;
            files.push_back(dir / ("Effect " + std::to_string(i) + ".html"));
            write(files.back(), page);
        }
        base::Json lib = base::Json::object();
        for (int i = 0; i < 1000; ++i) {
            // Braced pairs that start with a string become JSON objects, so tags is an object with
            // two keys, not an array. requires_pro is true for every seventh id from 0 to 994, 143
            // in all.
            lib["id" + std::to_string(i)] = {
                {"name", "Library effect " + std::to_string(i)},
                {"description", std::string(220, 'd')},
                {"image", "https://example.invalid/" + std::to_string(i) + ".png"},
                {"requires_pro", i % 7 == 0},
                {"tags", {{"audio", true}, {"ambient", true}}}};
        }
        write(sources.library_file, base::dump_compact(lib));
    }
};

// Built on first use. Both benchmarks fetch it before they enter each_call, so writing the files
// stays out of the measured body whichever of them runs first.
World& world() {
    static World w;
    return w;
}

void BM_Catalogue(benchmark::State& state) {
    auto& w = world();
    bench::each_call(state, [&] {
        auto list = devices::list_rgb_effects(w.sources);
        benchmark::DoNotOptimize(list);
    });
}

// Relies on World having written each listed file, since a failed read would have no size to add.
// The sum gives the reads a result that DoNotOptimize can hold on to.
void BM_AnchorReadAndParse(benchmark::State& state) {
    auto& w = world();
    bench::each_call(state, [&] {
        size_t bytes = 0;
        for (const auto& f : w.files)
            bytes += base::read_file(f)->size();
        auto lib = base::parse_json(*base::read_file(w.sources.library_file));
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(lib);
    });
}

}  // namespace

BENCHMARK(BM_Catalogue)->Apply([](auto* b) { bench::per_call(b, k_calls); });
BENCHMARK(BM_AnchorReadAndParse)->Apply([](auto* b) { bench::per_call(b, k_calls); });

int main(int argc, char** argv) {
    // The strings repeat the names of the registered functions, so a rename has to change both.
    return bench::run(argc, argv, {{"BM_Catalogue", "BM_AnchorReadAndParse", 3.0}});
}
