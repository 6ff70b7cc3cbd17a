// The active cursor set and the system DPI, kept in the machine state so that every program of
// the machine sees the same ones.
#include "win/cursors.h"

#include "win/error.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

}  // namespace

bool reload_cursors(uint32_t flags) {
    if (auto code = failure("SystemParametersInfoW")) {
        set_last_error(*code);
        return false;
    }
    // What Windows loads: every string of the key, expanded, by its value name. A role whose
    // value is empty or absent gets Windows' own cursor, which the set leaves out.
    Json active = Json::object();
    if (auto values = reg_enum_values(RegRoot::current_user, "Control Panel\\Cursors")) {
        for (const auto& [name, value] : *values) {
            if (name.empty() || (value.type != k_reg_sz && value.type != k_reg_expand_sz) ||
                value.text.empty()) {
                continue;
            }
            active[name] =
                value.type == k_reg_expand_sz ? expand_environment(value.text) : value.text;
        }
    }
    update_state(k_machine_file, [&](Json& s) {
        s["cursor_reloads"] = s.value("cursor_reloads", 0) + 1;
        s["cursor_reload_flags"] = flags;
        s["active_cursors"] = active;
        return true;
    });
    return true;
}

uint32_t get_dpi_for_system() {
    auto s = state_snapshot(k_machine_file);
    return s->value("system_dpi", 96u);
}

namespace sim {

void set_system_dpi(uint32_t dpi) {
    update_state(k_machine_file, [&](Json& s) {
        s["system_dpi"] = dpi;
        return true;
    });
}

size_t cursor_reloads() {
    return state_snapshot(k_machine_file)->value("cursor_reloads", size_t{0});
}

std::map<std::string, std::string> active_cursors() {
    std::map<std::string, std::string> out;
    auto s = state_snapshot(k_machine_file);
    auto a = s->find("active_cursors");
    if (a != s->end() && a->is_object()) {
        for (const auto& [name, path] : a->items()) {
            if (path.is_string()) {
                out[name] = path.get<std::string>();
            }
        }
    }
    return out;
}

void set_local_time_offset(int32_t minutes) {
    update_state(k_machine_file, [&](Json& s) {
        s["local_offset_minutes"] = minutes;
        return true;
    });
}

int32_t local_time_offset() {
    return state_snapshot(k_machine_file)->value("local_offset_minutes", 0);
}

}  // namespace sim
}  // namespace win
