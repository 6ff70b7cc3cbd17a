#include "shell/core/windows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "base/codec_bytes.h"
#include "base/unbuilt.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/core/platform.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "win/monitors.h"
#include "win/power.h"
#include "win/registry.h"
#include "win/version.h"
#include "win/windows.h"

namespace shell::core {
namespace {

constexpr uint32_t k_dwmwa_window_corner_preference = 33;
constexpr uint32_t k_dwmwcp_round = 2;

std::atomic<bool> g_on_battery{false};
std::mutex g_solid_lock;
std::set<std::string> g_solid_backed;
std::mutex g_tab_lock;
std::optional<std::string> g_pending_tab;

std::optional<win::Hmonitor> primary_monitor() {
    return win::monitor_from_point(0, 0, true);
}

// Unicode white space as UTF-8 at either end of a text.
std::string_view trim_unicode_space(std::string_view t) {
    static const std::string_view spaces[] = {" ",
                                              "\t",
                                              "\n",
                                              "\v",
                                              "\f",
                                              "\r",
                                              "\xC2\x85",
                                              "\xC2\xA0",
                                              "\xE1\x9A\x80",
                                              "\xE2\x80\x80",
                                              "\xE2\x80\x81",
                                              "\xE2\x80\x82",
                                              "\xE2\x80\x83",
                                              "\xE2\x80\x84",
                                              "\xE2\x80\x85",
                                              "\xE2\x80\x86",
                                              "\xE2\x80\x87",
                                              "\xE2\x80\x88",
                                              "\xE2\x80\x89",
                                              "\xE2\x80\x8A",
                                              "\xE2\x80\xA8",
                                              "\xE2\x80\xA9",
                                              "\xE2\x80\xAF",
                                              "\xE2\x81\x9F",
                                              "\xE3\x80\x80"};
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto s : spaces) {
            if (t.starts_with(s)) {
                t.remove_prefix(s.size());
                changed = true;
            }
            if (t.ends_with(s)) {
                t.remove_suffix(s.size());
                changed = true;
            }
        }
    }
    return t;
}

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

FitSize fit_window_size(double width, double height, double min_width, double min_height) {
    RectI r = primary_monitor_rect();
    double s = primary_monitor_scale();
    double cap_w = (r.right - r.left) / s * 0.94;
    double cap_h = (r.bottom - r.top) / s * 0.9;
    double mw = std::min(min_width, cap_w);
    double mh = std::min(min_height, cap_h);
    return {std::max(std::min(width, cap_w), mw), std::max(std::min(height, cap_h), mh), mw, mh};
}

RectI primary_monitor_rect() {
    if (auto m = primary_monitor()) {
        if (auto info = win::get_monitor_info(*m)) {
            return {info->monitor.left, info->monitor.top, info->monitor.right,
                    info->monitor.bottom};
        }
    }
    return {0, 0, std::max(win::get_system_metric(win::k_sm_cxscreen), 800),
            std::max(win::get_system_metric(win::k_sm_cyscreen), 600)};
}

double primary_monitor_scale() {
    if (auto m = primary_monitor()) {
        if (auto dpi = win::get_dpi_for_monitor(*m); dpi && *dpi != 0) {
            return *dpi / 96.0;
        }
    }
    return 1.0;
}

std::vector<MonitorInfo> list_monitors() {
    std::vector<MonitorInfo> out;
    auto handles = win::enum_display_monitors();
    if (!handles)
        return out;
    for (auto h : *handles) {
        auto info = win::get_monitor_info(h);
        if (!info)
            continue;
        auto dpi = win::get_dpi_for_monitor(h);
        double scale = (dpi && *dpi != 0) ? *dpi / 96.0 : 1.0;
        std::string name = info->device_name;
        while (!name.empty() && name.back() == '\0')
            name.pop_back();
        out.push_back({name, double(info->work.left), double(info->work.top),
                       double(info->work.right - info->work.left),
                       double(info->work.bottom - info->work.top), scale, info->primary});
    }
    std::stable_sort(out.begin(), out.end(), [](const MonitorInfo& a, const MonitorInfo& b) {
        return a.primary > b.primary;
    });
    return out;
}

std::optional<MonitorInfo> nearest_monitor(const std::vector<MonitorInfo>& monitors, double x,
                                           double y) {
    if (monitors.empty())
        return std::nullopt;
    if (monitors.size() == 1)
        return monitors.front();
    auto dist = [](double v, double lo, double len) {
        if (v < lo)
            return lo - v;
        if (v > lo + len)
            return v - (lo + len);
        return 0.0;
    };
    const MonitorInfo* best = nullptr;
    double best_d = 0;
    for (const auto& m : monitors) {
        double dx = dist(x, m.x, m.width);
        double dy = dist(y, m.y, m.height);
        double d = dx * dx + dy * dy;
        if (!best || d < best_d) {
            best = &m;
            best_d = d;
        }
    }
    return *best;
}

WindowsVersion windows_version() {
    auto v = win::windows_version_raw();
    return {v.major, v.minor, v.build, v.product_type == win::k_ver_nt_workstation};
}

int64_t window_hwnd(const fw::Window& window) {
    return window.native_handle();
}

bool battery_saver_on() {
    auto st = win::get_system_power_status();
    return st && st->system_status_flag == 1;
}

void set_on_battery(bool on) {
    g_on_battery = on;
}

bool on_battery() {
    return g_on_battery.load();
}

