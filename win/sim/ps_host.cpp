#include <algorithm>
#include <filesystem>
#include <fstream>

#include "win/shell.h"
#include "win/sim/powershell.h"
#include "win/sim/ps_calls.h"
#include "win/sim/ps_run.h"
#include "win/sim/ps_text.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// The script runs of the stand-in PowerShell: the -File path, the test controls, and the hand-over
// to PowerShell 7 with the calls its stand-in module makes into the stand-in's state.
namespace win::sim {
namespace {

using base::Json;
using namespace detail;

constexpr const char* k_outcomes_file = "script-outcomes.json";
constexpr const char* k_runs_file = "script-runs.jsonl";
// powershell.exe's exit code when -File names no file.
constexpr uint32_t k_exit_file_missing = 4294770688u;

// A named argument's value: what follows "-name" (any case), or none when the name is absent.
std::optional<std::string> argument(const std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (names_equal_ci(args[i], "-" + name)) {
            return args[i + 1];
        }
    }
    return std::nullopt;
}

std::filesystem::path native_of(const std::string& path) {
    if (auto p = native_path(path)) {
        return *p;
    }
    return std::filesystem::path(path);
}

ProgramAnswer controlled(const ScriptOutcome& outcome, const std::vector<std::string>& args) {
    auto out = argument(args, "OutFile");
    switch (outcome.end) {
        case ScriptEnd::no_result:
            return {0, "", ""};
        case ScriptEnd::error_only:
            return {1, "", outcome.text};
        case ScriptEnd::unreadable:
        case ScriptEnd::written:
            if (out) {
                std::ofstream f(native_of(*out), std::ios::binary | std::ios::trunc);
                f << (outcome.end == ScriptEnd::written ? outcome.text
                                                        : std::string("\xFF\xFE\x00\xD8", 4));
            }
            return {0, "", ""};
    }
    return {0, "", ""};
}

}  // namespace

void set_script_outcome(const std::string& script, const std::optional<ScriptOutcome>& outcome) {
    update_state(k_outcomes_file, [&](Json& s) {
        auto key = ps::lower_ascii(script);
        if (outcome) {
            s[key] = Json{{"end", static_cast<int>(outcome->end)}, {"text", outcome->text}};
        } else if (s.is_object()) {
            s.erase(key);
        }
        return true;
    });
}

std::vector<Json> script_runs() {
    return read_records(k_runs_file);
}

ProgramAnswer detail::run_script_file(const std::string& path, const std::vector<std::string>& args,
                                      bool elevated) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(real_file(native_of(path)), ec)) {
        return {k_exit_file_missing, "",
                "The argument '" + path +
                    "' to the -File parameter does not exist. Provide the path to an existing "
                    "'.ps1' file as an argument to the -File parameter.\r\n"};
    }
    const std::string name = file_name_of(path);
    append_record(k_runs_file, Json{{"script", name}, {"args", args}, {"elevated", elevated}});
    // A run that only binds its arguments ends before the script does anything, however a
    // test has the script's work end.
    const bool bind_only = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return ps::lower_ascii(a) == "-bindonly";
    });
    auto outcomes = state_snapshot(k_outcomes_file);
    auto it = outcomes->find(ps::lower_ascii(name));
    if (!bind_only && it != outcomes->end() && it->is_object()) {
        ScriptOutcome o{static_cast<ScriptEnd>(it->value("end", 0)), it->value("text", "")};
        return controlled(o, args);
    }
    return run_in_pwsh({real_file(native_of(path)).string(), path, args, elevated}, &module_call);
}

}  // namespace win::sim
