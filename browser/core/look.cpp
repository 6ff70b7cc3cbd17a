#include "browser/core/look.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "browser/data/theme.h"
#include "browser/state/events.h"
#include "framework/webview.h"

namespace browser {
namespace {

constexpr fw::Rgba k_default_bg{15, 16, 20, 255};
constexpr fw::Rgba k_transparent{0, 0, 0, 0};

std::mutex g_look_lock;
std::optional<Look> g_look;
std::atomic<uint32_t> g_scheme{2};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

Look look_from_json(const base::Json& v) {
    const base::Json *glass = nullptr, *light = nullptr, *bg = nullptr, *vars = nullptr;
    if (v.is_object()) {
        if (!v.contains("glass") || !v.contains("light") || !v.contains("bg") ||
            !v.contains("vars")) {
            return Look{};
        }
        glass = &v.at("glass");
        light = &v.at("light");
        bg = &v.at("bg");
        vars = &v.at("vars");
    } else if (v.is_array() && v.size() == 4) {
        glass = &v[0];
        light = &v[1];
        bg = &v[2];
        vars = &v[3];
    } else {
        return Look{};
    }
    if (!glass->is_boolean() || !light->is_boolean() || !bg->is_string()) {
        return Look{};
    }
    return Look{glass->get<bool>(), light->get<bool>(), bg->get<std::string>(), *vars};
}

fw::Rgba look_colour(std::string_view bg) {
    while (!bg.empty() && bg.front() == '#') {
        bg.remove_prefix(1);
    }
    if (bg.size() < 6) {
        return k_default_bg;
    }
    uint8_t channel[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(bg[2 * i]), lo = hex_digit(bg[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return k_default_bg;
        }
        channel[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return fw::Rgba{channel[0], channel[1], channel[2], 255};
}

bool backdrop_on(const Look& look, bool transparency_on) {
    return look.glass && !look.light && transparency_on;
}

void set_look(fw::App& app, const base::Json& value, uint32_t scheme) {
    Look look = look_from_json(value);
    // Read at each look: the page asks again whenever the shell's look watcher reports a change,
    // Windows' transparency switch and battery saver included.
    const bool backdrop = backdrop_on(look, data::windows_transparency_on());
    const fw::Rgba colour = look_colour(look.bg);
    const fw::Effect effect = backdrop ? fw::Effect::Acrylic : fw::Effect::None;
    // The framework's background call colours a window and its page view together, so a
    // backdrop makes both see-through, else both take the theme's colour.
    if (auto main = app.window(std::string(k_main_window))) {
        main->set_effect(effect);
        main->set_background(backdrop ? k_transparent : colour);
    }
    if (auto pop = app.window(std::string(k_pop_window))) {
        pop->set_effect(effect);
        pop->set_background(backdrop ? k_transparent : colour);
    }
    g_scheme = scheme;
    // Every tab shares the one profile: the scheme goes to all of them at once, and a tab made
    // later asks for it at its start.
    (void)fw::set_pages_color_scheme(app, scheme == 1   ? fw::ColorScheme::Light
                                          : scheme == 2 ? fw::ColorScheme::Dark
                                                        : fw::ColorScheme::System);
    if (auto pop = app.window(std::string(k_pop_window))) {
        pop->emit("look://vars", look.vars);
    }
    std::lock_guard g(g_look_lock);
    g_look = std::move(look);
}

base::Json get_look() {
    std::lock_guard g(g_look_lock);
    return g_look ? g_look->vars : base::Json();
}

uint32_t site_color_scheme() {
    return g_scheme.load();
}

void reset_look() {
    std::lock_guard g(g_look_lock);
    g_look.reset();
    g_scheme = 2;
}

}  // namespace browser
