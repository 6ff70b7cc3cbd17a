/*
 * Answers questions about monitors, their DPI and the system metrics from one list of screens. The
 * list comes from the function given to set_screen_source or, without one, from the machine state,
 * and the app bars in the window state then reduce each work area. A handle is a position in that
 * list, so it names the same monitor only while the order stays the same. The calls that enumerate
 * monitors, describe one or give its DPI set the last error when they fail.
 */
#include "win/monitors.h"

#include <algorithm>
#include <mutex>

#include "win/error.h"
#include "win/sim/state.h"
#include "win/windows.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// The handle of list entry i is this plus i, so the third monitor is 0x10003.
constexpr Hmonitor k_first_monitor = 0x10001;

// Guards g_source itself; the function is copied out and called without the lock.
std::mutex g_source_lock;
std::function<std::vector<ScreenInfo>()> g_source;

struct Screen {
    MonitorInfo info;
    uint32_t dpi = 0;
    // Makes get_monitor_info fail for a screen that is still enumerated, found by point and has a
    // DPI.
    bool info_fails = false;
};

// The left and top edges belong to the rectangle, the right and bottom ones do not: from 0 to
// 1920, x = 1919 is inside and 1920 is on the neighbour.
bool contains(const Rect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The work area gives up what the placed app bars take from their edge; an auto-hidden taskbar
// takes nothing.
Rect work_area(const Screen& s, const Json& windows_state) {
    Rect work = s.info.work;
    uint32_t state = windows_state.value("appbar_state", uint32_t{0});
    // Starts again from the full monitor, as the recorded work area may leave room for the
    // taskbar. App bars still reduce it below.
    if (s.info.primary && (state & k_abs_autohide)) {
        work = s.info.monitor;
    }
    for (const auto& bar : windows_state.value("app_bars", Json::array())) {
        if (!bar.value("placed", false)) {
            continue;
        }
        Rect r = rect_from_json(bar["rect"]);
        // A bar belongs to the monitor that holds its centre, so one reaching slightly over a
        // border reduces a single work area.
        if (!contains(s.info.monitor, (r.left + r.right) / 2, (r.top + r.bottom) / 2)) {
            continue;
        }
        switch (bar.value("edge", uint32_t{0})) {
            case k_abe_top:
                // Bars on one edge do not add up; the one reaching furthest in counts. Top bars
                // ending at 40 and 72 leave the work area starting at 72.
                work.top = std::max(work.top, r.bottom);
                break;
            case k_abe_bottom:
                work.bottom = std::min(work.bottom, r.top);
                break;
            case k_abe_left:
                work.left = std::max(work.left, r.right);
                break;
            // Any edge value not named above is treated as the right edge.
            default:
                work.right = std::min(work.right, r.left);
                break;
        }
    }
    return work;
}

std::vector<Screen> build_screens(const std::function<std::vector<ScreenInfo>()>& source,
                                  const Json& machine, const Json& windows_state) {
    std::vector<Screen> out;
    // A source replaces the monitors of the machine state entirely, even when it returns none.
    if (source) {
        for (const auto& s : source()) {
            out.push_back({s.info, s.dpi, false});
        }
    } else {
        for (const auto& m : array_of(machine, "monitors")) {
            Screen s;
            s.info.device_name = m.value("device_name", "");
            s.info.monitor = rect_from_json(m.value("rect", Json()));
            s.info.work = rect_from_json(m.value("work", Json()));
            s.info.primary = m.value("primary", false);
            s.dpi = m.value("dpi", uint32_t{0});
            s.info_fails = m.value("info_fails", false);
            out.push_back(std::move(s));
        }
    }
    for (auto& s : out) {
        s.info.work = work_area(s, windows_state);
    }
    return out;
}

// The monitors follow the machine and the app bars in the window state; from the state files
// they are worked out once per read of the two.
std::shared_ptr<const std::vector<Screen>> screens() {
    std::function<std::vector<ScreenInfo>()> source;
    {
        std::lock_guard g(g_source_lock);
        source = g_source;
    }
    auto machine = state_snapshot(k_machine_file);
    auto windows_state = state_snapshot(k_windows_file);
    // A source may answer differently on each call with nothing here to show it, so its screens
    // are built every time.
    if (source) {
        return std::make_shared<const std::vector<Screen>>(
            build_screens(source, *machine, *windows_state));
    }
    struct Built {
        std::shared_ptr<const Json> machine;
        std::shared_ptr<const Json> windows;
        std::shared_ptr<const std::vector<Screen>> screens;
    };
    static std::mutex lock;
    static auto& last = *new Built;  // outlives exit-time callers
    {
        std::lock_guard g(lock);
        // Compares the snapshots by address, not by content. Because last holds both of them,
        // their addresses cannot be reused for newer snapshots while they are remembered.
        if (last.screens && last.machine == machine && last.windows == windows_state) {
            return last.screens;
        }
    }
    // Built without the lock, so two threads may do the work twice; each returns a list that fits
    // the snapshots it took.
    auto built = std::make_shared<const std::vector<Screen>>(
        build_screens(nullptr, *machine, *windows_state));
    std::lock_guard g(lock);
    last = {machine, windows_state, built};
    return built;
}

std::optional<Screen> screen(Hmonitor h) {
    // Holds the list alive while all refers to it, even if another thread replaces the remembered
    // one.
    const auto screens_now = screens();
    const auto& all = *screens_now;
    // Testing the lower bound first keeps the subtraction below from leaving the list. With two
    // screens, 0x10001 and 0x10002 are valid and 0x10003 gives nothing.
    if (h < k_first_monitor || h >= k_first_monitor + static_cast<Hmonitor>(all.size())) {
        return std::nullopt;
    }
    return all[static_cast<size_t>(h - k_first_monitor)];
}

}  // namespace

