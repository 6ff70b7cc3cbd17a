#include "shell/core/windows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "base/codec_bytes.h"
#include "base/threads.h"
#include "base/unbuilt.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/commands/commands.h"
#include "shell/core/bar.h"
#include "shell/core/foreground.h"
#include "shell/core/views.h"
#include "shell/platform/platform.h"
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
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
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
        const auto style = settings::settings_snapshot()->bar.style;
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
    auto built = build_view_window(app, o);
    if (!built)
        return base::err(built.error());
    auto& w = *built.value();
    RectI r = primary_monitor_rect();
    w.set_position_physical(r.left, r.top);
    w.set_size_physical(r.right - r.left, r.bottom - r.top);
    apply_window_look(w, *settings::settings_snapshot());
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
        // Showing also takes a minimised window back to the state it had, maximised too.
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
    auto built = build_view_window(app, o);
    if (!built)
        return base::err(built.error());
    apply_window_look(*built.value(), *settings::settings_snapshot());
    return {};
}

std::optional<std::string> take_pending_settings_tab() {
    std::lock_guard g(g_tab_lock);
    auto t = std::move(g_pending_tab);
    g_pending_tab.reset();
    return t;
}

namespace {

std::mutex g_neighbours_lock;

WindowNeighbours& neighbours_slot() {
    static WindowNeighbours n = default_window_neighbours();
    return n;
}

bool flag_on(const std::function<base::Result<bool>()>& read) {
    if (!read)
        return false;
    auto r = read();
    return r.ok() && *r;
}

// Builds and applies the look. A missing view is the answer; a failed build leaves nothing and
// is not reported further (a null window).
base::Result<std::shared_ptr<fw::Window>> build_with_look(fw::App& app, const fw::WindowOptions& o,
                                                          const settings::Settings& s) {
    if (auto has = view_built(app, o.label); !has)
        return base::err(has.error());
    auto built = app.build_window(o);
    if (!built)
        return std::shared_ptr<fw::Window>();
    apply_window_look(*built.value(), s);
    return built.value();
}

bool visible(const fw::Window& w) {
    auto st = w.state();
    return !st.destroyed && st.visible;
}

// A destroy scheduled at a hide: it acts only when the window was not shown again meanwhile.
void destroy_later(fw::App& app, std::string label, int64_t ms, std::atomic<uint64_t>& counter,
                   uint64_t seen) {
    fw::App* a = &app;
    base::run_after(ms, [a, label = std::move(label), &counter, seen] {
        if (counter.load() != seen)
            return;
        auto w = a->window(label);
        if (w && !visible(*w))
            w->destroy();
    });
}

std::optional<fw::Monitor> framework_primary(fw::App& app) {
    for (const auto& m : app.monitors()) {
        if (m.primary)
            return m;
    }
    return std::nullopt;
}

RectI primary_work_area() {
    if (auto m = primary_monitor()) {
        if (auto info = win::get_monitor_info(*m)) {
            return {info->work.left, info->work.top, info->work.right, info->work.bottom};
        }
    }
    return primary_monitor_rect();
}

}  // namespace

base::Result<std::shared_ptr<fw::Window>> build_view_window(fw::App& app,
                                                            const fw::WindowOptions& options) {
    if (auto has = view_built(app, options.label); !has)
        return base::err(has.error());
    return app.build_window(options);
}

fw::WindowOptions floating_window_options(std::string label, std::string title, double width,
                                          double height) {
    fw::WindowOptions o;
    o.label = std::move(label);
    o.title = std::move(title);
    o.inner_size = {width, height};
    o.skip_taskbar = true;
    o.shadow = true;
    o.resizable = false;
    o.visible = false;
    o.transparent = true;
    o.decorations = false;
    o.always_on_top = true;
    return o;
}

fw::WindowOptions surface_window_options(std::string label, std::string title, double width,
                                         double height) {
    fw::WindowOptions o =
        floating_window_options(std::move(label), std::move(title), width, height);
    o.shadow = false;
    o.focused = false;
    return o;
}

WindowNeighbours default_window_neighbours() {
    WindowNeighbours n;
    n.force_foreground = [](int64_t) -> base::Status {
        return base::not_available_yet("Bringing a window to the foreground");
    };
    n.foreground_fills_screen = []() -> base::Result<bool> { return foreground_fills_screen(); };
    n.game_mode_active = []() -> base::Result<bool> { return game_mode_active(); };
    n.bar_away_for_browser = []() -> base::Result<bool> { return bar_away_for_browser(); };
    n.bar_rect = [](const settings::BarSettings& bar) -> base::Result<RectI> {
        const win::Rect r = core::bar_rect(bar.position, bar.height);
        return RectI{r.left, r.top, r.right, r.bottom};
    };
    return n;
}

