// Display outputs and their modes. The outputs live in the machine state, so every process of the
// stand-in sees one desktop; a machine that names none has one output with a common mode list.
#include "win/display_settings.h"

#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;
using sim::SimDisplayMode;
using sim::SimDisplayOutput;

// An array with one object per output, in the order enum_display_devices() counts them.
constexpr const char* k_outputs_key = "display_outputs";
// An array that gains one entry per call of change_display_settings_ex(), apart from calls stopped
// by a planned failure.
constexpr const char* k_change_log_key = "display_changes";

SimDisplayOutput default_output() {
    SimDisplayOutput o;
    o.primary = true;
    o.current = {1920, 1080, 60, 32};
    // Saved equals current, so reverting an untouched machine changes nothing.
    o.saved = o.current;
    // The order is the index callers enumerate by. The list includes a 16-bit mode and a repeated
    // one, which an enumeration returns as they stand; a change of settings passes over the 16-bit
    // one.
    o.modes = {{1920, 1080, 60, 32}, {1920, 1080, 144, 32}, {1920, 1080, 60, 16},
               {1680, 1050, 60, 32}, {1600, 900, 60, 32},   {1280, 1024, 60, 32},
               {1280, 1024, 75, 32}, {1280, 720, 60, 32},   {1024, 768, 60, 32},
               {1024, 768, 60, 32},  {800, 600, 60, 32}};
    return o;
}

Json mode_json(const SimDisplayMode& m) {
    return Json{{"width", m.width}, {"height", m.height}, {"hz", m.hz}, {"bpp", m.bpp}};
}

// A missing colour depth counts as 32 bits; other missing numbers become 0.
SimDisplayMode mode_of(const Json& j) {
    return {j.value("width", 0u), j.value("height", 0u), j.value("hz", 0u), j.value("bpp", 32u)};
}

// Unset optional fields are written as null, which output_of() reads back as unset. The two must
// cover the same fields: the whole list is rewritten at each change, so a field known to only one
// of them would be lost.
Json output_json(const SimDisplayOutput& o) {
    Json modes = Json::array();
    for (const auto& m : o.modes) {
        modes.push_back(mode_json(m));
    }
    return Json{{"device", o.device},
                {"adapter", o.adapter},
                {"monitor", o.monitor ? Json(*o.monitor) : Json()},
                {"attached", o.attached},
                {"primary", o.primary},
                {"current", mode_json(o.current)},
                {"fixed_output", o.fixed_output},
                {"saved", o.saved ? mode_json(*o.saved) : Json()},
                {"modes", modes},
                {"current_unreadable", o.current_unreadable},
                {"refusal", o.refusal ? Json(*o.refusal) : Json()}};
}

SimDisplayOutput output_of(const Json& j) {
    SimDisplayOutput o;
    o.device = j.value("device", "");
    o.adapter = j.value("adapter", "");
    // The choice between a member and a temporary yields a value, and the const reference keeps it
    // alive to the end of the function.
    const auto& monitor = j.contains("monitor") ? j["monitor"] : Json();
    o.monitor =
        monitor.is_string() ? std::optional<std::string>(monitor.get<std::string>()) : std::nullopt;
    // An output that does not mention it counts as attached, while primary has to be stated.
    o.attached = j.value("attached", true);
    o.primary = j.value("primary", false);
    o.current = mode_of(j.value("current", Json::object()));
    o.fixed_output = j.value("fixed_output", 0u);
    const auto& saved = j.contains("saved") ? j["saved"] : Json();
    o.saved = saved.is_object() ? std::optional<SimDisplayMode>(mode_of(saved)) : std::nullopt;
    // Removes any modes a new SimDisplayOutput starts with, so only those in the JSON remain.
    o.modes.clear();
    for (const auto& m : j.value("modes", Json::array())) {
        o.modes.push_back(mode_of(m));
    }
    o.current_unreadable = j.value("current_unreadable", false);
    const auto& refusal = j.contains("refusal") ? j["refusal"] : Json();
    o.refusal =
        refusal.is_number_integer() ? std::optional<int32_t>(refusal.get<int32_t>()) : std::nullopt;
    return o;
}

