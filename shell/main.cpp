// The shell program: the stand-in Windows, the log hooks, the owners of the commands, then the
// start-up.
#include <QQuickWindow>
#include <cstdio>
#include <cstdlib>

#include "base/heap.h"
#include "shell/app/app.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "win/sim/sim.h"

int main(int argc, char** argv) {
    // The shell runs all day: what its start frees goes back to the system.
    base::fix_heap_thresholds();
    // The shell's pages are small windows of text and shapes: drawn in software, their frames skip
    // the software GL stack this machine would otherwise put under them (its heap, its threads and
    // a read-back of each frame). A QT_QUICK_BACKEND of the user's still chooses.
    if (!std::getenv("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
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