void set_window_neighbours(WindowNeighbours neighbours) {
    std::lock_guard g(g_neighbours_lock);
    neighbours_slot() = std::move(neighbours);
}

WindowNeighbours window_neighbours() {
    std::lock_guard g(g_neighbours_lock);
    return neighbours_slot();
}

base::Status open_looks_window(fw::App& app) {
    if (auto w = app.window("looks")) {
        w->show();
        w->set_focus();
        return {};
    }
    auto fit = fit_window_size(1040, 700, 760, 520);
    fw::WindowOptions o;
    o.label = "looks";
    o.title = "Vyreshell Looks";
    o.inner_size = {fit.width, fit.height};
    o.min_size = fw::Size{fit.min_width, fit.min_height};
    o.center = true;
    o.shadow = true;
    o.transparent = true;
    auto built = build_with_look(app, o, *settings::settings_snapshot());
    if (!built)
        return base::err(built.error());
    return {};
}

base::Status open_whats_new_window(fw::App& app, bool force) {
    auto s = settings::load_settings();
    if (!force && s.whatsNewSeen == commands::k_whats_new_release)
        return {};
    if (auto w = app.window("whatsnew")) {
        w->show();
        w->set_focus();
        return {};
    }
    auto o = floating_window_options("whatsnew", "Vyreshell What's new", 560, 640);
    o.visible = true;
    o.center = true;
    auto built = build_with_look(app, o, s);
    if (!built)
        return base::err(built.error());
    return {};
}

base::Status open_presets_window(fw::App& app) {
    if (auto w = app.window("presets")) {
        w->show();
        w->set_focus();
        return {};
    }
    RectI r = primary_monitor_rect();
    double sc = primary_monitor_scale();
    auto o = floating_window_options("presets", "Vyreshell Presets", (r.right - r.left) / sc,
                                     (r.bottom - r.top) / sc);
    o.position = fw::Point{r.left / sc, r.top / sc};
    o.shadow = false;
    o.visible = true;
    o.focused = true;
    auto built = build_with_look(app, o, *settings::settings_snapshot());
    if (!built)
        return base::err(built.error());
    if (auto w = built.value())
        w->set_focus();
    return {};
}