std::vector<SimDisplayOutput> outputs_of(const Json& machine) {
    auto it = machine.find(k_outputs_key);
    // Only a missing or malformed key gives the default output. A stored empty array means a
    // machine with no outputs.
    if (it == machine.end() || !it->is_array()) {
        return {default_output()};
    }
    std::vector<SimDisplayOutput> out;
    for (const auto& j : *it) {
        out.push_back(output_of(j));
    }
    return out;
}

Json outputs_json(const std::vector<SimDisplayOutput>& outputs) {
    Json list = Json::array();
    for (const auto& o : outputs) {
        list.push_back(output_json(o));
    }
    return list;
}

std::vector<SimDisplayOutput> read_outputs() {
    return outputs_of(*state_snapshot(k_machine_file));
}

// The field flags tell the caller which members hold values; all five filled here are marked.
DevMode devmode_of(const SimDisplayMode& m, uint32_t fixed_output) {
    DevMode d;
    d.fields = k_dm_bitsperpel | k_dm_pelswidth | k_dm_pelsheight | k_dm_displayfrequency |
               k_dm_displayfixedoutput;
    d.bits_per_pel = m.bpp;
    d.pels_width = m.width;
    d.pels_height = m.height;
    d.display_frequency = m.hz;
    d.display_fixed_output = fixed_output;
    return d;
}

}  // namespace

// Without a device name the index counts the outputs; with one it counts the monitors on that
// output, of which there is at most one. A caller can therefore count up until it gets nothing.
std::optional<DisplayDevice> enum_display_devices(const std::optional<std::string>& device,
                                                  uint32_t index, uint32_t flags) {
    (void)flags;
    if (take_failure("EnumDisplayDevicesW")) {
        return std::nullopt;
    }
    const auto outputs = read_outputs();
    if (!device) {
        if (index >= outputs.size()) {
            return std::nullopt;
        }
        const auto& o = outputs[index];
        // Both bits are independent: a detached output that is not primary is listed with state 0.
        uint32_t state = (o.attached ? k_display_device_attached_to_desktop : 0u) |
                         (o.primary ? k_display_device_primary_device : 0u);
        return DisplayDevice{o.device, o.adapter, state};
    }
    for (const auto& o : outputs) {
        if (o.device == *device) {
            if (index != 0 || !o.monitor) {
                return std::nullopt;
            }
            // The monitor's name is built on the output's: \\.\DISPLAY1 gives
            // \\.\DISPLAY1\Monitor0.
            return DisplayDevice{o.device + "\\Monitor0", *o.monitor,
                                 k_display_device_attached_to_desktop};
        }
    }
    return std::nullopt;
}

std::optional<DevMode> enum_display_settings_ex(const std::string& device, uint32_t mode_index,
                                                uint32_t flags) {
    (void)flags;
    if (take_failure("EnumDisplaySettingsExW")) {
        return std::nullopt;
    }
    for (const auto& o : read_outputs()) {
        if (o.device != device) {
            continue;
        }
        // The two special indexes are handled before the bounds check below, which would turn them
        // away as past the end of the list.
        if (mode_index == k_enum_current_settings) {
            if (o.current_unreadable) {
                return std::nullopt;
            }
            return devmode_of(o.current, o.fixed_output);
        }
        if (mode_index == k_enum_registry_settings) {
            if (!o.saved) {
                return std::nullopt;
            }
            return devmode_of(*o.saved, o.fixed_output);
        }
        if (mode_index >= o.modes.size()) {
            return std::nullopt;
        }
        // Listed modes carry no scaling choice of their own, so the fixed output is 0 here and not
        // the output's setting.
        return devmode_of(o.modes[mode_index], 0);
    }
    return std::nullopt;
}

