#pragma once
// What the native side decided about window effects, as the pages need it to draw their glass:
// whether transparency is allowed, the style each surface really gets, and the system states that
// switch effects off.
#include <string>

namespace fw {
class App;
}

namespace shell::settings {
struct Settings;
}

namespace shell::surface {

// The effects state as compact JSON text, its members in their fixed order. The surfaces come
// from s; the system and the stored settings give the rest.
std::string build_effects_state(const settings::Settings& s);
// The stored settings' home.lightOnBattery is on and the machine runs on battery.
bool light_on_battery_now();
// Gives every open window but the fade and live-wallpaper windows its look again, then sends
// "effects://changed" with a fresh state to all windows.
void emit_effects_changed(fw::App& app);

// The readings whose change makes the statistics thread send the effects state again.
struct EffectsInputs {
    bool transparency = false;
    bool light_on_battery = false;
    bool operator==(const EffectsInputs&) const = default;
};
EffectsInputs read_effects_inputs();

}  // namespace shell::surface
