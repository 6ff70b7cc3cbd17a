/*
 * Places the bar along one edge of the primary monitor, reserves that edge with Windows as an
 * application bar, and slides the bar away when auto-hide is on. Opening builds the window, then
 * reserve_bar_space works out the rectangle, settles it with the system and stores the result
 * under a lock; the position checks read that record and move a strayed window back. An
 * auto-hidden or island bar holds no reservation, so the auto-hide watcher computes its rectangle
 * afresh each round. The command owners at the end hand the page's numbers to these functions.
 */
#include "shell/core/bar.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "base/json.h"
#include "base/threads.h"
#include "base/unbuilt.h"
#include "framework/app.h"
#include "shell/commands/commands.h"
#include "shell/core/dock.h"
#include "shell/platform/platform.h"
#include "shell/services/system_facts.h"
#include "shell/session/shell.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/window_look.h"
#include "shell/surface/windows.h"
#include "win/input.h"
#include "win/windows.h"

namespace shell::core {
namespace {

constexpr const char* k_label = "bar";
constexpr int64_t k_watch_period_ms = 120;
// Measured in watcher rounds of 120 ms: after the round that first misses the pointer, the fifth
// is at about 600 ms and the sixth at about 720 ms, so the bar leaves on the sixth.
constexpr int64_t k_hide_after_ms = 700;
constexpr int64_t k_settle_step_ms = 250;
constexpr int k_settle_steps = 4;

// Guards the record below. It is held just for the copy or the write, with no window call made
// under it.
std::mutex g_reservation_lock;
BarReservation g_reservation;

// Reservations replace the checks of the one before.
base::Generation& settle_generation() {
    static base::Generation g;
    return g;
}

bool vertical(std::string_view position) {
    return position == "left" || position == "right";
}

int32_t width_of(const win::Rect& r) {
    return r.right - r.left;
}
int32_t height_of(const win::Rect& r) {
    return r.bottom - r.top;
}

win::Rect primary_rect() {
    const services::RectI r = services::primary_monitor_rect();
    return {r.left, r.top, r.right, r.bottom};
}

void keep_in_place() {
    const BarReservation r = bar_reservation();
    // A bar without a reservation is left alone, so these checks don't pull back a bar that
    // auto-hide moved away or an island that has grown. The window may also have been destroyed
    // since the record was made.
    if (!r.registered || !win::is_window(r.hwnd)) {
        return;
    }
    auto now = win::get_window_rect(r.hwnd);
    if (!now || *now == r.rect) {
        return;
    }
    (void)win::set_window_pos(r.hwnd, win::k_hwnd_topmost, r.rect.left, r.rect.top,
                              width_of(r.rect), height_of(r.rect), win::k_swp_noactivate);
}

void settle_bar_position() {
    base::Generation& gen = settle_generation();
    gen.bump();
    // The checks fall 250, 500, 750 and 1000 ms after the reservation.
    for (int k = 1; k <= k_settle_steps; ++k) {
        base::run_after(k * k_settle_step_ms, gen, keep_in_place);
    }
}

}  // namespace

win::Rect bar_rect(std::string_view position, uint32_t thickness) {
    const win::Rect m = primary_rect();
    const double s = services::primary_monitor_scale();
    if (vertical(position)) {
        // The least width applies before scaling: thickness 30 at scale 1.5 gives (40 + 8) * 1.5 =
        // 72 physical pixels. A horizontal bar has no such minimum here.
        const int32_t t = surface::round_px((std::max<double>(thickness, 40) + 8) * s);
        if (position == "left") {
            return {m.left, m.top, m.left + t, m.bottom};
        }
        return {m.right - t, m.top, m.right, m.bottom};
    }
    const int32_t t = surface::round_px(thickness * s);
    if (position == "bottom") {
        return {m.left, m.bottom - t, m.right, m.bottom};
    }
    // A position that is none of the other three ends up here, at the top.
    return {m.left, m.top, m.right, m.top + t};
}

BarReservation bar_reservation() {
    std::lock_guard g(g_reservation_lock);
    return g_reservation;
}

std::atomic<bool>& bar_watcher_running() {
    static std::atomic<bool> running{false};
    return running;
}

// The record is cleared before Windows is told, so a position check that starts from then on does
// nothing. The removal is also sent for a window that never reserved an edge, and its result is
// ignored.
void release_bar_space(win::Hwnd hwnd) {
    {
        std::lock_guard g(g_reservation_lock);
        g_reservation.registered = false;
    }
    win::AppBarData data;
    data.hwnd = hwnd;
    (void)win::app_bar_message(win::k_abm_remove, data);
}

// The position comes from the settings but the thickness from the caller, which lets a height be
// previewed without saving it. The edge is proposed to Windows, adjusted by it, and only then used
// and recorded.
void reserve_bar_space(fw::Window& window, uint32_t thickness) {
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    const std::string& position = s.bar.position;
    const win::Rect rect = bar_rect(position, thickness);
    window.set_size_physical(width_of(rect), height_of(rect));
    window.set_position_physical(rect.left, rect.top);
    const win::Hwnd hwnd = surface::window_hwnd(window);
    // For these bars the size and position just asked for are the whole placement. The release
    // also gives up an edge reserved under earlier settings.
    if (s.bar.autohide || s.bar.style == "island") {
        release_bar_space(hwnd);
        return;
    }
    // Read back from the finished rectangle, so it is already in physical pixels and must not be
    // scaled again.
    const int32_t t = vertical(position) ? width_of(rect) : height_of(rect);
    const win::Rect m = primary_rect();
    win::AppBarData data;
    data.hwnd = hwnd;
    // Windows refuses to register the same window twice. That result is ignored, as the query and
    // placement below then update the existing registration.
    data.callback_message = k_bar_callback_message;
    (void)win::app_bar_message(win::k_abm_new, data);
    // Each branch proposes the full length of its edge, against the monitor's border.
    if (position == "bottom") {
        data.edge = win::k_abe_bottom;
        data.rc = {m.left, m.bottom - t, m.right, m.bottom};
    } else if (position == "right") {
        data.edge = win::k_abe_right;
        data.rc = {m.right - t, m.top, m.right, m.bottom};
    } else if (position == "left") {
        data.edge = win::k_abe_left;
        data.rc = {m.left, m.top, m.left + t, m.bottom};
    } else {
        data.edge = win::k_abe_top;
        data.rc = {m.left, m.top, m.right, m.top + t};
    }
    // A failed query or placement leaves the proposed rectangle as it is.
    const win::Rect proposed = data.rc;
    if (!win::app_bar_message(win::k_abm_querypos, data)) {
        data.rc = proposed;
    }
    // Another bar on the edge pushes ours inwards; it keeps its own thickness from there.
    switch (data.edge) {
        // With a thickness of 48 and another bar on pixels 0 to 40, the query moves our top to 40
        // and the bottom becomes 88. Without this step the bar would be squeezed to what was left.
        case win::k_abe_top:
            data.rc.bottom = data.rc.top + t;
            break;
        case win::k_abe_bottom:
            data.rc.top = data.rc.bottom - t;
            break;
        case win::k_abe_right:
            data.rc.left = data.rc.right - t;
            break;
        default:
            data.rc.right = data.rc.left + t;
            break;
    }
    // Windows may change the rectangle once more while placing it, so the window is moved to the
    // values that come back; a failed call falls back to this copy.
    const win::Rect placed = data.rc;
    if (!win::app_bar_message(win::k_abm_setpos, data)) {
        data.rc = placed;
    }
    (void)win::move_window(hwnd, data.rc.left, data.rc.top, width_of(data.rc), height_of(data.rc),
                           true);
    {
        // Stored after the move and with the final rectangle, because the position checks compare
        // the window with exactly these values.
        std::lock_guard g(g_reservation_lock);
        g_reservation = {true, hwnd, data.rc};
    }
    // The size and position asked for above reach the window on the main thread, possibly after
    // the move; these checks put it back on its reserved rectangle.
    settle_bar_position();
}

void keep_bar_in_place(fw::App&) {
    keep_in_place();
}

bool bar_window_exists(fw::App& app) {
    return app.window(k_label) != nullptr;
}

// Can be called again for an open bar: the window is kept, and its look and reservation are
// applied anew from the current settings. With the bar switched off it returns success without
// opening anything, and it does not close a window that is already there.
base::Status open_bar_window(fw::App& app) {
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    if (!s.bar.enabled) {
        return {};
    }
    std::shared_ptr<fw::Window> w = app.window(k_label);
    if (!w) {
        // Sized and placed by its screen-edge reservation below. A click on the bar leaves the
        // focus where it is, as a click on the system's own task bar does: the control centre or
        // the player it opened hears the click on its own button and closes, instead of closing
        // on losing the focus and being opened again by that same click.
        fw::WindowOptions o = surface::surface_window_options(k_label, "Vyreshell Bar", 800, 600);
        o.focus_on_click = false;
        auto built = surface::build_view_window(app, o);
        if (!built) {
            return base::Err{built.error()};
        }
        w = built.value();
    }
    surface::apply_window_look(*w, s);
    // Placed before it is shown, so that it doesn't first appear at the 800 by 600 it was built
    // with. Showing it leaves the active window active.
    reserve_bar_space(*w, s.bar.height);
    (void)win::show_window(surface::window_hwnd(*w), win::k_sw_showna);
    // The exchange tests and sets the flag in one step, so two openings at once start one watcher.
    // Auto-hide is tested first, or the flag would be raised with no watcher to lower it.
    if (s.bar.autohide && !bar_watcher_running().exchange(true)) {
        spawn_bar_autohide_watcher(app);
    }
    return {};
}

base::Status close_bar_window(fw::App& app) {
    std::shared_ptr<fw::Window> w = app.window(k_label);
    if (!w) {
        return {};
    }
    // The edge is given back while the window handle still exists. A running watcher needs no
    // signal: its next round finds no window and ends itself.
    release_bar_space(surface::window_hwnd(*w));
    // A second is as long as closing may take.
    w->destroy_and_wait(std::chrono::seconds(1));
    return {};
}

namespace {

// What the watcher remembers between rounds. The bar opens in view, so shown starts true;
// hide_since is empty while no countdown runs.
struct HideWatch {
    fw::App* app = nullptr;
    base::Generation generation;
    bool shown = true;
    std::optional<int64_t> hide_since;
};

void send_visible(fw::App& app, bool visible) {
    app.emit_to(k_label, "bar://visible", base::Json(visible));
}

// One round of the auto-hide watcher.
void autohide_round(HideWatch& watch) {
    fw::App& app = *watch.app;
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    std::shared_ptr<fw::Window> w = app.window(k_label);
    // The watcher ends itself. Lowering the flag lets a later opening start a new one, and the
    // bump stops the repeats of this one.
    if (!w || !s.bar.autohide) {
        bar_watcher_running() = false;
        watch.generation.bump();
        return;
    }
    const std::string& position = s.bar.position;
    // Computed each round, so a new position, height or monitor size takes effect without
    // restarting the watcher.
    const win::Rect rect = bar_rect(position, s.bar.height);
    auto cursor = win::get_cursor_pos();
    // With no cursor position the round changes nothing, and a running countdown keeps its start.
    if (!cursor) {
        return;
    }
    const int32_t x = cursor->x;
    const int32_t y = cursor->y;
    // The right and bottom sides lie outside: for a bar on rows 0 to 48, row 47 counts as inside
    // and row 48 does not.
    const bool inside = rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
    // The edge zone is two pixels deep, the same as the strip a hidden bar leaves on screen. On
    // the right of a 1920 pixel wide screen at origin 0 it is columns 1918 and 1919.
    bool at_edge;
    if (position == "left") {
        at_edge = x <= rect.left + 1;
    } else if (position == "right") {
        at_edge = x >= rect.right - 2;
    } else if (position == "bottom") {
        at_edge = y >= rect.bottom - 2;
    } else {
        at_edge = y <= rect.top + 1;
    }
    const bool game = surface::watchers_see_game_mode();
    const int64_t now = base::clock_ms();
    if (at_edge && !watch.shown) {
        // In game mode a hidden bar stays hidden, even with the pointer at the edge.
        if (game) {
            if (inside) {
                watch.hide_since.reset();
            }
            return;
        }
        // The window is back in place before the page hears that it is visible.
        w->set_position_physical(rect.left, rect.top);
        send_visible(app, true);
        watch.hide_since.reset();
        watch.shown = true;
        return;
    }
    if (watch.shown) {
        // A pointer on the bar cancels the countdown, except in game mode, where it does not hold
        // the bar open.
        if (inside && !game) {
            watch.hide_since.reset();
            return;
        }
        if (!watch.hide_since) {
            watch.hide_since = now;
        }
        // Game mode skips the wait and hides the bar in the round that notices it.
        if (now - *watch.hide_since > k_hide_after_ms || game) {
            send_visible(app, false);
            const int32_t width = width_of(rect);
            const int32_t height = height_of(rect);
            // Shifts the bar past its edge by all but two pixels. A top bar 48 high at row 0 moves
            // to row -46, so rows 0 and 1 stay covered.
            int32_t nx = rect.left;
            int32_t ny = rect.top;
            if (position == "left") {
                nx = rect.left - width + 2;
            } else if (position == "right") {
                nx = rect.left + width - 2;
            } else if (position == "bottom") {
                ny = rect.top + height - 2;
            } else {
                ny = rect.top - height + 2;
            }
            w->set_position_physical(nx, ny);
            watch.hide_since.reset();
            watch.shown = false;
        }
        return;
    }
    if (inside) {
        watch.hide_since.reset();
    }
}

}  // namespace

// The job owns the watch through the shared pointer, and the generation it runs under lives in
// that same object, so a round can end its own job. The app is held by plain pointer and must
// outlive the job.
void spawn_bar_autohide_watcher(fw::App& app) {
    auto watch = std::make_shared<HideWatch>();
    watch->app = &app;
    base::run_every_on_grid(k_watch_period_ms, watch->generation,
                            [watch] { autohide_round(*watch); });
}

namespace {

std::shared_ptr<fw::Window> bar_window(fw::App& app) {
    return app.window(k_label);
}

// A page's number as a u32 argument: negative counts as 0, beyond the range as its end.
uint32_t to_u32(double v) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0; converting it
    // to an integer would be undefined.
    if (!(v > 0)) {
        return 0;
    }
    if (v >= 4294967295.0) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(v);
}

}  // namespace

