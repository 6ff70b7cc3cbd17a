#pragma once
// The command owners of the shell core: the commands whose work is the core's own (quitting, the
// log, the settings window's pending tab) or needs the running shell (saving the settings, which
// applies them to its windows); and the core's one registration with what it reaches of the
// subsystems above it.
//
// Threads: register_core runs once, on the thread that puts the shell together, before the event
// loop. The owners it registers run where their rows say: synchronous ones on the event loop,
// the others on the workers or the blocking pool.
#include <functional>
#include <optional>
#include <utility>

#include "base/needed.h"
#include "base/result.h"
#include "shell/core/dock.h"
#include "shell/core/lifecycle.h"
#include "shell/core/start.h"
#include "shell/settings/apply.h"

namespace shell::core {

// Registers them with the command interface; fails when one of their rows is already filled.
base::Status register_owners();
// The same for the owners of the notification list, the quiet mode, the on-screen display and
// the tour.
base::Status register_watcher_owners();

// What the core reaches of the subsystems above it, handed over by the program. Every entry is
// set: the program checks that before it registers anything.
struct Wiring {
    base::Needed<StartTable> start_table;
    // What applying changed settings reaches in the running shell, for the core's own writes.
    base::Needed<settings::NeighboursFor> settings_neighbours;
    // The window manager's way of bringing a window to the front, for the shell's own windows.
    base::Needed<std::function<base::Status(int64_t hwnd)>> force_foreground;
    // The parts of that table above the core, which the shell's assembly builds it with.
    base::Needed<CursorSchemeApply> cursor_scheme_apply;
    base::Needed<WidgetWindowsSync> widget_windows_sync;
    EqFileOpsOf<base::Needed> eq_file_ops;
    // The control centre's rows of the devices: Wi-Fi and Bluetooth (on, off or no such radio),
    // airplane mode and the lighting program.
    base::Needed<std::function<base::Result<std::pair<std::optional<bool>, std::optional<bool>>>()>>
        radio_states;
    base::Needed<std::function<base::Result<bool>()>> airplane_mode_on;
    base::Needed<std::function<base::Result<bool>()>> signal_rgb_installed;
};

// The dock's holds in the running shell: the start menu's and the tour's flags and the window
// manager's preview popup.
DockHolds shell_dock_holds();

// The core's one registration: takes its neighbours from the wiring, then registers its owners.
base::Status register_core(const Wiring& wiring);

}  // namespace shell::core
