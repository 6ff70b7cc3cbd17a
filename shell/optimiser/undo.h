#pragma once
// Undoing every change the change journal still holds open: the shell reverses its own kinds of
// entry, newest first, through one table of reversals by kind, and hands what is left (the
// optimisation script's tweaks) to the script's Undo action.
//
// Threads: every function here may be called off the main thread; the undo's walk runs on the
// blocking pool and waits for its scripts, so never call it on the event loop.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/given.h"
#include "base/json.h"
#include "base/needed.h"
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::optimiser {

// What the undo reaches in the subsystems above the optimiser; the shell's assembly hands them
// over at start-up. One left empty makes its reversal fail as not available yet.
template <template <class> class Entry = base::Plain>
struct UndoNeighboursOf {
    Entry<std::function<base::Status()>> close_livewall;
    Entry<std::function<base::Status(const std::string& path, int32_t position)>>
        apply_wallpaper_on_thread;
    Entry<std::function<base::Status(const std::string& previous)>> restore_wallpaper_engine;
    // Sets the display of a "displaymode" entry back to its recorded mode.
    Entry<std::function<base::Status(const base::Json& entry)>> undo_display_mode;
    // Equalizer APO's configuration folder, none when it isn't installed.
    Entry<std::function<std::optional<std::string>()>> eq_apo_config_dir;
};
using UndoNeighbours = UndoNeighboursOf<>;
// The neighbours given last, while their lease lives; else none. Any thread.
[[nodiscard]] base::Lease give_undo_neighbours(UndoNeighbours neighbours);

// Every step of one undo that reaches Windows, a script or the pages.
struct UndoOps {
    UndoNeighbours neighbours;
    std::function<base::Result<std::string>(std::string_view command)> run_ps_command;
    std::function<bool(std::string_view target)> shell_open;
    std::function<base::Result<std::string>(const std::vector<std::string>& args)> run_powercfg;
    std::function<base::Status(bool enabled)> set_start_with_windows;
    std::function<base::Status(const base::Json& entry)> restore_cursor_scheme;
    std::function<base::Status(const base::Json& entry)> restore_sound_scheme;
    std::function<base::Status(const base::Json& entry)> restore_lockscreen_picture;
    // phase2-optimise.ps1 -Action Undo, in the scripts' turn.
    std::function<base::Result<base::Json>(bool elevated)> run_undo_script;
    // eq-apo.ps1 -Action Remove for that configuration folder, elevated, in the scripts' turn.
    std::function<base::Result<base::Json>(const std::string& config_dir)> run_eq_apo_remove;
    // The settings record changed: the windows hear of it.
    std::function<void()> settings_changed;
};

// The routines of this process for everything but the script and the event, which need the
// application; those two answer that they are not available.
UndoOps system_undo_ops();
UndoOps undo_ops(fw::App& app);

// Whether the script must run as administrator for these entries: one "powerplan" entry or one
// with a "path" beginning "HKLM".
bool undo_script_needs_elevation(const std::vector<base::Json>& entries);

// The walk. A failed reversal leaves its entry open, is collected as "<tweak>: <message>" and the
// walk goes on; the marks of the others are written. Answers {ok, reverted} (with "errors" when
// something failed), merged with the script's result when entries were left for it, or one error
// text.
base::Result<base::Json> undo_all_changes(const UndoOps& ops);
base::Result<base::Json> undo_all_changes(fw::App& app);

// opt_changes and opt_undo_all.
base::Status register_journal_owners();

}  // namespace shell::optimiser