void bar_preview_height(fw::App& app, double height) {
    auto w = bar_window(app);
    if (!w) {
        return;
    }
    // -5 becomes 0 and then 24, and 100 becomes 48. Nothing is saved, so the next reservation made
    // with the settings' height ends the preview.
    reserve_bar_space(*w, std::clamp<uint32_t>(to_u32(height), 24, 48));
}

void bar_region(fw::App& app, const BarRegionArgs& a) {
    auto w = bar_window(app);
    if (!w) {
        return;
    }
    const win::Hwnd hwnd = surface::window_hwnd(*w);
    // A rectangle with one of its four numbers missing removes the shape, and the whole window
    // counts again.
    if (!a.x || !a.y || !a.w || !a.h) {
        (void)win::set_window_rgn(hwnd, std::nullopt, true);
        return;
    }
    const double s = services::primary_monitor_scale();
    // Each edge is rounded from its own unrounded sum, so the right and bottom edges don't carry
    // the rounding of the left and top.
    const int32_t left = surface::round_px(*a.x * s);
    const int32_t top = std::max(surface::round_px(*a.y * s), 0);
    const int32_t right = surface::round_px((*a.x + *a.w) * s);
    const int32_t bottom = surface::round_px((*a.y + *a.h) * s);
    // Without a radius the ends become half circles, as the radius is held to half the height. For
    // height 30 at scale 1.5 that is 15, and the ellipse is 2 * 15 * 1.5 + 1 = 46 pixels.
    const double r = a.r.value_or(9999);
    const int32_t ellipse = surface::round_px(2 * std::max(std::min(r, *a.h / 2), 0.0) * s) + 1;
    if (auto region = win::create_round_rect_rgn(left, top, right, bottom, ellipse, ellipse)) {
        (void)win::set_window_rgn(hwnd, region, true);
    }
}

