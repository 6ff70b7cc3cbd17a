#pragma once
// The shell put together: the program's start-up and set-up step, every subsystem's command owners
// in one registration, and the start table filled from the running shell's subsystems.
#include <functional>

#include "base/given.h"
#include "base/result.h"
#include "framework/app.h"
#include "shell/core/lifecycle.h"
#include "shell/core/start.h"
#include "shell/looks/neighbours.h"
#include "shell/settings/apply.h"
#include "shell/wallpaper/wallpaper.h"

namespace shell::app {

// Sends the settings' and the command interface's log lines to the shell's log.
void connect_logs();

// Registers the owners of every subsystem, the command interface's own included, each with its
// part of the shell's wiring (shell/app/wiring.h). An empty entry of the wiring, a name the table
// lacks or a row filled twice fails: that is a fault of this build.
base::Status register_owners();

// What applying changed settings reaches in the running shell.
settings::Neighbours settings_neighbours(fw::App& app);
// The parts of that table from above the core, given from the wiring at registration (which
// keeps the leases with the registered owners); without a give that lives each answers that it
// is not available yet. Any thread.
[[nodiscard]] base::Lease give_cursor_scheme_apply(core::CursorSchemeApply apply);
[[nodiscard]] base::Lease give_widget_windows_sync(core::WidgetWindowsSync sync);
[[nodiscard]] base::Lease give_eq_file_ops(core::EqFileOps ops);

// What looks reach in the running shell.
looks::Neighbours looks_neighbours(fw::App& app);
// The running shell's side of the live wallpaper.
wallpaper::LivewallHost livewall_host(fw::App& app);

// The start table as the running shell fills it.
core::StartOps start_ops(fw::App& app);
// The same, once the watchdog started in the background waits on this process: the table the
// login's commands take their way past the gate from.
core::StartOps start_ops_once_watched(fw::App& app);

base::Status setup_app(bool config_missing, fw::App& app);

// The application's set-up step, told whether the settings file was missing at start.
using SetupStep = std::function<base::Status(bool config_missing, fw::App& app)>;
// The process entry: returns the exit code.
int run(int argc, char** argv, fw::InvokeHandler dispatcher, SetupStep setup = setup_app);
void run_event_handler(fw::App& app, const fw::RunEvent& event);
// Waits for the threads the deferred start began (the widget sets' migration, which holds the
// application, the launcher's scan, the stale files' removal): at exit, and before a test's
// application and root go.
void finish_deferred_work();

// Starts, once, what the start leaves until the login window's first frame is up (half a second
// after its first paint, or the sign-in should that come first): the session record
// of this process, a first config.json, the tray, the watchdog, the clean-up of half-written
// files, the widget sets' migration and the launcher's scan.
void start_deferred_work(fw::App& app);

// Brings the shell up in the running application, with what its watchers ask of the rest, once
// the watchdog started in the background waits on this process.
base::Status start_shell(fw::App& app);

}  // namespace shell::app
