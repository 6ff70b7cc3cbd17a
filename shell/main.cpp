// The shell program: the stand-in Windows, the log hooks, the owners of the commands, then the
// start-up.
#include <cstdio>

#include "base/heap.h"
#include "framework/qt/scene_graph.h"
#include "shell/app/app.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "win/sim/sim.h"

int main(int argc, char** argv) {
    // The shell runs all day: what its start frees goes back to the system.
    base::fix_heap_thresholds();
    fw::qt::use_software_scene_graph();
    if (auto r = win::sim::init(); !r) {
        std::fprintf(stderr, "vyreshell: %s\n", r.error().c_str());
        return 1;
    }
    shell::app::connect_logs();
    if (auto r = shell::app::register_owners(); !r) {
        shell::platform::write_log("startup", r.error());
        std::fprintf(stderr, "vyreshell: %s\n", r.error().c_str());
        return 1;
    }
    return shell::app::run(argc, argv, shell::commands::invoke_handler);
}
