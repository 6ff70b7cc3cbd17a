/*
 * Answers questions about monitors, the Windows version, power and visual effects, reading them
 * from the win layer at each call and mostly falling back to a usable value when a read fails. The
 * monitor helpers build on one another: the window fit uses the primary rectangle and scale, and
 * the work area falls back to that rectangle. The only state kept between calls is the battery
 * flag, which set_on_battery stores. Light mode reads that flag and in turn switches transparency
 * off, so both follow the last stored reading.
 */
#include "shell/services/system_facts.h"

#include <algorithm>
#include <atomic>

#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "win/monitors.h"
#include "win/personalize.h"
#include "win/power.h"
#include "win/version.h"

namespace shell::services {
namespace {

std::atomic<bool> g_on_battery{false};

// The primary monitor has its top left corner at (0, 0) of the virtual desktop, so the monitor at
// that point is the primary one.
std::optional<win::Hmonitor> primary_monitor() {
    return win::monitor_from_point(0, 0, true);
}

}  // namespace

// Sizes are in scaled units, so the physical rectangle is divided by the scale. On 1920 × 1080 at
// 1.5 the caps are 1203.2 and 648: a wish of 1400 × 500 with a minimum of 600 × 700 gives 1203.2 ×
// 648 and a minimum of 600 × 648.
FitSize fit_window_size(double width, double height, double min_width, double min_height) {
    RectI r = primary_monitor_rect();
    double s = primary_monitor_scale();
    double cap_w = (r.right - r.left) / s * 0.94;
    double cap_h = (r.bottom - r.top) / s * 0.9;
    // The minimum is capped first; otherwise a large minimum would push the window past the screen
    // share.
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

RectI primary_work_area() {
    if (auto m = primary_monitor()) {
        if (auto info = win::get_monitor_info(*m)) {
            return {info->work.left, info->work.top, info->work.right, info->work.bottom};
        }
    }
    return primary_monitor_rect();
}

double primary_monitor_scale() {
    if (auto m = primary_monitor()) {
        // 96 dpi is scale 1, so 144 gives 1.5. A dpi of 0 must not get through, because
        // fit_window_size divides by the result.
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
        // The device name can carry trailing NUL characters, which would make it differ from the
        // same name without them.
        while (!name.empty() && name.back() == '\0')
            name.pop_back();
        out.push_back({name, double(info->work.left), double(info->work.top),
                       double(info->work.right - info->work.left),
                       double(info->work.bottom - info->work.top), scale, info->primary});
    }
    // Puts the primary monitor first; being stable, the sort keeps the others in the order they
    // were enumerated.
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
        // Squared distances are enough for comparing. On a tie, such as a point on a shared edge,
        // the earlier monitor in the list wins.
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

bool battery_saver_on() {
    auto st = win::get_system_power_status();
    return st && st->system_status_flag == 1;
}

BatteryReading battery_reading(const std::optional<win::PowerStatus>& status) {
    BatteryReading r;
    if (!status)
        return r;
    r.charging = (status->battery_flag & win::k_battery_flag_charging) != 0;
    // A percentage above 100 is no real charge level, so percent stays empty, as it does without a
    // battery.
    if (status->battery_flag != win::k_battery_flag_no_battery &&
        status->battery_flag != win::k_battery_flag_unknown &&
        status->battery_life_percent <= 100) {
        r.percent = status->battery_life_percent;
    }
    // Without a known charge the machine never counts as running on battery, whatever the power
    // line says.
    r.on_battery = r.percent.has_value() && status->ac_line_status == 0;
    return r;
}

BatteryReading battery_status() {
    return battery_reading(win::get_system_power_status());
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
    return win::transparency_effects_on() && !light_mode_active();
}

bool windows_animations_on() {
    return win::client_area_animation().value_or(true);
}

}  // namespace shell::services
