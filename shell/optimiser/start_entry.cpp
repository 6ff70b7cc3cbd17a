/*
 * Switches the shell's start with Windows on or off through its value in the current user's Run
 * key. set_start_with_windows first finds the program's path and exports a backup of the key; if
 * either fails, nothing is changed. switch_on then writes the value and records the change in the
 * journal, while switch_off deletes the value, checks that it is gone and closes the open entries.
 */
#include "shell/optimiser/start_entry.h"

#include "base/json.h"
#include "shell/services/journal.h"
#include "shell/services/restore.h"
#include "win/error.h"
#include "win/processes.h"
#include "win/programs.h"
#include "win/registry.h"

namespace shell::optimiser {
namespace {

using base::Json;

// One key in two spellings: reg.exe wants the hive in front, reg_get_value takes it as a separate
// root. They must stay in step, or the check after a removal looks in the wrong place.
constexpr std::string_view k_run_key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view k_run_subkey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view k_value = "Vyreshell";

bool run_value_present() {
    return win::reg_get_value(win::RegRoot::current_user, std::string(k_run_subkey),
                              std::string(k_value), win::k_rrf_rt_any)
        .has_value();
}

base::Status switch_on(const std::string& exe) {
    // The inner quotes keep a path with spaces in one piece, as in "C:\My Apps\x.exe" --autostart.
    const std::string data = "\"" + exe + "\" --autostart";
    // /f overwrites an existing value without asking, as no one could answer a question in a run
    // without a window.
    auto run = win::run_program("reg.exe",
                                {"add", std::string(k_run_key), "/v", std::string(k_value), "/t",
                                 "REG_SZ", "/d", data, "/f"},
                                win::k_create_no_window);
    if (!run) {
        return base::err(run.error());
    }
    if (run->exit_code != 0) {
        return base::err("could not write the Run key");
    }
    // Recorded only once the value is written. The path has the colon of PowerShell's registry
    // drive, unlike the form for reg.exe.
    auto recorded = services::record_change_unless_open(Json{
        {"kind", "startwithwindows"},
        {"tweak", "app:start-with-windows"},
        {"path", "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {"name", std::string(k_value)},
    });
    if (!recorded) {
        return base::err(recorded.error());
    }
    return {};
}

base::Status switch_off() {
    // Whatever reg.exe says (a value already gone is an error exit), what counts is whether the
    // value is there afterwards: an entry closed over a value still in place could never be undone.
    (void)win::run_program("reg.exe",
                           {"delete", std::string(k_run_key), "/v", std::string(k_value), "/f"},
                           win::k_create_no_window);
    if (run_value_present()) {
        return base::err("could not remove the Run value");
    }
    // Closes every open entry of this kind, not just the first; the result is false when none was
    // open.
    return services::update_changes([](std::vector<Json>& entries) -> base::Result<bool> {
        bool changed = false;
        for (auto& e : entries) {
            if (services::is_open_change(e, "startwithwindows")) {
                e["undone"] = true;
                changed = true;
            }
        }
        return changed;
    });
}

}  // namespace

base::Status set_start_with_windows(bool enabled) {
    auto exe = win::current_exe_path();
    if (!exe) {
        return base::err(win::error_description(win::last_error()));
    }
    if (auto backup = services::export_registry_backup(k_run_key, "Run-startwithwindows");
        !backup) {
        return base::err(backup.error());
    }
    return enabled ? switch_on(*exe) : switch_off();
}

}  // namespace shell::optimiser
