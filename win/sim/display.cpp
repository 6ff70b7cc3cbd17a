// Physical monitors and DDC/CI brightness. The handles handed out are kept in the machine state
// until destroyed, so a test sees whether a caller gave them back.
#include "win/display.h"

#include <algorithm>

#include "win/error.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// Used while the state holds no counter yet. Numbers only go up from here, so a destroyed handle's
// number is not given out again.
constexpr int64_t k_first_physical_handle = 0x7000;

// One monitor with the field defaults of SimPhysicalMonitor, for a machine whose state says
// nothing about it.
Json default_physical_monitors() {
    sim::SimPhysicalMonitor m;
    return Json::array({Json{{"description", m.description},
                             {"minimum", m.minimum},
                             {"current", m.current},
                             {"maximum", m.maximum},
                             {"silent", m.silent},
                             {"refuses_set", m.refuses_set}}});
}

// "ddc" maps a monitor's index, written as text, to its list. A stored empty list is returned as
// it is and means no physical monitors; only a missing or malformed entry gives the default.
Json physical_monitors_of(const Json& machine, size_t index) {
    auto ddc = machine.value("ddc", Json::object());
    auto it = ddc.find(std::to_string(index));
    return it != ddc.end() && it->is_array() ? *it : default_physical_monitors();
}

}  // namespace

