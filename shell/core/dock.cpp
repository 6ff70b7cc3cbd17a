/*
 * Slides a floating dock window in and out of a screen edge by sampling the cursor on a timer.
 * Opening the dock builds the window and starts one watcher; each round of it weighs game mode
 * first, then holds, then the cursor's place, and flips a shared shown flag, telling the page by
 * event. The page's layout request reads that same flag to place the window on screen or almost
 * off it. A second shared flag admits one watcher at a time: a starter must win its exchange, and
 * the watcher clears it when it ends itself.
 */
#include "shell/core/dock.h"

#include <memory>
#include <mutex>
#include <optional>

#include "base/json.h"
#include "base/threads.h"
#include "framework/app.h"
#include "shell/services/system_facts.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/window_look.h"
#include "shell/surface/windows.h"
#include "win/monitors.h"
#include "win/windows.h"

namespace shell::core {
namespace {

constexpr const char* k_dock_label = "dock";
constexpr int64_t k_dock_watch_period_ms = 120;
constexpr int64_t k_dock_hide_after_ms = 700;
constexpr int64_t k_dwell_ms = 240;

// Guards g_hold_until, which other threads may set while the watcher reads it.
std::mutex g_hold_lock;
std::optional<int64_t> g_hold_until;

// Allocated once and never freed, so a lease or a timer round that outlives static destruction
// still finds it.
base::Given<DockHolds>& given_holds() {
    static base::Given<DockHolds>& given = *new base::Given<DockHolds>();
    return given;
}

// -1 unknown, else 0 or 1.
std::atomic<int> g_touch{-1};

bool ask(const std::function<bool()>& f) {
    return f && f();
}

bool held_by_others() {
    const DockHolds h = given_holds().get();
    return ask(h.start_shows_dock) || ask(h.tour_shows_dock) || ask(h.peek_showing);
}

// The hold is over at its exact instant: with a hold until 5000, a round at 4999 keeps the dock
// and one at 5000 does not.
bool held_until_later(int64_t now) {
    std::lock_guard g(g_hold_lock);
    return g_hold_until && now < *g_hold_until;
}

win::Rect dock_primary_rect() {
    const services::RectI r = services::primary_monitor_rect();
    return {r.left, r.top, r.right, r.bottom};
}

// The state of one watcher run. Each start makes a new one with its own generation, so an ending
// run that bumps its generation cannot stop a successor. The app must outlive the run, as the
// pointer is not owning.
struct DockWatch {
    fw::App* app = nullptr;
    base::Generation generation;
    std::optional<int64_t> hide_since;
    std::optional<int64_t> dwell_since;
};

void send_dock_visible(fw::App& app, bool visible) {
    app.emit_to(k_dock_label, "dock://visible", base::Json(visible));
}

void show(DockWatch& watch) {
    // The flag is set before the event goes out, because dock_layout reads it to choose the
    // position.
    dock_showing() = true;
    send_dock_visible(*watch.app, true);
    watch.hide_since.reset();
}

void hide_check(DockWatch& watch, int64_t now) {
    // A cursor that moved from the touch zone onto the narrow edge still has its dwell running;
    // hiding waits until it leaves both zones.
    if (watch.dwell_since) {
        return;
    }
    if (!watch.hide_since) {
        watch.hide_since = now;
    }
    // The first call only starts the clock. Started at 1000, a round at 1700 still waits and one
    // at 1720 hides.
    if (now - *watch.hide_since > k_dock_hide_after_ms) {
        dock_showing() = false;
        send_dock_visible(*watch.app, false);
        watch.hide_since.reset();
        watch.dwell_since.reset();
    }
}

void dock_round(DockWatch& watch) {
    fw::App& app = *watch.app;
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    std::shared_ptr<fw::Window> w = app.window(k_dock_label);
    if (!w) {
        // A missing window is how switching the dock off ends the watcher: open_dock_window
        // destroys the window and the next round lands here.
        dock_watcher_running() = false;
        watch.generation.bump();
        return;
    }
    if (!s.dock.enabled) {
        return;
    }
    const bool shown = dock_showing();
    const int64_t now = base::clock_ms();
    // Tested before the holds, so game mode hides the dock at once, even while the start menu or a
    // preview asks for it.
    if (surface::watchers_see_game_mode()) {
        watch.hide_since.reset();
        if (shown) {
            dock_showing() = false;
            send_dock_visible(app, false);
        }
        if (!s.dock.autohide) {
            dock_watcher_running() = false;
            watch.generation.bump();
        }
        return;
    }
    if (held_by_others() || !s.dock.autohide || held_until_later(now)) {
        watch.hide_since.reset();
        if (!shown) {
            dock_showing() = true;
            send_dock_visible(app, true);
        }
        if (!s.dock.autohide) {
            // Nothing to watch until auto-hide or game mode changes; both wake it again.
            dock_watcher_running() = false;
            watch.generation.bump();
        }
        return;
    }
    auto cursor = win::get_cursor_pos();
    const win::Hwnd hwnd = surface::window_hwnd(*w);
    auto d = win::get_window_rect(hwnd);
    if (!cursor || !d) {
        // A failed reading skips the round and leaves the flag and both timers as they were.
        return;
    }
    const win::Rect m = dock_primary_rect();
    const std::string& position = s.dock.position;
    const win::Point c = *cursor;
    const int32_t dw = d->right - d->left;
    const int32_t dh = d->bottom - d->top;
    // Depth is measured from the monitor's edge, not from the window, so a slid-out dock gives the
    // same answer. For a dock 72 high on a monitor ending at 1080, near begins at y 984.
    bool near;
    if (position == "left") {
        near = c.x <= m.left + dw + 24 && d->top <= c.y && c.y <= d->top + dh;
    } else if (position == "right") {
        near = c.x >= m.right - dw - 24 && d->top <= c.y && c.y <= d->top + dh;
    } else {
        near = d->left <= c.x && c.x <= d->left + dw && c.y >= m.bottom - dh - 24;
    }
    const std::string& edge = s.bar.bottomEdge;
    if (dock_edge_touched(position, edge, 2, 40, c, m, *d)) {
        if (!shown) {
            show(watch);
        } else if (near) {
            watch.hide_since.reset();
        } else {
            hide_check(watch, now);
        }
        return;
    }
    // At scale 1.5 the touch zone is 18 pixels deep and reaches 240 beyond each end of the dock.
    const double scale = services::primary_monitor_scale();
    if (touch_screen_present() &&
        dock_edge_touched(position, edge, static_cast<int32_t>(12 * scale),
                          static_cast<int32_t>(160 * scale), c, m, *d)) {
        // A finger or pen rests in a deeper, wider zone; a quick pass through it is no call.
        if (!watch.dwell_since) {
            watch.dwell_since = now;
        }
        if (shown) {
            if (near) {
                watch.hide_since.reset();
            }
        } else if (now - *watch.dwell_since >= k_dwell_ms) {
            show(watch);
        } else if (near) {
            watch.hide_since.reset();
        }
        return;
    }
    // Must come before hide_check, which does nothing while a dwell is set. It also makes the next
    // visit to the zone count from zero.
    watch.dwell_since.reset();
    if (shown && !near) {
        hide_check(watch, now);
    } else if (near) {
        watch.hide_since.reset();
    }
}

// Call only after winning the exchange on dock_watcher_running, or two watchers would run. The
// timer's callback shares ownership of the state, which keeps it alive between rounds.
void start_dock_watcher(fw::App& app) {
    auto watch = std::make_shared<DockWatch>();
    watch->app = &app;
    base::run_every_on_grid(k_dock_watch_period_ms, watch->generation,
                            [watch] { dock_round(*watch); });
}

void destroy(fw::Window& w) {
    if (base::on_main_thread()) {
        w.backend().destroy();
    } else {
        w.destroy();
    }
}

}  // namespace

std::atomic<bool>& dock_showing() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& dock_watcher_running() {
    static std::atomic<bool> flag{false};
    return flag;
}

void hold_dock_until(int64_t clock_ms) {
    std::lock_guard g(g_hold_lock);
    // The latest call wins, even when it names an earlier instant than the one before.
    g_hold_until = clock_ms;
}

base::Lease give_dock_holds(DockHolds holds) {
    return given_holds().give(std::move(holds));
}

bool touch_screen_present() {
    int known = g_touch.load();
    if (known < 0) {
        // Threads racing on the first call may each read the metric, but they store the same kind
        // of answer, so no lock is needed.
        known = win::get_system_metric(win::k_sm_maximumtouches) > 0 ? 1 : 0;
        g_touch = known;
    }
    return known == 1;
}

// Right and bottom coordinates lie just outside the monitor, hence the -1 on the left alone. With
// a = 2 on a monitor from 0 to 1920, the left edge covers columns 0 and 1, the right edge 1918 and
// 1919.
bool dock_edge_touched(std::string_view position, std::string_view bar_bottom_edge, int32_t a,
                       int32_t b, win::Point c, win::Rect r, win::Rect d) {
    const int32_t h = d.bottom - d.top;
    const int32_t w = d.right - d.left;
    if (position == "left") {
        return c.x <= r.left + a - 1 && d.top - b <= c.y && c.y <= d.top + h + b;
    }
    if (position == "right") {
        return c.x >= r.right - a && d.top - b <= c.y && c.y <= d.top + h + b;
    }
    return bar_bottom_edge == "dock" && c.y >= r.bottom - a && d.left - b <= c.x &&
           c.x <= d.left + w + b;
}

base::Status open_dock_window(fw::App& app) {
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    std::shared_ptr<fw::Window> w = app.window(k_dock_label);
    if (!s.dock.enabled) {
        // The watcher ends on its own at its next round.
        if (w) {
            destroy(*w);
        }
        return {};
    }
    if (!w) {
        auto built = surface::build_view_window(
            app, surface::surface_window_options(k_dock_label, "Vyreshell Dock", 400, 72));
        if (!built) {
            return base::Err{built.error()};
        }
        w = built.value();
        surface::apply_window_look(*w, s);
        // A provisional place, centred 8 px above the monitor's bottom, until the page's first
        // layout.
        const win::Rect r = dock_primary_rect();
        const double scale = services::primary_monitor_scale();
        const int32_t width = static_cast<int32_t>(400 * scale);
        const int32_t height = static_cast<int32_t>(72 * scale);
        // On a 1920 by 1080 monitor at scale 1.5 the window is 600 by 108 and lands at 660, 960.
        w->set_position_physical(r.left + (r.right - r.left - width) / 2,
                                 r.bottom - static_cast<int32_t>(8 * scale) - height);
        (void)win::show_window(surface::window_hwnd(*w), win::k_sw_showna);
        dock_showing() = true;
    }
    // The exchange returns the old value, so of several simultaneous callers just one starts a
    // watcher.
    if (!dock_watcher_running().exchange(true)) {
        start_dock_watcher(app);
    }
    return {};
}

void wake_dock_watcher(fw::App& app) {
    // The window is tested first; otherwise the flag could be set with no watcher started,
    // blocking later starts.
    if (app.window(k_dock_label) && !dock_watcher_running().exchange(true)) {
        start_dock_watcher(app);
    }
}

void dock_layout(fw::App& app, double width, double height) {
    std::shared_ptr<fw::Window> w = app.window(k_dock_label);
    if (!w) {
        return;
    }
    const win::Rect r = dock_primary_rect();
    const double scale = services::primary_monitor_scale();
    const int32_t wpx = surface::round_px(width * scale);
    const int32_t hpx = surface::round_px(height * scale);
    w->set_size_physical(wpx, hpx);
    const int32_t g = static_cast<int32_t>(8 * scale);
    // A hidden dock keeps a 2 pixel strip on the monitor. At scale 1, a bottom dock 72 high on a
    // monitor ending at 1080 sits at y 1000 when shown and 1078 when hidden.
    const bool shown = dock_showing();
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    const std::string& position = s.dock.position;
    int32_t x;
    int32_t y;
    if (position == "left" || position == "right") {
        if (position == "left") {
            x = shown ? r.left + g : r.left - wpx + 2;
        } else {
            x = shown ? r.right - wpx - g : r.right - 2;
        }
        y = r.top + (r.bottom - r.top - hpx) / 2;
    } else {
        x = r.left + (r.right - r.left - wpx) / 2;
        y = shown ? r.bottom - hpx - g : r.bottom - 2;
    }
    w->set_position_physical(x, y);
}

namespace test_hooks {
void reset_dock_facts() {
    g_touch = -1;
    std::lock_guard g(g_hold_lock);
    g_hold_until.reset();
}
}  // namespace test_hooks

}  // namespace shell::core
