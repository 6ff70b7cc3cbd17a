// The stand-in's elevated starts: a declined prompt is a failing ShellExecuteExW
// (fail_call("ShellExecuteExW", 1223)); an accepted one runs the stand-in PowerShell's command
// with administrator rights.
#include "win/elevation.h"

#include "base/json.h"
#include "win/paths.h"
#include "win/shell.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/programs.h"
#include "win/sim/state.h"

namespace win {

using namespace sim::detail;

// Each attempt is recorded in k_launches_file before anything runs or returns, and an "error"
// field is added only when the start itself fails. A program that started but ended badly still
// gives true, with its exit code in the third field.
ElevatedRun run_elevated(const std::string& file, const std::string& params, int show_cmd) {
    base::Json record{{"api", "ShellExecuteExW"},
                      {"verb", "runas"},
                      {"file", file},
                      {"params", params},
                      {"show", show_cmd}};
    if (auto code = take_failure("ShellExecuteExW")) {
        record["error"] = *code;
        append_record(k_launches_file, record);
        return {false, static_cast<uint32_t>(*code), 0};
    }
    auto name = file_name_of(file);
    // Only PowerShell can be started here, matched by file name in any case; another file fails
    // with 2, Windows' "file not found".
    if (!names_equal_ci(name, "powershell.exe") && !names_equal_ci(name, "powershell")) {
        record["error"] = 2;
        append_record(k_launches_file, record);
        return {false, 2, 0};
    }
    append_record(k_launches_file, record);
    auto args = split_arguments(params);
    for (size_t i = 0; i < args.size(); ++i) {
        if (!names_equal_ci(args[i], "-Command")) {
            continue;
        }
        // Joins what follows the first -Command with single spaces: -Command, a, b gives "a b". If
        // optimiser_ps_command has no answer for it, the full argument list goes to
        // run_powershell.
        std::string command;
        for (size_t j = i + 1; j < args.size(); ++j) {
            command += (j > i + 1 ? " " : "") + args[j];
        }
        if (auto answer = sim::detail::optimiser_ps_command(command, true)) {
            return {true, 0, answer->exit_code};
        }
        break;
    }
    return {true, 0, sim::run_powershell(args).exit_code};
}

}  // namespace win