int32_t change_display_settings_ex(const std::string& device, const DevMode& mode, uint32_t flags) {
    // The device name is part of the failure's name, so a failure can be planned for one output
    // while others still work. It returns before anything is logged.
    if (auto code = take_failure("ChangeDisplaySettingsExW:" + device)) {
        return static_cast<int32_t>(*code);
    }
    // Remains the result when no output has the device's name; that call is logged too.
    int32_t result = k_disp_change_badparam;
    update_state(k_machine_file, [&](Json& s) {
        auto outputs = outputs_of(s);
        for (auto& o : outputs) {
            if (o.device != device) {
                continue;
            }
            // Starts from the current mode, so a request that marks only the width keeps the
            // present height.
            SimDisplayMode want = o.current;
            if (mode.fields & k_dm_pelswidth) {
                want.width = mode.pels_width;
            }
            if (mode.fields & k_dm_pelsheight) {
                want.height = mode.pels_height;
            }
            const bool hz_asked = (mode.fields & k_dm_displayfrequency) != 0;
            const SimDisplayMode* listed = nullptr;
            // Looks for a listed mode of the wanted size with at least 32 bits. When a rate is
            // asked for it must match exactly, and the first match stays. Without one the highest
            // rate wins: for 1920 by 1080 in the default list, 60 is taken first, then 144
            // replaces it. The pointer stays valid because the mode list is not changed while it
            // is in use.
            for (const auto& m : o.modes) {
                if (m.width == want.width && m.height == want.height && m.bpp >= 32 &&
                    (!hz_asked || m.hz == mode.display_frequency) &&
                    (!listed || (!hz_asked && m.hz > listed->hz))) {
                    listed = &m;
                }
            }
            // A set refusal wins even when the mode is in the list, and nothing on the output
            // changes.
            if (o.refusal) {
                result = *o.refusal;
            } else if (!listed) {
                result = k_disp_change_badmode;
            } else {
                result = 0;
                // Takes the listed mode itself, so the rate and depth stored are those of the list
                // and not the request's.
                o.current = *listed;
                if (mode.fields & k_dm_displayfixedoutput) {
                    o.fixed_output = mode.display_fixed_output;
                }
                // Without this flag only the current mode changes, and revert_display_outputs()
                // goes back to the earlier saved one.
                if (flags & k_cds_updateregistry) {
                    o.saved = o.current;
                }
            }
            break;
        }
        // Records the request as it came, along with its result. Members not marked in "fields"
        // are logged too, so a reader has to check the flags before relying on them.
        Json entry{{"device", device},
                   {"fields", mode.fields},
                   {"width", mode.pels_width},
                   {"height", mode.pels_height},
                   {"hz", mode.display_frequency},
                   {"fixed", mode.display_fixed_output},
                   {"flags", flags},
                   {"result", result}};
        s[k_change_log_key].push_back(entry);
        // Written back even after a refused change, which also stores the default output on a
        // machine that had none listed.
        s[k_outputs_key] = outputs_json(outputs);
        return true;
    });
    return result;
}

namespace sim {

void set_display_outputs(const std::vector<SimDisplayOutput>& outputs) {
    detail::update_state(k_machine_file, [&](Json& s) {
        s[k_outputs_key] = outputs_json(outputs);
        return true;
    });
}

std::vector<SimDisplayOutput> display_outputs() {
    return read_outputs();
}

Json display_outputs_json() {
    return outputs_json(read_outputs());
}

void set_display_outputs_json(const Json& outputs) {
    // Going through SimDisplayOutput fills in missing fields with the defaults of output_of() and
    // leaves out keys it does not know.
    std::vector<SimDisplayOutput> list;
    for (const auto& j : outputs) {
        list.push_back(output_of(j));
    }
    set_display_outputs(list);
}

// An empty code lifts the refusal. The outputs are stored either way, and a name that matches none
// leaves them as they were.
void set_display_refusal(const std::string& device, std::optional<int32_t> code) {
    detail::update_state(k_machine_file, [&](Json& s) {
        auto outputs = outputs_of(s);
        for (auto& o : outputs) {
            if (o.device == device) {
                o.refusal = code;
            }
        }
        s[k_outputs_key] = outputs_json(outputs);
        return true;
    });
}

std::vector<Json> display_change_log() {
    std::vector<Json> out;
    // Held in a local so the snapshot outlives the loop over its array. Entries come out oldest
    // first.
    const auto state = state_snapshot(k_machine_file);
    for (const auto& e : detail::array_of(*state, k_change_log_key)) {
        out.push_back(e);
    }
    return out;
}

void revert_display_outputs() {
    detail::update_state(k_machine_file, [&](Json& s) {
        auto outputs = outputs_of(s);
        for (auto& o : outputs) {
            // An output with no saved mode keeps its current one. Only the mode goes back; the
            // fixed output setting stays as last changed.
            if (o.saved) {
                o.current = *o.saved;
            }
        }
        s[k_outputs_key] = outputs_json(outputs);
        return true;
    });
}

}  // namespace sim
}  // namespace win
