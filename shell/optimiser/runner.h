#pragma once
// Runs the shell's own PowerShell scripts (the scan, the optimisation script, the equaliser's
// set-up) and brings back the JSON document each writes, or one error text.
#include <mutex>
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

// phase2-optimise.ps1 with -Action action (and the theme's accent for Plan and Apply), then the
// extra arguments.
base::Result<base::Json> run_optimise_action(fw::App& app, std::string_view action,
                                             const std::vector<std::string>& extra, bool elevated);

// The one turn for the scripts that rewrite the journal (Apply, Undo, eq-apo.ps1 and undo-all's
// script): held for the whole run, so they go one at a time.
std::unique_lock<std::mutex> script_turn();

}  // namespace shell::optimiser
