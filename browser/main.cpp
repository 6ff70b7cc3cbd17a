// The browser program: the stand-in Windows, the manifest built on its own thread, then the
// application.
#include <cstdio>
#include <string>
#include <vector>

#include "base/heap.h"
#include "browser/core/entry.h"
#include "browser/manifest/manifest.h"
#include "browser/ui/assets.h"
#include "framework/qt/scene_graph.h"
#include "win/sim/sim.h"

int main(int argc, char** argv) {
    // A browser stays open all day: what its start frees goes back to the system.
    base::fix_heap_thresholds();
    fw::qt::use_software_scene_graph();
    if (auto r = win::sim::init(); !r) {
        std::fprintf(stderr, "vyrebrowser: %s\n", r.error().c_str());
        return 1;
    }
    browser::set_process_args(std::vector<std::string>(argv, argv + argc));
    auto ctx = browser::manifest::assemble_on_big_stack(browser::ui::asset_table());
    if (!ctx) {
        std::fprintf(stderr, "vyrebrowser: %s\n", ctx.error().c_str());
        return 1;
    }
    return browser::run(std::move(*ctx));
}
