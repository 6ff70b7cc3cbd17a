#pragma once
// A shell with the owners of the power-plan, Defender and Store-app commands on a fresh stand-in.
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "shell/optimiser/defender.h"
#include "shell/optimiser/power.h"
#include "shell/optimiser/store_apps.h"
#include "shell/services/journal.h"
#include "tests/support/shell_app.h"

namespace shell::optimiser::testing {

inline base::Status register_tools() {
    if (auto r = register_power_owners(); !r)
        return r;
    if (auto r = register_defender_owners(); !r)
        return r;
    return register_store_app_owners();
}

struct Tools : app::testing::ShellApp<&register_tools> {
    // A settings-window call, answered as JSON (null when it failed, with the text in error).
    base::Json call(const std::string& name, const base::Json& args = base::Json::object()) {
        auto a = call_from("settings", name, args.dump());
        error = a.ok ? std::string() : a.body;
        return a.ok ? base::Json::parse(a.body) : base::Json();
    }
    std::string error;

    std::vector<base::Json> entries(const std::string& kind) {
        std::vector<base::Json> out;
        for (auto& e : services::load_changes()) {
            if (e.value("kind", "") == kind) {
                out.push_back(e);
            }
        }
        return out;
    }
    // A folder where the journal should be: every write of it fails.
    void break_journal() { std::filesystem::create_directories(services::changes_path() / "held"); }
};

}  // namespace shell::optimiser::testing