bool light_mode_active() {
    auto s = settings::load_settings();
    return s.home.light || (s.home.lightOnBattery && g_on_battery.load());
}

bool transparency_enabled() {
    auto v = reg_get_dword(static_cast<uintptr_t>(win::RegRoot::current_user),
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                           "EnableTransparency");
    if (v && *v == 0)
        return false;
    if (battery_saver_on())
        return false;
    return !light_mode_active();
}

bool windows_animations_on() {
    return win::client_area_animation().value_or(true);
}

std::optional<Rgb> parse_hex_color(std::string_view text) {
    std::string_view t = trim_unicode_space(text);
    while (!t.empty() && t.front() == '#')
        t.remove_prefix(1);
    std::string hex(t);
    if (hex.size() == 3) {
        hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    }
    if (hex.size() < 6)
        return std::nullopt;
    uint8_t ch[3];
    for (int i = 0; i < 3; ++i) {
        int hi = base::hex_digit(hex[i * 2]);
        int lo = base::hex_digit(hex[i * 2 + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        ch[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return Rgb{ch[0], ch[1], ch[2]};
}

bool is_light_background(std::string_view hex) {
    auto c = parse_hex_color(hex);
    if (!c)
        return false;
    double lum = (0.2126 * c->r + 0.7152 * c->g + 0.0722 * c->b) / 255.0;
    return lum > 0.55;
}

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
    return effective_surface_style_for_build(style, transparency_ok, windows_version().build);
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
        const auto style = settings::load_settings().bar.style;
        return style == "pills" || style == "island" || style == "modular";
    }
    return false;
}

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
    bool light = is_light_background(s.theme.background);
    const auto& surface = surface_for_label(s.theme.surfaces, label);
    std::string style = effective_surface_style(surface.style, transparency_enabled());
    bool transparent = is_transparent_window(label);

    if (transparent || (light && label != "login")) {
        window.set_effect(fw::Effect::None);
    } else {
        window.set_effect(effect_for_style(style));
    }

    if (!transparent && label != "bar" && label != "presets" && label != "login") {
        std::lock_guard g(g_solid_lock);
        if (light) {
            auto c = parse_hex_color(s.theme.background).value_or(Rgb{});
            window.set_background({c.r, c.g, c.b, 255});
            g_solid_backed.insert(label);
        } else if (g_solid_backed.erase(label) > 0) {
            window.set_background({0, 0, 0, 0});
        }
    }

    if (windows_version().build >= 22000 && !transparent && label != "bar" && label != "login") {
        uint32_t pref = k_dwmwcp_round;
        win::set_window_attribute(window_hwnd(window), k_dwmwa_window_corner_preference,
                                  std::string(reinterpret_cast<const char*>(&pref), 4));
    }
}

void set_webview_memory_target(fw::Window& window, bool low) {
    window.set_memory_target_low(low);
}

base::Status open_login_window(fw::App& app) {
    if (auto w = app.window("login")) {
        w->show();
        w->set_focus();
        return {};
    }
    fw::WindowOptions o;
    o.label = "login";
    o.title = "Vyreshell";
    o.skip_taskbar = true;
    o.shadow = false;
    o.resizable = false;
    o.visible = false;
    o.transparent = true;
    o.decorations = false;
    o.always_on_top = true;
    auto built = app.build_window(o);
    if (!built)
        return base::err(built.error());
    auto& w = *built.value();
    RectI r = primary_monitor_rect();
    w.set_position_physical(r.left, r.top);
    w.set_size_physical(r.right - r.left, r.bottom - r.top);
    apply_window_look(w, settings::load_settings());
    w.show();
    w.set_focus();
    return {};
}

std::atomic<uint64_t>& settings_window_generation() {
    static std::atomic<uint64_t> generation{0};
    return generation;
}

base::Status open_settings_window(fw::App& app, std::optional<std::string> tab) {
    if (auto w = app.window("settings")) {
        settings_window_generation().fetch_add(1);
        set_webview_memory_target(*w, false);
        // Showing also takes a minimised window back to its normal size.
        w->show();
        w->set_focus();
        if (tab)
            w->emit("settings://tab", base::Json(*tab));
        return {};
    }
    {
        std::lock_guard g(g_tab_lock);
        g_pending_tab = std::move(tab);
    }
    auto fit = fit_window_size(1120, 740, 860, 560);
    fw::WindowOptions o;
    o.label = "settings";
    o.title = "Vyreshell Settings";
    o.inner_size = {fit.width, fit.height};
    o.min_size = fw::Size{fit.min_width, fit.min_height};
    o.center = true;
    o.shadow = true;
    o.transparent = true;
    auto built = app.build_window(o);
    if (!built)
        return base::err(built.error());
    apply_window_look(*built.value(), settings::load_settings());
    return {};
}

std::optional<std::string> take_pending_settings_tab() {
    std::lock_guard g(g_tab_lock);
    auto t = std::move(g_pending_tab);
    g_pending_tab.reset();
    return t;
}

base::Status open_looks_window(fw::App&) {
    return base::not_available_yet("The looks window");
}
base::Status open_presets_window(fw::App&) {
    return base::not_available_yet("The presets window");
}
base::Status open_whats_new_window(fw::App&, bool) {
    return base::not_available_yet("The what's-new window");
}
base::Status toggle_launcher(fw::App&) {
    return base::not_available_yet("The launcher");
}

}  // namespace shell::core
