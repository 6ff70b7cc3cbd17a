#pragma once
// The optimiser's commands that run the optimisation script: the plan, start-up apps, applying
// and undoing tweaks, measurements and the clean-up.
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace shell::optimiser {

// One run of the optimisation script as a command asks for it.
struct ScriptAction {
    std::string action;
    std::vector<std::string> extra;
    bool elevated = false;
    bool operator==(const ScriptAction&) const = default;
};

// A list argument of the script: its elements joined with ";;".
std::string join_script_list(const std::vector<std::string>& items);

ScriptAction apply_action(const std::vector<std::string>& ids,
                          const std::vector<std::string>& disable_startup,
                          const std::vector<std::string>& enable_startup);
ScriptAction undo_tweak_action(const std::vector<std::string>& ids);
// The label is cut to its first k_measure_label_chars characters.
constexpr size_t k_measure_label_chars = 100;
ScriptAction measure_action(const std::string& label);
ScriptAction clean_action(bool recycle_bin, bool component_cleanup, bool windows_temp);

// The measurements in that file as a list: missing, unreadable or unparsable files give an
// empty list, a single value a list of it.
base::Json metrics_list(const std::filesystem::path& file);

base::Status register_optimise_owners();

}  // namespace shell::optimiser
