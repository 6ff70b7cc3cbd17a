#pragma once
// Controls of the stand-in PowerShell's script runs (-File), for tests: how a script's run ends
// instead of running the script, and where the run is handed to PowerShell 7.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "win/sim/programs.h"

namespace win::sim {

// How a run of one script ends instead of running the script. PowerShell that cannot be
// started at all is a failing start: fail_call("CreateProcessW:POWERSHELL.EXE", code) for a plain
// run, a declined prompt (set_runas_answer) or fail_call("ShellExecuteExW", code) for an elevated
// one.
enum class ScriptEnd {
    no_result,   // ends with nothing written and nothing on standard error
    error_only,  // prints text on standard error and writes no result
    unreadable,  // writes a result file that is not UTF-8 text
    written,     // writes text as the result file, as it stands
};
struct ScriptOutcome {
    ScriptEnd end = ScriptEnd::no_result;
    std::string text;
};
// For the script of that file name ("phase1-scan.ps1", any case); none: the script runs.
void set_script_outcome(const std::string& script, const std::optional<ScriptOutcome>& outcome);

// Every script run: {"script" (file name), "args" (after the path), "elevated"}.
std::vector<base::Json> script_runs();

namespace ps {
// The call name (for hold_call) of eq-apo.ps1's journal write: a held run has made its changes
// and waits before it reads the journal again and writes it back. A script's run is held at the
// second time it looks for its journal, the look before it writes.
inline constexpr const char* k_eq_apo_journal_write = "eq-apo.ps1:journal-write";
// The same for phase2-optimise.ps1: a held run has read the journal and made its changes.
inline constexpr const char* k_optimise_journal_write = "phase2-optimise.ps1:journal-write";
}  // namespace ps

namespace detail {
// powershell.exe -File path args...: runs the script in PowerShell 7 with the stand-in module, or
// answers as PowerShell answers a missing file.
ProgramAnswer run_script_file(const std::string& path, const std::vector<std::string>& args,
                              bool elevated);
}  // namespace detail

}  // namespace win::sim
