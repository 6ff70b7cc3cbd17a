/*
 * Reads and switches the PC's radios through the Windows radio interface and carries the three
 * radio commands. Each operation lists the radios anew, so no radio handle is kept between calls.
 * The only lasting state is the list of names that set_airplane saves when switching on and takes
 * back when switching off; it lives in memory, behind one lock.
 */
#include "shell/devices/radios.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "shell/commands/commands.h"
#include "shell/platform/winrt.h"
#include "win/wallpaper.h"

namespace shell::devices {
namespace {

std::mutex g_airplane_lock;
// Having a value is what airplane mode means here. An empty list still counts as on: no radio was
// switched off, so none will be switched back.
std::optional<std::vector<std::string>> g_airplane_saved_radios;

// On failure the result is none and hr holds the code for the caller's message; 0 is success.
std::optional<std::vector<win::Radio>> all_radios(int32_t& hr) {
    platform::winrt_init();
    std::vector<win::Radio> list;
    hr = win::get_radios(list);
    if (hr != 0) {
        return std::nullopt;
    }
    return list;
}

// A radio whose state can't be read counts as not on, so airplane mode neither switches nor
// remembers it.
bool is_on(const win::Radio& radio) {
    int32_t state = win::k_radio_state_unknown;
    return win::radio_state(radio, state) == 0 && state == win::k_radio_state_on;
}

base::Json tristate(const std::optional<bool>& v) {
    // None becomes JSON null, which lets a page tell a missing radio from one that is off.
    return v ? base::Json(*v) : base::Json();
}

commands::Reply radio_state_owner(const commands::Call&) {
    const auto s = radio_states();
    return commands::Reply(
        base::Json{{"wifi", tristate(s.wifi)}, {"bluetooth", tristate(s.bluetooth)}});
}

commands::Reply set_radio_owner(const commands::Call& call) {
    if (auto s = set_radio(call.args.text("kind"), call.args.boolean("on")); !s) {
        return commands::Reply::error(s.error());
    }
    return commands::Reply();
}

commands::Reply set_airplane_owner(const commands::Call& call) {
    if (auto s = set_airplane(call.args.boolean("on")); !s) {
        return commands::Reply::error(s.error());
    }
    return commands::Reply();
}

std::optional<bool> state_of(int32_t kind) {
    auto radio = find_radio(kind);
    if (!radio) {
        return std::nullopt;
    }
    int32_t state = win::k_radio_state_unknown;
    if (win::radio_state(*radio, state) != 0) {
        return std::nullopt;
    }
    return state == win::k_radio_state_on;
}

}  // namespace

std::optional<win::Radio> find_radio(int32_t kind) {
    int32_t hr = 0;
    auto list = all_radios(hr);
    if (!list) {
        return std::nullopt;
    }
    for (const auto& r : *list) {
        int32_t k = 0;
        // The first radio of the kind is taken; one whose kind can't be read is passed over.
        if (win::radio_kind(r, k) == 0 && k == kind) {
            return r;
        }
    }
    return std::nullopt;
}

std::string radio_name(const win::Radio& radio) {
    std::string name;
    if (win::radio_name(radio, name) != 0) {
        return {};
    }
    return name;
}

RadioStates radio_states() {
    return {state_of(win::k_radio_kind_wifi), state_of(win::k_radio_kind_bluetooth)};
}

bool airplane_mode_on() {
    std::lock_guard g(g_airplane_lock);
    return g_airplane_saved_radios.has_value();
}

// The kind is checked first, then the radio looked up, and access is requested only when there is
// something to switch.
base::Status set_radio(const std::string& kind, bool on) {
    int32_t k = 0;
    if (kind == "wifi") {
        k = win::k_radio_kind_wifi;
    } else if (kind == "bluetooth") {
        k = win::k_radio_kind_bluetooth;
    } else {
        return base::err(k_unknown_radio);
    }
    auto radio = find_radio(k);
    if (!radio) {
        return base::err(k_radio_missing);
    }
    win::request_radio_access();
    const int32_t hr =
        win::set_radio_state(*radio, on ? win::k_radio_state_on : win::k_radio_state_off);
    if (hr != 0) {
        return base::err(win::hresult_text(hr));
    }
    return {};
}

base::Status set_airplane(bool on) {
    int32_t hr = 0;
    auto list = all_radios(hr);
    if (!list) {
        return base::err(win::hresult_text(hr));
    }
    win::request_radio_access();
    if (on) {
        // A second switch-on must leave the saved list alone: the radios are off by now, so a new
        // list would be empty and the first one lost. The check takes the lock itself, so it must
        // not be called with the lock held.
        if (airplane_mode_on()) {
            return {};
        }
        std::vector<std::string> switched;
        for (const auto& r : *list) {
            // Only radios that were on and really went off are remembered. With Wi-Fi on and
            // Bluetooth already off, only Wi-Fi is saved and only Wi-Fi comes back.
            if (is_on(r) && win::set_radio_state(r, win::k_radio_state_off) == 0) {
                switched.push_back(radio_name(r));
            }
        }
        std::lock_guard g(g_airplane_lock);
        g_airplane_saved_radios = std::move(switched);
        return {};
    }
    std::optional<std::vector<std::string>> taken;
    {
        std::lock_guard g(g_airplane_lock);
        // The swap empties the shared list in one step, so of two calls at once only one restores
        // the radios, and the lock isn't held while they are switched.
        taken.swap(g_airplane_saved_radios);
    }
    // Airplane mode wasn't on, so switching it off changes no radio.
    if (!taken) {
        return {};
    }
    for (const auto& r : *list) {
        // The list was read anew, so radios are matched with the saved ones by name; one that has
        // since been removed is simply not found.
        if (std::find(taken->begin(), taken->end(), radio_name(r)) != taken->end()) {
            win::set_radio_state(r, win::k_radio_state_on);
        }
    }
    return {};
}

void reset_airplane_mode() {
    std::lock_guard g(g_airplane_lock);
    g_airplane_saved_radios.reset();
}

base::Status register_radio_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"radio_state", radio_state_owner},
        {"set_radio", set_radio_owner},
        {"set_airplane", set_airplane_owner},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::devices
