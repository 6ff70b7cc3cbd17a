/*
 * Works out a window's look from its label, the theme, the Windows build and the transparency
 * switch, and applies it. The label picks a surface of the theme, whose style is stepped down to
 * what the build allows and then mapped to a window effect; transparent windows get no effect. A
 * locked set remembers which labels were given a solid background, so that it can be taken back
 * when the theme turns dark.
 */
#include "shell/surface/window_look.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "framework/window.h"
#include "shell/services/colour.h"
#include "shell/services/system_facts.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "win/windows.h"

namespace shell::surface {
namespace {

constexpr uint32_t k_dwmwa_window_corner_preference = 33;
constexpr uint32_t k_dwmwcp_round = 2;

std::mutex g_solid_lock;
std::set<std::string> g_solid_backed;

// Glass and liquid share one effect; "solid", "clear" and unknown styles get none.
fw::Effect effect_for_style(const std::string& style) {
    if (style == "mica")
        return fw::Effect::Mica;
    if (style == "frosted")
        return fw::Effect::Blur;
    if (style == "glass" || style == "liquid")
        return fw::Effect::Acrylic;
    return fw::Effect::None;
}

}  // namespace

// Switched-off transparency overrides the style. Otherwise mica needs build 22000 and falls to
// glass, then solid: 19045 gives glass, 17134 gives solid. Liquid below 17763 becomes frosted
// rather than solid, and an unknown style ends as solid.
std::string effective_surface_style_for_build(std::string_view style, bool transparency_ok,
                                              uint32_t b) {
    if (!transparency_ok)
        return "solid";
    if (style == "mica")
        return b >= 22000 ? "mica" : b >= 17763 ? "glass" : "solid";
    if (style == "glass")
        return b >= 17763 ? "glass" : "solid";
    if (style == "liquid")
        return b >= 17763 ? "liquid" : "frosted";
    if (style == "frosted")
        return "frosted";
    if (style == "clear")
        return "clear";
    return "solid";
}

std::string effective_surface_style(std::string_view style, bool transparency_ok) {
    return effective_surface_style_for_build(style, transparency_ok,
                                             services::windows_version().build);
}

bool is_transparent_window(std::string_view label) {
    static constexpr std::string_view always[] = {"osd",   "dock",    "fade",
                                                  "wgrid", "presets", "livewall"};
    for (auto l : always) {
        if (label == l)
            return true;
    }
    if (label.starts_with("widget-"))
        return true;
    if (label == "bar") {
        // Read from the current settings snapshot, so the answer for the bar can change between
        // calls.
        const auto style = settings::settings_snapshot()->bar.style;
        return style == "pills" || style == "island" || style == "modular";
    }
    return false;
}

// The result refers into surfaces and is valid only as long as that is. Labels without an entry of
// their own take the popups' style, and so do widgets while the theme sets none for them.
const settings::SurfaceStyle& surface_for_label(const settings::Surfaces& surfaces,
                                                std::string_view label) {
    if (label == "bar")
        return surfaces.bar;
    if (label == "dock")
        return surfaces.dock;
    if (label == "launcher")
        return surfaces.launcher;
    if (label == "settings")
        return surfaces.settings;
    if (label == "looks")
        return surfaces.looks;
    if (label == "login")
        return surfaces.login;
    if ((label == "widgets" || label.starts_with("widget-")) && surfaces.widgets) {
        return *surfaces.widgets;
    }
    return surfaces.popups;
}

void apply_window_look(fw::Window& window, const settings::Settings& s) {
    const std::string& label = window.label();
    bool light = services::is_light_background(s.theme.background);
    const auto& surface = surface_for_label(s.theme.surfaces, label);
    std::string style = effective_surface_style(surface.style, services::transparency_enabled());
    bool transparent = is_transparent_window(label);

    // A light background drops the effect as well, except on the login window, which keeps its
    // style.
    if (transparent || (light && label != "login")) {
        window.set_effect(fw::Effect::None);
    } else {
        window.set_effect(effect_for_style(style));
    }

    if (!transparent && label != "bar" && label != "presets" && label != "login") {
        std::lock_guard g(g_solid_lock);
        if (light) {
            // A colour that can't be parsed falls back to a default Rgb; the alpha of 255 makes
            // the background opaque.
            auto c = services::parse_hex_color(s.theme.background).value_or(services::Rgb{});
            window.set_background({c.r, c.g, c.b, 255});
            g_solid_backed.insert(label);
        } else if (g_solid_backed.erase(label) > 0) {
            // Reached only if the label was in the set: the first dark pass after a light one
            // clears the background, and later dark passes leave it alone.
            window.set_background({0, 0, 0, 0});
        }
    }

    // Windows knows the corner preference from build 22000 on, so older builds are not asked.
    if (services::windows_version().build >= 22000 && !transparent && label != "bar" &&
        label != "login") {
        uint32_t pref = k_dwmwcp_round;
        // The attribute travels as the four raw bytes of the integer.
        win::set_window_attribute(window.native_handle(), k_dwmwa_window_corner_preference,
                                  std::string(reinterpret_cast<const char*>(&pref), 4));
    }
}

}  // namespace shell::surface