void hide_settings_window(fw::App& app) {
    auto w = app.window("settings");
    if (!w)
        return;
    w->hide();
    set_webview_memory_target(*w, true);
    uint64_t n = settings_window_generation().fetch_add(1) + 1;
    destroy_later(app, "settings", 120'000, settings_window_generation(), n);
}

std::atomic<bool>& start_shows_dock() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<uint64_t>& start_generation() {
    static std::atomic<uint64_t> generation{0};
    return generation;
}

StartPlace start_menu_place(double left, double top, double work_width, double work_height,
                            double s, bool left_layout) {
    StartPlace p;
    p.width = std::clamp(work_width / s - 24, 420.0, 680.0);
    p.height = std::clamp(work_height / s - 24, 320.0, 720.0);
    if (left_layout) {
        p.x = left / s + 12;
        p.y = top / s + work_height / s - p.height - 12;
    } else {
        p.x = left / s + (work_width / s - p.width) / 2;
        p.y = top / s + (work_height / s - p.height) / 2;
    }
    return p;
}

base::Status toggle_start_menu(fw::App& app) {
    auto s = settings::load_settings();
    auto w = app.window("start");
    if (w && visible(*w)) {
        close_start_menu(app);
        return {};
    }
    if (!w) {
        auto built =
            build_with_look(app, floating_window_options("start", "Vyreshell Start", 680, 720), s);
        if (!built)
            return base::err(built.error());
        w = built.value();
        if (!w)
            return {};
    }
    start_generation().fetch_add(1);
    set_webview_memory_target(*w, false);
    start_shows_dock() = s.dock.enabled && s.dock.winKey;
    if (auto m = framework_primary(app)) {
        auto p = start_menu_place(m->work_area.x, m->work_area.y, m->work_area.width,
                                  m->work_area.height, m->scale_factor, s.start.layout == "left");
        w->set_size_logical(p.width, p.height);
        w->set_position_logical(p.x, p.y);
    }
    w->show();
    w->set_focus();
    w->emit("start://open", base::Json());
    return {};
}

void close_start_menu(fw::App& app) {
    auto w = app.window("start");
    if (!w)
        return;
    w->emit("start://close", base::Json());
    w->hide();
    set_webview_memory_target(*w, true);
    start_shows_dock() = false;
    destroy_later(app, "start", 600'000, start_generation(), start_generation().load());
}

std::atomic<uint64_t>& launcher_generation() {
    static std::atomic<uint64_t> generation{0};
    return generation;
}

base::Status toggle_launcher(fw::App& app) {
    auto w = app.window("launcher");
    if (!w) {
        auto o = floating_window_options("launcher", "Vyreshell Launcher", 720, 520);
        o.center = true;
        auto built = build_with_look(app, o, *settings::settings_snapshot());
        if (!built)
            return base::err(built.error());
        if (auto shown = built.value())
            show_launcher(app, *shown);
        return {};
    }
    if (visible(*w)) {
        hide_launcher_window(app);
    } else {
        show_launcher(app, *w);
    }
    return {};
}

void show_launcher(fw::App&, fw::Window& w) {
    launcher_generation().fetch_add(1);
    set_webview_memory_target(w, false);
    w.center();
    w.show();
    (void)window_neighbours().force_foreground(w.native_handle());
    w.set_focus();
    w.emit("launcher://open", base::Json());
}

void hide_launcher_window(fw::App& app) {
    auto w = app.window("launcher");
    if (!w)
        return;
    w->hide();
    set_webview_memory_target(*w, true);
    destroy_later(app, "launcher", 60'000, launcher_generation(), launcher_generation().load());
}

PopupPlace place_popup(const PopupInputs& in) {
    const double s = in.scale;
    const RectI& wa = in.work;
    const int32_t g = static_cast<int32_t>(std::lround(8 * s));
    const bool vertical = in.bar_position == "left" || in.bar_position == "right";
    int32_t overlap = 0;
    if (in.bar && !vertical) {
        overlap = std::max(0, std::min(in.bar->bottom, wa.bottom) - std::max(in.bar->top, wa.top));
    }
    PopupPlace p;
    p.width = in.width;
    p.height = std::min(in.height, std::max(320.0, (wa.bottom - wa.top - overlap - 2 * g) / s));
    const int32_t hp = static_cast<int32_t>(std::lround(p.height * s));
    const int32_t wp = static_cast<int32_t>(std::lround(in.width * s));
    const bool right_zone = in.zone == "right";
    int32_t x = 0, y = 0;
    if (vertical) {
        if (in.bar && in.bar_position == "left") {
            x = std::max(wa.left, in.bar->right) + g;
        } else if (in.bar) {
            x = std::min(wa.right, in.bar->left) - g - wp;
        } else {
            x = wa.right - g - wp;
        }
        if (in.anchor) {
            y = right_zone ? wa.bottom - hp - g : *in.anchor - hp / 2;
            y = std::clamp(y, wa.top + g, std::max(wa.top + g, wa.bottom - hp - g));
        } else {
            y = wa.top + g;
        }
        x = std::clamp(x, wa.left, std::max(wa.left, wa.right - wp));
    } else {
        if (!in.bar) {
            y = wa.top + g;
        } else if (in.bar_position == "bottom") {
            y = std::min(in.bar->top, wa.bottom) - hp - g;
        } else {
            y = std::max(in.bar->bottom, wa.top) + g;
        }
        x = in.anchor && !right_zone ? *in.anchor - wp / 2 : wa.right - wp - g;
        x = std::clamp(x, wa.left + g, std::max(wa.left + g, wa.right - wp - g));
        y = std::clamp(y, wa.top, std::max(wa.top, wa.bottom - hp));
    }
    p.x = x;
    p.y = y;
    return p;
}

base::Status toggle_popup(fw::App& app, const std::string& label, const std::string& title,
                          double width, double height, std::optional<double> anchor,
                          std::optional<std::string> zone) {
    if (auto w = app.window(label)) {
        // One between its build and its first showing is left alone.
        if (visible(*w))
            w->destroy();
        return {};
    }
    if (auto has = view_built(app, label); !has)
        return has;
    auto s = settings::load_settings();
    PopupInputs in;
    in.scale = primary_monitor_scale();
    in.work = primary_work_area();
    in.bar_position = s.bar.position;
    in.width = width;
    in.height = height;
    in.zone = zone.value_or("right");
    auto n = window_neighbours();
    if (s.bar.enabled && n.bar_rect) {
        if (auto b = n.bar_rect(s.bar); b.ok())
            in.bar = *b;
    }
    if (anchor) {
        if (auto bar = app.window("bar")) {
            auto st = bar->state();
            if (!st.destroyed) {
                const bool vertical = in.bar_position == "left" || in.bar_position == "right";
                const double sb = st.scale_factor > 0 ? st.scale_factor : in.scale;
                const double base_at = vertical ? st.outer_physical.y : st.outer_physical.x;
                in.anchor = static_cast<int32_t>(base_at + *anchor * sb);
            }
        }
    }
    auto place = place_popup(in);
    auto o = floating_window_options(label.c_str(), title.c_str(), place.width, place.height);
    auto built = app.build_window(o);
    if (!built)
        return {};
    auto& w = *built.value();
    w.set_position_physical(place.x, place.y);
    apply_window_look(w, s);
    w.show();
    w.set_focus();
    return {};
}

void hide_window_later(int64_t ms, int64_t hwnd) {
    base::run_after(ms, [hwnd] {
        auto n = window_neighbours();
        if (flag_on(n.game_mode_active) || flag_on(n.bar_away_for_browser))
            (void)win::show_window(hwnd, win::k_sw_hide);
    });
}

// The jobs that build windows hand them to a worker: the timer service never waits on the main
// thread.
void toggle_start_from_wm(fw::App& app) {
    fw::App* a = &app;
    base::spawn([a] { (void)toggle_start_menu(*a); });
}

void open_start_soon(fw::App& app) {
    fw::App* a = &app;
    base::run_after(150, [a] {
        auto w = a->window("start");
        if (w && visible(*w))
            return;
        base::spawn([a] { (void)toggle_start_menu(*a); });
    });
}

void focus_settings_soon(fw::App& app) {
    fw::App* a = &app;
    base::Generation done;
    auto tries = std::make_shared<int>(0);
    base::run_every(50, done, [a, done, tries]() mutable {
        auto w = a->window("settings");
        if (w && visible(*w)) {
            (void)window_neighbours().force_foreground(w->native_handle());
            w->set_focus();
            done.bump();
            return;
        }
        if (++*tries >= 20)
            done.bump();
    });
}

void CoveredWidgets::check(fw::App& app) {
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    bool any_enabled =
        std::any_of(s.widgets.begin(), s.widgets.end(), [](const auto& w) { return w.enabled; });
    bool now = s.home.hideWidgetsCovered && any_enabled &&
               flag_on(window_neighbours().foreground_fills_screen);
    if (now == covered_)
        return;
    covered_ = now;
    static constexpr std::string_view animated[] = {"widget-rain", "widget-lava", "widget-buddy",
                                                    "widget-visualiser"};
    for (const auto& w : app.windows()) {
        const std::string& label = w->label();
        if (!label.starts_with("widget-") || w->is_destroyed())
            continue;
        if (now) {
            (void)win::show_window(w->native_handle(), win::k_sw_hide);
            set_webview_memory_target(*w, true);
        } else {
            bool keeps_normal =
                std::find(std::begin(animated), std::end(animated), label) != std::end(animated);
            set_webview_memory_target(*w, !keeps_normal);
            (void)win::show_window(w->native_handle(), win::k_sw_shownoactivate);
        }
    }
}

void covered_widgets_watcher(fw::App& app) {
    fw::App* a = &app;
    auto watcher = std::make_shared<CoveredWidgets>();
    base::run_every(1000, [a, watcher] { watcher->check(*a); });
}

namespace {

using commands::Call;
using commands::Reply;

// An opener's failure is its command's answer: a window that did not open is no success.
Reply opened(const base::Status& s) {
    if (!s)
        return Reply::error(s.error());
    return {};
}

Reply open_settings_owner(const Call& call) {
    return opened(open_settings_window(call.app, call.args.opt_text("tab")));
}
Reply open_looks_owner(const Call& call) {
    return opened(open_looks_window(call.app));
}
Reply open_whats_new_owner(const Call& call) {
    return opened(open_whats_new_window(call.app, true));
}
Reply open_presets_owner(const Call& call) {
    return opened(open_presets_window(call.app));
}
Reply settings_hide_owner(const Call& call) {
    hide_settings_window(call.app);
    return {};
}
Reply start_toggle_owner(const Call& call) {
    return opened(toggle_start_menu(call.app));
}
Reply start_hide_owner(const Call& call) {
    close_start_menu(call.app);
    return {};
}
Reply hide_launcher_owner(const Call& call) {
    hide_launcher_window(call.app);
    return {};
}
Reply toggle_control_owner(const Call& call) {
    return opened(toggle_popup(call.app, "control", "Vyreshell Control Centre", 380, 660,
                               call.args.opt_number("anchor"), call.args.opt_text("zone")));
}
Reply toggle_player_owner(const Call& call) {
    return opened(toggle_popup(call.app, "player", "Vyreshell Player", 400, 600,
                               call.args.opt_number("anchor"), call.args.opt_text("zone")));
}

}  // namespace

std::span<const commands::OwnerEntry> window_owner_entries() {
    static constexpr std::array<commands::OwnerEntry, 10> k_owners = {{
        {"open_settings", open_settings_owner},
        {"open_looks", open_looks_owner},
        {"open_whats_new", open_whats_new_owner},
        {"open_presets", open_presets_owner},
        {"settings_hide", settings_hide_owner},
        {"start_toggle", start_toggle_owner},
        {"start_hide", start_hide_owner},
        {"hide_launcher", hide_launcher_owner},
        {"toggle_control", toggle_control_owner},
        {"toggle_player", toggle_player_owner},
    }};
    return k_owners;
}

}  // namespace shell::core
