/*
 * Starts programs on request, asks for consent when the verb is "runas", and keeps that consent
 * and a log of the prompts in state files. A launch passes through shell_execute_ex in a fixed
 * order: an injected failure, then the prompt, then the choice between running PowerShell in place
 * and handing over to shell_execute. Refusals and PowerShell runs write their own launch record
 * here, while the handed-over launches leave that to shell_execute.
 */
#include "win/sim/uac.h"

#include <unistd.h>

#include "win/error.h"
#include "win/paths.h"
#include "win/programs.h"
#include "win/shell.h"
#include "win/sim/programs.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// The runas prompt and ShellExecuteExW. PowerShell started through the prompt runs here as an
// ended process that held the rights; every other program goes the way of ShellExecuteW.
namespace win {
namespace sim {
namespace {

using base::Json;
using namespace detail;

constexpr const char* k_uac_file = "uac.json";
constexpr const char* k_prompts_file = "uac-prompts.jsonl";

}  // namespace

void set_runas_answer(bool accept) {
    update_state(k_uac_file, [accept](Json& s) {
        s["accept"] = accept;
        return true;
    });
}

std::vector<Json> runas_prompts() {
    return read_records(k_prompts_file);
}

// Logged whichever way the answer goes. The answer is not used up: it holds for later prompts
// until set_runas_answer changes it.
bool detail::runas_prompt(const std::string& file, const std::string& params) {
    bool accept = state_snapshot(k_uac_file)->value("accept", true);
    append_record(k_prompts_file, Json{{"file", file}, {"params", params}, {"accepted", accept}});
    return accept;
}

}  // namespace sim

namespace {

using base::Json;
using namespace sim::detail;

constexpr uint32_t k_error_no_association = 1155;

// Accepts a bare name or a path below C:\Windows\, in any letter case; D:\tools\powershell.exe is
// neither and is launched like other programs.
bool is_powershell(const std::string& file) {
    auto name = file_name_of(file);
    bool bare = file.find_first_of("\\/") == std::string::npos;
    // 11 is the length of the prefix, and the size must exceed it so that something follows.
    bool system = file.size() > 11 && names_equal_ci(file.substr(0, 11), "C:\\Windows\\");
    return (bare || system) &&
           (names_equal_ci(name, "powershell") || names_equal_ci(name, "powershell.exe"));
}

// Turns the small result codes of shell_execute into last-error values; a code without a case
// passes through unchanged.
uint32_t shell_execute_code(intptr_t result) {
    switch (result) {
        case k_se_err_filenotfound:
            return k_error_file_not_found;
        case k_se_err_pnf:
            return k_error_path_not_found;
        case k_se_err_accessdenied:
            return k_error_access_denied;
        case k_se_err_noassoc:
            return k_error_no_association;
        default:
            return static_cast<uint32_t>(result);
    }
}

}  // namespace

base::Result<std::optional<Process>> shell_execute_ex(const ShellExecuteExInfo& info) {
    // Built before any check so that refusals can be logged too. Absent params or dir are stored
    // as null, which keeps them apart from empty strings.
    Json record{{"api", "ShellExecuteExW"},
                {"verb", info.verb},
                {"file", info.file},
                {"params", info.params ? Json(*info.params) : Json()},
                {"dir", info.dir ? Json(*info.dir) : Json()},
                {"show", info.show_cmd},
                {"mask", info.mask}};
    // Adds the error to the same record, so a refused launch is logged with the full request.
    auto refuse = [&record](uint32_t code) -> base::Result<std::optional<Process>> {
        sim::detail::set_last_error(code);
        record["error"] = code;
        append_record(k_launches_file, record);
        return base::err(error_description(code));
    };
    if (auto code = take_failure("ShellExecuteExW")) {
        return refuse(static_cast<uint32_t>(*code));
    }
    const bool runas = names_equal_ci(info.verb, "runas");
    // The prompt comes up for "runas" alone, and a declined one ends as a cancelled launch before
    // anything runs.
    if (runas && !sim::detail::runas_prompt(info.file, info.params.value_or(""))) {
        return refuse(k_error_cancelled);
    }
    if (is_powershell(info.file)) {
        const bool keep = (info.mask & k_see_mask_nocloseprocess) != 0;
        // The script runs to its end before a process entry is made, so the caller gets a process
        // that has already exited with the script's code.
        auto answer = sim::run_powershell(split_arguments(info.params.value_or("")), runas);
        uint32_t pid = sim::start_process(
            "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", ::getpid());
        sim::end_process(pid, answer.exit_code);
        record["pid"] = pid;
        append_record(k_launches_file, record);
        // Success with an empty optional: as with ShellExecuteExW, a process comes back only when
        // the mask asked for it.
        if (!keep) {
            return std::optional<Process>();
        }
        return std::optional<Process>(Process(pid, k_process_all_access, -1));
    }
    // Everything else is opened as ShellExecuteW opens it, which records the launch; no handle
    // comes back for it.
    intptr_t result =
        shell_execute(runas ? "open" : info.verb, info.file, info.params, info.dir, info.show_cmd);
    // ShellExecuteW reports success as a value above 32, so 32 itself is still an error.
    if (result <= 32) {
        sim::detail::set_last_error(shell_execute_code(result));
        return base::err(error_description(shell_execute_code(result)));
    }
    return std::optional<Process>();
}

}  // namespace win
