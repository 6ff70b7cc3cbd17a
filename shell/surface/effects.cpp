/*
 * Gathers the system's readings and the settings' surface styles into one JSON text for the pages,
 * and sends it once the windows have been restyled. build_effects_state takes its surfaces from
 * the settings passed in, while light_on_battery_now reads the stored snapshot;
 * emit_effects_changed passes that snapshot's settings on.
 */
#include "shell/surface/effects.h"

#include <array>
#include <string_view>

#include "base/json.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/services/system_facts.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/window_look.h"

namespace shell::surface {
namespace {

// Each name is both the label looked up in the theme and the key written, in this order.
constexpr std::array<std::string_view, 8> k_surface_names = {
    "bar", "dock", "launcher", "settings", "looks", "login", "popups", "widgets"};

// A size of one means that out holds just the opening brace, so the first member gets no comma.
// Key and value go in unescaped; the value must already be JSON.
void add_member(std::string& out, std::string_view key, std::string_view json_value) {
    out += out.size() == 1 ? "\"" : ",\"";
    out += key;
    out += "\":";
    out += json_value;
}

std::string_view bool_text(bool v) {
    return v ? "true" : "false";
}

}  // namespace

bool light_on_battery_now() {
    return settings::settings_snapshot()->home.lightOnBattery && services::on_battery();
}

std::string build_effects_state(const settings::Settings& s) {
    // Read once, so the flag and the styles below agree within one message.
    const bool allowed = services::transparency_enabled();
    std::string out = "{";
    add_member(out, "allowed", bool_text(allowed));
    add_member(out, "reduceMotion", bool_text(!services::windows_animations_on()));
    add_member(out, "saver", bool_text(services::battery_saver_on()));
    add_member(out, "light", bool_text(services::light_mode_active()));
    add_member(out, "battery", bool_text(light_on_battery_now()));
    add_member(out, "win11", bool_text(services::windows_version().build >= 22000));
    add_member(out, "barShaped", bool_text(is_transparent_window("bar")));
    for (auto name : k_surface_names) {
        const auto& surface = surface_for_label(s.theme.surfaces, name);
        add_member(out, name,
                   base::dump_compact(base::Json(effective_surface_style(surface.style, allowed))));
    }
    out += "}";
    return out;
}

void emit_effects_changed(fw::App& app) {
    // Keeps the snapshot alive while s refers into it.
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    for (const auto& w : app.windows()) {
        if (w->label() == "fade" || w->label() == "livewall" || w->is_destroyed())
            continue;
        apply_window_look(*w, s);
    }
    app.emit_json_text("effects://changed", build_effects_state(s));
}

EffectsInputs read_effects_inputs() {
    return {services::transparency_enabled(), light_on_battery_now()};
}

}  // namespace shell::surface
