#pragma once
// The command owners of the shell core: the commands whose work is the core's own (quitting, the
// log, the settings window's pending tab) or needs the running shell (saving the settings, which
// applies them to its windows); and the core's one registration with what it reaches of the
// subsystems above it.
#include <functional>
#include <optional>
#include <utility>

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
    StartTable start_table = nullptr;
    // What applying changed settings reaches in the running shell, for the core's own writes.
    settings::NeighboursFor settings_neighbours;
    // The window manager's way of bringing a window to the front, for the shell's own windows.
    std::function<base::Status(int64_t hwnd)> force_foreground;
    // The parts of that table above the core, which the shell's assembly builds it with.
    CursorSchemeApply cursor_scheme_apply = nullptr;
    WidgetWindowsSync widget_windows_sync = nullptr;
    EqFileOps eq_file_ops;
    // The control centre's rows of the devices: Wi-Fi and Bluetooth (on, off or no such radio),
    // airplane mode and the lighting program.
    std::function<base::Result<std::pair<std::optional<bool>, std::optional<bool>>>()> radio_states;
    std::function<base::Result<bool>()> airplane_mode_on;
    std::function<base::Result<bool>()> signal_rgb_installed;
};

// The dock's holds in the running shell: the start menu's and the tour's flags and the window
// manager's preview popup.
DockHolds shell_dock_holds();

// The core's one registration: takes its neighbours from the wiring, then registers its owners.
base::Status register_core(const Wiring& wiring);

}  // namespace shell::core
