/*
 * Lists, tries, saves and restores display modes through the Windows display settings calls. A
 * tried mode is set as temporary and starts a timer that holds a token; keeping or cancelling sets
 * the shared token to 0, so the timer finds no match and does nothing. Keeping also saves the mode
 * in the registry and journals the one saved before it, which the undo function later decodes and
 * saves again. The command handlers decode arguments and turn failures into error replies.
 */
#include "shell/devices/display.h"

#include <algorithm>
#include <cstring>

#include "base/threads.h"
#include "framework/app.h"
#include "shell/commands/commands.h"
#include "shell/services/journal.h"
#include "win/windows.h"

namespace shell::devices {
namespace {

using base::Json;

// Each try takes the next number, so a timer left from an earlier try can never match a later
// one, even after a keep or cancel set the pending token back to 0.
std::atomic<uint64_t> g_try_sequence{0};

const char* scaling_name(uint32_t fixed_output) {
    switch (fixed_output) {
        case win::k_dmdfo_stretch:
            return "stretch";
        case win::k_dmdfo_center:
            return "center";
        default:
            return "default";
    }
}

// Gives nullopt for an unknown text instead of the default value, so that set_display_mode can
// tell "set the default" from "leave the setting alone".
std::optional<uint32_t> fixed_output_of(const std::string& scaling) {
    if (scaling == "default") {
        return win::k_dmdfo_default;
    }
    if (scaling == "stretch") {
        return win::k_dmdfo_stretch;
    }
    if (scaling == "center") {
        return win::k_dmdfo_center;
    }
    return std::nullopt;
}

std::string refused_text(const Mode& mode, int32_t code) {
    return "Windows refused " + std::to_string(mode.width) + "\u00d7" +
           std::to_string(mode.height) + " @ " + std::to_string(mode.hz) + " Hz (code " +
           std::to_string(code) + ")";
}

Mode mode_of(const win::DevMode& d) {
    return {d.pels_width, d.pels_height, d.display_frequency};
}

void revert_all_displays() {
    win::change_display_settings_reset();
}

base::Result<Mode> decode_mode(const commands::Call& call) {
    return base::codec::decode_value<Mode>(call.args.value("mode"));
}

commands::Reply display_monitors_owner(const commands::Call&) {
    return commands::Reply(display_monitors());
}

commands::Reply display_try_owner(const commands::Call& call) {
    auto mode = decode_mode(call);
    if (!mode) {
        return commands::Reply::error(mode.error());
    }
    if (auto s = display_try(call.app, call.args.text("device"), *mode, call.args.text("scaling"));
        !s) {
        return commands::Reply::error(s.error());
    }
    return commands::Reply();
}

commands::Reply display_keep_owner(const commands::Call& call) {
    auto mode = decode_mode(call);
    if (!mode) {
        return commands::Reply::error(mode.error());
    }
    if (auto s = display_keep(call.args.text("device"), *mode, call.args.text("scaling")); !s) {
        return commands::Reply::error(s.error());
    }
    return commands::Reply();
}

commands::Reply display_cancel_owner(const commands::Call&) {
    display_cancel();
    return commands::Reply();
}

}  // namespace

const base::codec::Table& codec_table(const Mode*) {
    using base::codec::field;
    // With all fields required, a command or journal entry that lacks hz fails to decode instead
    // of passing as 0, which would mean that Windows chooses the rate.
    static const base::codec::Table t = base::codec::table<Mode>(
        "Mode", +[] { return Mode{}; },
        {field<&Mode::width>("width"), field<&Mode::height>("height"), field<&Mode::hz>("hz")},
        {.all_required = true});
    return t;
}

Json mode_json(const Mode& m) {
    return Json{{"width", m.width}, {"height", m.height}, {"hz", m.hz}};
}

Json display_monitor_json(const DisplayMonitor& m) {
    Json modes = Json::array();
    for (const auto& x : m.modes) {
        modes.push_back(mode_json(x));
    }
    return Json{{"device", m.device},   {"name", m.name},
                {"primary", m.primary}, {"current", mode_json(m.current)},
                {"scaling", m.scaling}, {"modes", modes}};
}

std::atomic<uint64_t>& display_revert_token() {
    static std::atomic<uint64_t> token{0};
    return token;
}

std::optional<win::DevMode> current_display_mode(const std::string& device) {
    return win::enum_display_settings_ex(device, win::k_enum_current_settings, 0);
}

// Reads the registry's mode, which a temporary try doesn't change. display_keep relies on this to
// find the mode from before the try while the tried one is still on screen.
std::optional<Mode> saved_display_mode(const std::string& device) {
    auto d = win::enum_display_settings_ex(device, win::k_enum_registry_settings, 0);
    if (!d) {
        return std::nullopt;
    }
    return mode_of(*d);
}

base::Status set_display_mode(const std::string& device, const Mode& mode,
                              const std::string& scaling, uint32_t flags) {
    // The current mode serves as the template, so the members not set below hold values that fit
    // this display.
    auto d = current_display_mode(device);
    if (!d) {
        return base::err("could not read the current display mode");
    }
    d->pels_width = mode.width;
    d->pels_height = mode.height;
    // Assigned, not added to: Windows changes the members flagged here, so flags left from the
    // read must not carry other settings into the change.
    d->fields = win::k_dm_pelswidth | win::k_dm_pelsheight;
    if (mode.hz != 0) {
        d->display_frequency = mode.hz;
        d->fields |= win::k_dm_displayfrequency;
    }
    if (auto fixed = fixed_output_of(scaling)) {
        d->display_fixed_output = *fixed;
        d->fields |= win::k_dm_displayfixedoutput;
    }
    const int32_t code = win::change_display_settings_ex(device, *d, flags);
    // Zero is the success code; every other code, positive or negative, becomes the refusal text.
    if (code != 0) {
        return base::err(refused_text(mode, code));
    }
    return {};
}

std::vector<DisplayMonitor> list_display_monitors() {
    std::vector<DisplayMonitor> out;
    // The first index without a display ends the list. Displays that are skipped still advance the
    // index, so one detached output doesn't hide those after it.
    for (uint32_t index = 0;; ++index) {
        auto output = win::enum_display_devices(std::nullopt, index, 0);
        if (!output) {
            break;
        }
        if (!(output->state_flags & win::k_display_device_attached_to_desktop)) {
            continue;
        }
        DisplayMonitor m;
        // Cut at the first NUL, because this name is the key for the later calls and for the
        // commands. Without a NUL, find gives npos and substr keeps the whole name.
        m.device = output->device_name.substr(0, output->device_name.find('\0'));
        // Asked with a device name, Windows describes the monitor on that output. If there is
        // none, the output's own description becomes the name.
        auto monitor = win::enum_display_devices(m.device, 0, 0);
        m.name = monitor ? monitor->device_string : output->device_string;
        auto current = current_display_mode(m.device);
        if (!current) {
            continue;
        }
        m.current = mode_of(*current);
        m.scaling = scaling_name(current->display_fixed_output);
        m.primary = (output->state_flags & win::k_display_device_primary_device) != 0;
        for (uint32_t i = 0;; ++i) {
            auto d = win::enum_display_settings_ex(m.device, i, 0);
            if (!d) {
                break;
            }
            if (d->bits_per_pel < 32) {
                continue;
            }
            const Mode x = mode_of(*d);
            // Driver modes that differ only in something Mode doesn't hold, such as the fixed
            // output, compare equal here and are listed once.
            if (std::find(m.modes.begin(), m.modes.end(), x) == m.modes.end()) {
                m.modes.push_back(x);
            }
        }
        // Largest area first, then highest rate: 2560 x 1440 at 60 Hz (3,686,400 pixels) comes
        // before 1920 x 1080 at 144 Hz (2,073,600), which comes before the same size at 60 Hz.
        // Being stable, the sort keeps the driver's order for modes that tie on both.
        std::stable_sort(m.modes.begin(), m.modes.end(), [](const Mode& a, const Mode& b) {
            const uint32_t area_a = a.width * a.height;
            const uint32_t area_b = b.width * b.height;
            if (area_a != area_b) {
                return area_a > area_b;
            }
            return a.hz > b.hz;
        });
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<std::string> primary_display_device() {
    for (const auto& m : list_display_monitors()) {
        if (m.primary) {
            return m.device;
        }
    }
    return std::nullopt;
}

std::optional<Mode> saved_primary_mode() {
    auto device = primary_display_device();
    if (!device) {
        return std::nullopt;
    }
    return saved_display_mode(*device);
}

Json display_monitors() {
    Json list = Json::array();
    for (const auto& m : list_display_monitors()) {
        list.push_back(display_monitor_json(m));
    }
    auto saved = saved_primary_mode();
    // "saved" is null when no primary display is found or its saved mode can't be read.
    return Json{{"monitors", list}, {"saved", saved ? mode_json(*saved) : Json()}};
}

base::Status display_try(fw::App& app, const std::string& device, const Mode& mode,
                         const std::string& scaling) {
    // The mode is set before a token is taken: a refused try returns here and leaves the revert of
    // an earlier try armed.
    if (auto s = set_display_mode(device, mode, scaling, k_temporary_mode); !s) {
        return s;
    }
    // fetch_add returns the old value, so the first token is 1 and 0 stays free to mean that no
    // revert is pending.
    const uint64_t mine = g_try_sequence.fetch_add(1) + 1;
    display_revert_token().store(mine);
    fw::App* a = &app;
    // The timer holds only a pointer to the app, which must still exist when it fires.
    base::run_after(k_display_revert_ms, [a, mine] {
        uint64_t expected = mine;
        // Check and clear are one atomic step, so either this timer claims the revert or a keep,
        // cancel or newer try has already replaced the token. With try 1 at 0 s and try 2 at 5 s,
        // the first timer expects 1 at 15 s, finds 2 and leaves; the second reverts at 20 s.
        if (!display_revert_token().compare_exchange_strong(expected, 0)) {
            return;
        }
        revert_all_displays();
        a->emit_json_text("display://reverted", "null");
    });
    return {};
}

base::Status display_keep(const std::string& device, const Mode& mode, const std::string& scaling) {
    // Cleared first, so that a timer running out during the save finds no match and doesn't revert
    // the mode being kept.
    display_revert_token().store(0);
    // Must be read before the save, which overwrites it. Read afterwards, it would equal the new
    // mode and nothing would be journaled.
    const auto previous = saved_display_mode(device);
    if (auto s = set_display_mode(device, mode, scaling, k_saved_mode); !s) {
        return s;
    }
    // No entry is written when the old mode is unknown or unchanged, as when only the scaling
    // differs, since Mode doesn't include scaling.
    if (previous && *previous != mode) {
        return services::record_change(Json{{"kind", "displaymode"},
                                            {"tweak", "displaymode:" + device},
                                            {"device", device},
                                            {"previous", mode_json(*previous)}});
    }
    return {};
}

void display_cancel() {
    // With the token cleared first, the pending timer neither resets the displays a second time
    // nor sends its "reverted" event.
    display_revert_token().store(0);
    revert_all_displays();
}

base::Status undo_display_mode(const Json& entry) {
    // An entry that isn't an object, a missing key and an explicit null all end as null and return
    // below, so entry.value further down runs only on an object.
    const Json previous =
        entry.is_object() && entry.contains("previous") ? entry["previous"] : Json();
    if (previous.is_null()) {
        return base::err("missing field `previous`");
    }
    auto mode = base::codec::decode_value<Mode>(previous);
    if (!mode) {
        return base::err(mode.error());
    }
    const Json device = entry.value("device", Json());
    if (!device.is_string()) {
        return base::err("missing field `device`");
    }
    // Goes through set_display_mode and not display_keep, so an undo adds no journal entry of its
    // own.
    return set_display_mode(device.get<std::string>(), *mode, "", k_saved_mode);
}

base::Status register_display_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"display_monitors", display_monitors_owner},
        {"display_try", display_try_owner},
        {"display_keep", display_keep_owner},
        {"display_cancel", display_cancel_owner},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::devices
