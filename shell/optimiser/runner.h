#pragma once
// Runs the shell's own PowerShell scripts (the scan, the optimisation script, the equaliser's
// set-up) and brings back the JSON document each writes, or one error text.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::optimiser {

// Runs scripts/<script> with the arguments, elevated through the runas prompt or not, and
// waits for it without a time limit. Answers what the script wrote to its out file.
base::Result<base::Json> run_ps_script(fw::App& app, std::string_view script,
                                       const std::vector<std::string>& args, bool elevated);

// Appends a named argument to a script's arguments so that PowerShell binds the value to the
// parameter whatever it holds: a value that begins with a dash would be read as a parameter's
// name, so such a one goes joined to its name ("-Name:-value").
void add_named(std::vector<std::string>& args, std::string_view name, const std::string& value);

// phase2-optimise.ps1 with -Action action (and the theme's accent for Plan and Apply), then the
// extra arguments.
base::Result<base::Json> run_optimise_action(fw::App& app, std::string_view action,
                                             const std::vector<std::string>& extra, bool elevated);

// The one turn for the scripts that rewrite the journal (Apply, Undo, eq-apo.ps1 and undo-all's
// script): held for the whole run, so they go one at a time.
std::unique_lock<std::mutex> script_turn();

// The scripts folder of a shell whose program lies in program_dir: the resource folder's
// "scripts" when it holds phase2-optimise.ps1; for a development build run from the build tree,
// the source tree's; otherwise an error text that asks for a reinstall.
base::Result<std::filesystem::path> script_folder_for(const std::filesystem::path& program_dir);

// The name of a run's out file: the process, the millisecond and the run's number in the process.
std::string out_file_name(uint32_t pid, int64_t ms, uint64_t n);

namespace test_hooks {
// Replaces the system clock's milliseconds in out-file names (empty: the system clock again).
void set_clock(std::function<int64_t()> ms);
// Numbers the next run 0 again.
void reset_run_counter();
// Runs the scripts of that folder instead of the shell's own (none: the shell's own again).
void set_script_folder(std::optional<std::filesystem::path> folder);
}  // namespace test_hooks

}  // namespace shell::optimiser