void bar_expand(fw::App& app, double extra) {
    auto w = bar_window(app);
    if (!w) {
        return;
    }
    const auto snapshot = settings::settings_snapshot();
    const settings::Settings& s = *snapshot;
    const std::string& position = s.bar.position;
    // Only a horizontal island grows. It holds no reservation, so the position checks don't undo
    // the new size.
    if (s.bar.style != "island" || vertical(position)) {
        return;
    }
    const win::Rect rect = bar_rect(position, s.bar.height);
    // The limit applies before scaling: 500 is cut to 200, which is 300 physical pixels at scale
    // 1.5. An extra of 0 brings back the plain rectangle.
    const int32_t e = surface::round_px(std::min<uint32_t>(to_u32(extra), 200) *
                                        services::primary_monitor_scale());
    w->set_size_physical(width_of(rect), height_of(rect) + e);
    // A bottom island moves up by what it gained, so it grows away from its screen edge and not
    // beyond it.
    w->set_position_physical(rect.left, position == "bottom" ? rect.top - e : rect.top);
}

}  // namespace shell::core

// ---- the commands ----

namespace shell::core {
namespace {

using commands::Call;
using commands::Reply;

Reply bar_preview_height_owner(const Call& call) {
    bar_preview_height(call.app, call.args.number("height"));
    return {};
}

Reply bar_region_owner(const Call& call) {
    // Absent numbers are passed on as absent, since that is how the page asks for the shape to be
    // removed.
    const commands::Args& a = call.args;
    bar_region(call.app, {a.opt_number("x"), a.opt_number("y"), a.opt_number("w"),
                          a.opt_number("h"), a.opt_number("r")});
    return {};
}

Reply bar_expand_owner(const Call& call) {
    bar_expand(call.app, call.args.number("extra"));
    return {};
}

Reply dock_layout_owner(const Call& call) {
    dock_layout(call.app, call.args.number("width"), call.args.number("height"));
    return {};
}

Reply dock_shown_owner(const Call&) {
    return base::Json(dock_showing().load());
}

Reply tray_peek_owner(const Call&) {
    peek_windows_taskbar(6);
    return {};
}

// Only web links open: another scheme could start a program or a file.
Reply open_url_owner(const Call& call) {
    const std::string url = call.args.text("url");
    if (!is_web_link(url)) {
        return Reply::error("not a web link");
    }
    (void)platform::shell_open(url, std::nullopt);
    return {};
}

}  // namespace

bool is_web_link(std::string_view text) {
    return (text.size() >= 8 && text.starts_with("https://")) ||
           (text.size() >= 7 && text.starts_with("http://"));
}

base::Status register_bar_dock_owners() {
    static constexpr std::array<commands::OwnerEntry, 7> k_owners = {{
        {"bar_expand", bar_expand_owner},
        {"bar_preview_height", bar_preview_height_owner},
        {"bar_region", bar_region_owner},
        {"dock_layout", dock_layout_owner},
        {"dock_shown", dock_shown_owner},
        {"open_url", open_url_owner},
        {"tray_peek", tray_peek_owner},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::core
