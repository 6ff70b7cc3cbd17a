#include <filesystem>
#include <fstream>

#include "win/shell.h"
#include "win/sim/powershell.h"
#include "win/sim/ps_calls.h"
#include "win/sim/ps_run.h"
#include "win/sim/ps_scripts.h"
#include "win/sim/ps_text.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

// The script host of the stand-in PowerShell: the -File path, the parameter binding PowerShell
// does before a script runs (mandatory parameters, ValidateSet), the test controls, and the
// hand-over to each script's emulation.
namespace win::sim {
namespace {

using base::Json;
using namespace detail;

constexpr const char* k_outcomes_file = "script-outcomes.json";
constexpr const char* k_runs_file = "script-runs.jsonl";
// powershell.exe's exit code when -File names no file, or its arguments cannot be bound.
constexpr uint32_t k_exit_file_missing = 4294770688u;
constexpr uint32_t k_exit_bind_failed = 1;

// What PowerShell checks of a script's parameters before its first line runs.
struct ValidateSet {
    const char* parameter;
    std::vector<std::string> values;
};
struct ScriptBinding {
    const char* file;
    std::vector<std::string> mandatory;
    std::vector<ValidateSet> sets;
    ProgramAnswer (*emulation)(const ps::ScriptRun&);
};

const std::vector<ScriptBinding>& bindings() {
    static const std::vector<ScriptBinding> k_bindings = {
        {"phase2-optimise.ps1",
         {"Action"},
         {{"Action", {"Plan", "Startup", "Measure", "Apply", "Undo", "CleanScan", "Clean"}}},
         &ps::optimise_script},
    };
    return k_bindings;
}

std::string join(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        out += (i ? sep : "") + parts[i];
    }
    return out;
}

// The way PowerShell prints a terminating error of binding a script's arguments.
ProgramAnswer bind_error(const std::string& path, const std::string& script,
                         const std::string& message, const std::string& category,
                         const std::string& id) {
    return {k_exit_bind_failed, "",
            path + " : " + message + "\r\n    + CategoryInfo          : " + category + ": (:) [" +
                script + "], ParentContainsErrorRecordException\r\n" +
                "    + FullyQualifiedErrorId : " + id + "," + script + "\r\n"};
}

// A named argument's value: what follows "-name" (any case), or none when the name is absent.
// found tells apart a name given without a value.
std::optional<std::string> argument(const std::vector<std::string>& args, const std::string& name,
                                    bool& found) {
    found = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (names_equal_ci(args[i], "-" + name)) {
            found = true;
            if (i + 1 < args.size() && !(args[i + 1].size() > 1 && args[i + 1][0] == '-')) {
                return args[i + 1];
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<ProgramAnswer> refused(const ScriptBinding& b, const std::string& path,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> missing;
    for (const auto& name : b.mandatory) {
        bool found = false;
        auto value = argument(args, name, found);
        if (found && !value) {
            return bind_error(path, b.file,
                              "Missing an argument for parameter '" + name +
                                  "'. Specify a parameter of type 'System.String' and try again.",
                              "InvalidArgument", "MissingArgument");
        }
        if (!found) {
            missing.push_back(name);
        }
    }
    if (!missing.empty()) {
        return bind_error(path, b.file,
                          "Cannot process command because of one or more missing mandatory "
                          "parameters: " +
                              join(missing, " ") + ".",
                          "InvalidArgument", "MissingMandatoryParameter");
    }
    for (const auto& set : b.sets) {
        bool found = false;
        auto value = argument(args, set.parameter, found);
        if (!value) {
            continue;
        }
        bool member = false;
        for (const auto& v : set.values) {
            member = member || names_equal_ci(v, *value);
        }
        if (!member) {
            return bind_error(path, b.file,
                              std::string("Cannot validate argument on parameter '") +
                                  set.parameter + "'. The argument \"" + *value +
                                  "\" does not belong to the set \"" + join(set.values, ",") +
                                  "\" specified by the ValidateSet attribute. Supply an argument "
                                  "that is in the set and then try the command again.",
                              "InvalidData", "ParameterArgumentValidationError");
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
    bool found = false;
    auto out = argument(args, "OutFile", found);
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
    const ScriptBinding* binding = nullptr;
    for (const auto& b : bindings()) {
        if (names_equal_ci(b.file, name)) {
            binding = &b;
        }
    }
    // PowerShell binds the arguments before the script's first line, whatever the script does.
    if (binding) {
        if (auto refusal = refused(*binding, path, args)) {
            return *refusal;
        }
    }
    auto outcomes = state_snapshot(k_outcomes_file);
    auto it = outcomes->find(ps::lower_ascii(name));
    if (it != outcomes->end() && it->is_object()) {
        ScriptOutcome o{static_cast<ScriptEnd>(it->value("end", 0)), it->value("text", "")};
        return controlled(o, args);
    }
    if (binding) {
        return binding->emulation(ps::ScriptRun{args, elevated});
    }
    return run_in_pwsh({real_file(native_of(path)).string(), path, args, elevated}, &module_call);
}

}  // namespace win::sim