std::optional<std::vector<Hmonitor>> enum_display_monitors() {
    if (auto code = take_failure("EnumDisplayMonitors")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    std::vector<Hmonitor> out;
    const auto screens_now = screens();
    const auto& all = *screens_now;
    for (size_t i = 0; i < all.size(); ++i) {
        out.push_back(k_first_monitor + static_cast<Hmonitor>(i));
    }
    return out;
}

std::optional<MonitorInfo> get_monitor_info(Hmonitor monitor) {
    if (auto code = take_failure("GetMonitorInfoW")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    auto s = screen(monitor);
    if (!s || s->info_fails) {
        set_last_error(k_error_invalid_handle);
        return std::nullopt;
    }
    return s->info;
}

std::optional<uint32_t> get_dpi_for_monitor(Hmonitor monitor) {
    if (auto code = take_failure("GetDpiForMonitor")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    auto s = screen(monitor);
    if (!s) {
        set_last_error(k_error_invalid_handle);
        return std::nullopt;
    }
    return s->dpi;
}

// The first screen in the list that contains the point wins. The primary is used only when none
// does, and without a screen marked primary the answer is still nothing.
std::optional<Hmonitor> monitor_from_point(int32_t x, int32_t y, bool default_to_primary) {
    const auto screens_now = screens();
    const auto& all = *screens_now;
    std::optional<Hmonitor> primary;
    for (size_t i = 0; i < all.size(); ++i) {
        auto h = k_first_monitor + static_cast<Hmonitor>(i);
        if (contains(all[i].info.monitor, x, y)) {
            return h;
        }
        if (all[i].info.primary) {
            primary = h;
        }
    }
    return default_to_primary ? primary : std::nullopt;
}

std::optional<Rect> centre_monitor_rect(const Rect& window) {
    // Half the width is added to the left edge: from -100 to 301 the width is 401, its half 200
    // and the centre 100.
    const int32_t cx = window.left + (window.right - window.left) / 2;
    const int32_t cy = window.top + (window.bottom - window.top) / 2;
    auto monitor = monitor_from_point(cx, cy, true);
    if (!monitor) {
        return std::nullopt;
    }
    auto info = get_monitor_info(*monitor);
    if (!info) {
        return std::nullopt;
    }
    return info->monitor;
}

int get_system_metric(int index) {
    if (take_failure("GetSystemMetrics")) {
        return 0;
    }
    // Answered before the screens are looked at, so it works without a monitor.
    if (index == k_sm_maximumtouches) {
        return state_snapshot(k_machine_file)->value("touch_points", 0);
    }
    const auto screens_now = screens();
    const auto& all = *screens_now;
    if (all.empty()) {
        return 0;
    }
    // The first screen stands in when none is marked primary; when several are, the last one
    // counts.
    const Screen* primary = &all[0];
    for (const auto& s : all) {
        if (s.info.primary) {
            primary = &s;
        }
    }
    // Starts from a real monitor, since zeros would stretch the result to the origin. Monitors
    // spanning 0 to 1920 and -1280 to 0 give a left edge of -1280 and a width of 3200.
    Rect v = all[0].info.monitor;
    for (const auto& s : all) {
        v.left = std::min(v.left, s.info.monitor.left);
        v.top = std::min(v.top, s.info.monitor.top);
        v.right = std::max(v.right, s.info.monitor.right);
        v.bottom = std::max(v.bottom, s.info.monitor.bottom);
    }
    switch (index) {
        case k_sm_cxscreen:
            return primary->info.monitor.right - primary->info.monitor.left;
        case k_sm_cyscreen:
            return primary->info.monitor.bottom - primary->info.monitor.top;
        case k_sm_xvirtualscreen:
            return v.left;
        case k_sm_yvirtualscreen:
            return v.top;
        case k_sm_cxvirtualscreen:
            return v.right - v.left;
        case k_sm_cyvirtualscreen:
            return v.bottom - v.top;
        case k_sm_cmonitors:
            return static_cast<int>(all.size());
        default:
            return 0;
    }
}

// An empty function brings back the monitors of the machine state.
void set_screen_source(std::function<std::vector<ScreenInfo>()> source) {
    std::lock_guard g(g_source_lock);
    g_source = std::move(source);
}

}  // namespace win
