/*
 * Lays out an Equalizer APO install on disk and in the registry, and decides which files an
 * unelevated program may write. Installing and granting both add paths to lists in one JSON state
 * file, and write_allowed_unelevated reads those lists back on each check. Paths are normalised
 * the same way when stored and when checked, because they are matched as plain text.
 */
#include "win/sim/equalizer.h"

#include <fstream>
#include <system_error>

#include "base/json.h"
#include "win/registry.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win::sim {
namespace {

using base::Json;
using namespace detail;

constexpr const char* k_protection_file = "write-protection.json";

std::string normal(const std::filesystem::path& p) {
    return p.lexically_normal().string();
}

void add_to(const char* list, const std::filesystem::path& p) {
    update_state(k_protection_file, [&](Json& s) {
        if (!s.is_object()) {
            s = Json::object();
        }
        // A missing or unusable list starts afresh. Adding a path twice only repeats the entry,
        // which changes no answer.
        Json& l = s[list];
        if (!l.is_array()) {
            l = Json::array();
        }
        l.push_back(normal(p));
        return true;
    });
}

// The character after the prefix must be a slash, so /r/app covers /r/app/x but not /r/app2/x. A
// folder is not below itself.
bool below(const std::string& file, const std::string& folder) {
    return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
           (file[folder.size()] == '/' || folder.back() == '/');
}

}  // namespace

std::filesystem::path install_equalizer_apo(const EqualizerApo& install) {
    const auto folder = native_path(install.install_path).value_or(install.install_path);
    const auto config = folder / "config";
    std::filesystem::create_directories(config);
    std::ofstream(config / "config.txt", std::ios::binary | std::ios::trunc) << install.config_text;
    if (install.registry_value) {
        reg_set_value(RegRoot::local_machine, "SOFTWARE\\EqualizerAPO", "InstallPath",
                      RegValue::sz(install.install_path));
    }
    protect_folder(folder);
    return config;
}

void protect_folder(const std::filesystem::path& folder) {
    add_to("folders", folder);
}

void grant_file_write(const std::filesystem::path& file) {
    add_to("granted", file);
}

bool detail::write_allowed_unelevated(const std::filesystem::path& native) {
    const auto state = state_snapshot(k_protection_file);
    if (!state->is_object()) {
        return true;
    }
    const std::string file = normal(native);
    // Grants are checked first: a granted file inside a protected folder would be refused by the
    // folder loop.
    for (const auto& g : state->value("granted", Json::array())) {
        if (g.is_string() && g.get<std::string>() == file) {
            return true;
        }
    }
    for (const auto& f : state->value("folders", Json::array())) {
        if (f.is_string() && below(file, f.get<std::string>())) {
            return false;
        }
    }
    return true;
}

}  // namespace win::sim