std::optional<std::vector<PhysicalMonitor>> get_physical_monitors(Hmonitor monitor) {
    // A planned failure comes before any check of the handle, and its code becomes the last error.
    if (auto code = take_failure("GetPhysicalMonitorsFromHMONITOR")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    auto all = enum_display_monitors().value_or(std::vector<Hmonitor>{});
    auto at = std::find(all.begin(), all.end(), monitor);
    if (at == all.end()) {
        set_last_error(k_error_invalid_handle);
        return std::nullopt;
    }
    // The position in the enumeration is the key into "ddc", and it is stored with each handle so
    // that later calls find the same list.
    size_t index = static_cast<size_t>(at - all.begin());
    std::vector<PhysicalMonitor> out;
    bool written = update_state(k_machine_file, [&](Json& s) {
        auto list = physical_monitors_of(s, index);
        int64_t next = s.value("next_physical_monitor", k_first_physical_handle);
        auto& open = s["open_physical_monitors"];
        if (!open.is_array()) {
            open = Json::array();
        }
        for (size_t i = 0; i < list.size(); ++i) {
            // With the counter at 0x7000 and two monitors, the handles are 0x7000 and 0x7001 and
            // the counter is stored as 0x7002. Each handle records a monitor and a position, not a
            // copy of the settings.
            out.push_back({next, list[i].value("description", "")});
            open.push_back(Json{{"handle", next}, {"monitor", index}, {"position", i}});
            ++next;
        }
        s["next_physical_monitor"] = next;
        return true;
    });
    // The handles collected so far were not recorded, so they are dropped and not returned.
    if (!written) {
        set_last_error(k_error_access_denied);
        return std::nullopt;
    }
    return out;
}

void destroy_physical_monitors(const std::vector<PhysicalMonitor>& monitors) {
    update_state(k_machine_file, [&](Json& s) {
        auto& open = s["open_physical_monitors"];
        if (!open.is_array()) {
            return false;
        }
        Json kept = Json::array();
        for (const auto& h : open) {
            // Matches by handle number alone. Handles that are not open are passed over without an
            // error.
            bool closing = std::any_of(monitors.begin(), monitors.end(), [&](const auto& m) {
                return m.handle == h.value("handle", int64_t{0});
            });
            if (!closing) {
                kept.push_back(h);
            }
        }
        open = kept;
        return true;
    });
}

// Goes from the handle to its monitor and position, then reads the list as it is now, so settings
// changed after the handle was opened are seen.
std::optional<MonitorBrightness> get_monitor_brightness(int64_t physical_monitor) {
    if (auto code = take_failure("GetMonitorBrightness")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    auto state = read_state(k_machine_file);
    for (const auto& h : state.value("open_physical_monitors", Json::array())) {
        if (h.value("handle", int64_t{0}) != physical_monitor) {
            continue;
        }
        auto list = physical_monitors_of(state, h.value("monitor", size_t{0}));
        size_t position = h.value("position", size_t{0});
        // The list may have become shorter since the handle was opened. A position past its end is
        // answered like a silent monitor, with a transmission error.
        if (position >= list.size() || list[position].value("silent", false)) {
            set_last_error(k_error_graphics_i2c_error_transmitting_data);
            return std::nullopt;
        }
        const auto& m = list[position];
        return MonitorBrightness{m.value("minimum", 0u), m.value("current", 0u),
                                 m.value("maximum", 0u)};
    }
    // Reached when the handle was never given out or has been destroyed.
    set_last_error(k_error_invalid_handle);
    return std::nullopt;
}

bool set_monitor_brightness(int64_t physical_monitor, uint32_t level) {
    if (auto code = take_failure("SetMonitorBrightness")) {
        set_last_error(static_cast<uint32_t>(*code));
        return false;
    }
    // Stands unless an open handle matches; the update below then replaces it with zero or a
    // transmission error.
    uint32_t error = k_error_invalid_handle;
    update_state(k_machine_file, [&](Json& s) {
        for (const auto& h : s.value("open_physical_monitors", Json::array())) {
            if (h.value("handle", int64_t{0}) != physical_monitor) {
                continue;
            }
            const size_t index = h.value("monitor", size_t{0});
            auto list = physical_monitors_of(s, index);
            const size_t position = h.value("position", size_t{0});
            if (position >= list.size() || list[position].value("silent", false) ||
                list[position].value("refuses_set", false)) {
                error = k_error_graphics_i2c_error_transmitting_data;
                return false;
            }
            list[position]["current"] = level;
            // Writes back the whole list, so a monitor that so far existed only as the default
            // gets an entry of its own with the first change.
            s["ddc"][std::to_string(index)] = list;
            error = 0;
            return true;
        }
        return false;
    });
    if (error != 0) {
        set_last_error(error);
        return false;
    }
    return true;
}

namespace sim {

std::vector<SimPhysicalMonitor> physical_monitors(size_t monitor_index) {
    std::vector<SimPhysicalMonitor> out;
    // The result is a copy of its own, so the snapshot need not live through the loop.
    for (const auto& m : physical_monitors_of(*state_snapshot(k_machine_file), monitor_index)) {
        SimPhysicalMonitor p;
        p.description = m.value("description", "");
        p.minimum = m.value("minimum", 0u);
        p.current = m.value("current", 0u);
        p.maximum = m.value("maximum", 0u);
        p.silent = m.value("silent", false);
        p.refuses_set = m.value("refuses_set", false);
        out.push_back(p);
    }
    return out;
}

// Replaces the monitor's whole list. An empty vector leaves it with no physical monitors, which is
// not the same as the default. Handles already open stay open and refer to the new list by
// position.
void set_physical_monitors(size_t monitor_index, const std::vector<SimPhysicalMonitor>& monitors) {
    Json list = Json::array();
    for (const auto& m : monitors) {
        list.push_back(Json{{"description", m.description},
                            {"minimum", m.minimum},
                            {"current", m.current},
                            {"maximum", m.maximum},
                            {"silent", m.silent},
                            {"refuses_set", m.refuses_set}});
    }
    detail::update_state(k_machine_file, [&](Json& s) {
        s["ddc"][std::to_string(monitor_index)] = list;
        return true;
    });
}

size_t open_physical_monitors() {
    // Counts the handles not yet given back: after opening two and destroying one it is 1.
    return state_snapshot(k_machine_file)->value("open_physical_monitors", Json::array()).size();
}

}  // namespace sim
}  // namespace win
