/*
 * Positions, shows and removes the window labelled "tutorial" and tells the bar which module
 * should glow. tutorial_point stores the step's glow key and picks a place, from a rectangle
 * already reported for that key or from a named spot. tutorial_anchor receives such a rectangle
 * and files it under the glow key current at that moment, so the point call must come first for
 * the two to match. Unless the step hides the card or its window is missing, both end in
 * clamp_and_place, which also shows it. The glow and the anchor have separate mutexes, never held
 * together.
 */
#include "shell/core/tour.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/json.h"
#include "base/threads.h"
#include "base/unbuilt.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/core/windows.h"
#include "shell/services/system_facts.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/windows.h"
#include "win/error.h"
#include "win/monitors.h"
#include "win/windows.h"

namespace shell::core {
namespace {

constexpr int64_t k_replay_delay_ms = 400;
constexpr int64_t k_edge_margin = 8;
constexpr int64_t k_fallback_w = 380;
constexpr int64_t k_fallback_h = 230;

std::mutex g_glow_lock;
std::string g_glow;
std::mutex g_anchor_lock;
// Outlives the step that produced it: a later step with the same glow key reuses it, until finish
// or replay resets it.
std::optional<TourAnchor> g_anchor;

base::Generation& replay_generation() {
    static base::Generation generation;
    return generation;
}

// Geometry is worked out in 64 bits: a page's rectangle or a bar height from the settings
// cannot overflow it, and the clamp into the monitor brings the result back into range.
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t width() const { return right - left; }
    int64_t height() const { return bottom - top; }
};
struct Size2 {
    int64_t w = 0, h = 0;
};

// Products with the scale are cut toward zero and held in the 32-bit range; not-a-number
// counts as 0.
int32_t trunc_i(double v) {
    const double t = std::trunc(v);
    if (std::isnan(t)) {
        return 0;
    }
    // Casting a double outside the int32_t range is undefined, so the clamp comes first;
    // infinities end up on the limits. Not-a-number had to be dealt with earlier because it would
    // pass through the clamp.
    return static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

Box monitor_box() {
    const services::RectI r = services::primary_monitor_rect();
    return {r.left, r.top, r.right, r.bottom};
}

// The point (0, 0) lies on the primary monitor in Windows' screen coordinates. If either lookup
// fails the whole monitor rectangle stands in, so callers always have bounds, though these may
// then include the taskbar.
Box work_box(const Box& monitor) {
    if (auto m = win::monitor_from_point(0, 0, true)) {
        if (auto info = win::get_monitor_info(*m)) {
            return {info->work.left, info->work.top, info->work.right, info->work.bottom};
        }
    }
    return monitor;
}

std::optional<Box> rect_of(int64_t hwnd) {
    auto r = win::get_window_rect(hwnd);
    if (!r) {
        return std::nullopt;
    }
    return Box{r->left, r->top, r->right, r->bottom};
}

// Empty both when the window does not exist and when its rectangle cannot be read; spot_corner
// then falls back to sizes from the settings or fixed numbers.
std::optional<Box> window_box(fw::App& app, const std::string& label) {
    auto w = app.window(label);
    if (!w) {
        return std::nullopt;
    }
    return rect_of(surface::window_hwnd(*w));
}

Size2 size_or(int64_t hwnd, Size2 fallback) {
    if (auto r = rect_of(hwnd)) {
        return {r->width(), r->height()};
    }
    return fallback;
}

// Keeps the card k_edge_margin inside bounds, then shows it on top. With bounds 0 to 1920 and a
// card 380 wide, x is held between 8 and 1532.
void clamp_and_place(int64_t hwnd, const Box& bounds, int64_t x, int64_t y) {
    const Size2 t = size_or(hwnd, {k_fallback_w, k_fallback_h});
    const int64_t lo_x = bounds.left + k_edge_margin;
    const int64_t lo_y = bounds.top + k_edge_margin;
    // std::clamp needs its low limit not to exceed the high one. For a card larger than the bounds
    // the inner max makes both equal, which pins the card to the left or top margin.
    const int64_t px = std::clamp(x, lo_x, std::max(lo_x, bounds.right - t.w - k_edge_margin));
    const int64_t py = std::clamp(y, lo_y, std::max(lo_y, bounds.bottom - t.h - k_edge_margin));
    win::set_window_pos(hwnd, win::k_hwnd_top, static_cast<int32_t>(px), static_cast<int32_t>(py),
                        0, 0, win::k_swp_nosize | win::k_swp_nozorder | win::k_swp_noactivate);
    // The move above leaves the stacking order alone; this second call raises the card to topmost
    // and shows it without moving, sizing or activating it. Showing last means it appears at its
    // new place.
    win::set_window_pos(
        hwnd, win::k_hwnd_topmost, 0, 0, 0, 0,
        win::k_swp_showwindow | win::k_swp_noactivate | win::k_swp_nomove | win::k_swp_nosize);
}

// Puts the card beside the anchor, on the side facing the middle of the work area, and centres it
// along the bar. With a horizontal bar, an anchor at 900, 0 sized 40 by 40, a 380 by 230 card and
// scale 1, the corner is x = 900 + 20 - 190 = 730 and y = 0 + 40 + 10 = 50.
void place_tour_at_anchor(fw::App& app, const TourAnchor& a, double s) {
    auto w = app.window("tutorial");
    if (!w) {
        return;
    }
    const int64_t hwnd = surface::window_hwnd(*w);
    const Box work = work_box(monitor_box());
    const Size2 t = size_or(hwnd, {k_fallback_w, k_fallback_h});
    const int64_t g = trunc_i(10 * s);
    const std::string position = settings::settings_snapshot()->bar.position;
    const int64_t ax = a.x, ay = a.y, aw = a.w, ah = a.h;
    int64_t x = 0;
    int64_t y = 0;
    if (position == "left" || position == "right") {
        x = ax < (work.left + work.right) / 2 ? ax + aw + g : ax - g - t.w;
        y = ay + ah / 2 - t.h / 2;
    } else {
        x = ax + aw / 2 - t.w / 2;
        y = ay < (work.top + work.bottom) / 2 ? ay + ah + g : ay - t.h - g;
    }
    clamp_and_place(hwnd, work, x, y);
}

// Without a height the window keeps its current size. Otherwise the height is limited to 80 to 420
// before scaling: 500 at scale 1.5 gives 420 * 1.5 = 630 pixels, and the width becomes 380 * 1.5 =
// 570.
void size_for_height(int64_t hwnd, std::optional<double> height, double s) {
    if (!height) {
        return;
    }
    const double h = std::clamp(*height, 80.0, 420.0);
    win::set_window_pos(hwnd, win::k_hwnd_top, 0, 0,
                        static_cast<int32_t>(std::lround(k_fallback_w * s)),
                        static_cast<int32_t>(std::lround(h * s)),
                        win::k_swp_nomove | win::k_swp_nozorder | win::k_swp_noactivate);
}

struct Corner {
    int64_t x = 0, y = 0;
};

// Where the card's top-left corner goes for a step, in the monitor's or work area's pixels.
Corner spot_corner(fw::App& app, std::string_view spot, const settings::Settings& st, const Box& m,
                   const Box& work, Size2 t, double s) {
    const int64_t g = trunc_i(10 * s);
    // Also the answer for an unknown spot, and for a dock or bar step when that part is disabled
    // and there is nothing to stand next to.
    const Corner centre{m.left + (m.width() - t.w) / 2, m.top + (m.height() - t.h) / 2};
    if (spot == "corner") {
        return {m.right - t.w - 2 * g, m.bottom - t.h - 2 * g};
    }
    if (spot == "dock") {
        if (!st.dock.enabled) {
            return centre;
        }
        // An estimate of the dock's size, used only while its window has no readable rectangle.
        Size2 d{trunc_i(400 * s), trunc_i(72 * s)};
        if (auto dock = window_box(app, "dock")) {
            d = {dock->width(), dock->height()};
        }
        const int64_t yc = work.top + (work.height() - t.h) / 2;
        if (st.dock.position == "left") {
            return {work.left + d.w + 2 * g, yc};
        }
        if (st.dock.position == "right") {
            return {work.right - t.w - d.w - 2 * g, yc};
        }
        // Any dock position other than left or right is treated as bottom. With a work area of
        // 1920 by 1040, a 380 by 230 card, a 72 high dock and scale 1, this gives x = 770 and y =
        // 1040 - 230 - 72 - 20 = 718.
        return {work.left + (work.width() - t.w) / 2, work.bottom - t.h - d.h - 2 * g};
    }
    if (spot == "bar-start" || spot == "bar-end") {
        if (!st.bar.enabled) {
            return centre;
        }
        const bool start = spot == "bar-start";
        const auto bar = window_box(app, "bar");
        const int64_t bh = trunc_i(st.bar.height * s);
        const std::string& pos = st.bar.position;
        if (pos == "right" || pos == "left") {
            // On a vertical bar the start is the upper end and the end is the lower one; on a
            // horizontal bar they are left and right.
            const int64_t y = start ? work.top + g : work.bottom - t.h - g;
            if (pos == "right") {
                // The bar's real edge is preferred; without a readable window the edge is worked
                // out from the work area and the scaled height setting. The three returns below
                // follow the same pattern.
                return {(bar ? bar->left : work.right - bh) - t.w - g, y};
            }
            return {(bar ? bar->right : work.left + bh) + g, y};
        }
        const int64_t x = start ? work.left + g : work.right - t.w - g;
        if (pos == "bottom") {
            return {x, (bar ? bar->top : work.bottom - bh) - t.h - g};
        }
        return {x, (bar ? bar->bottom : work.top + bh) + g};
    }
    return centre;
}

void send_glow(fw::App& app, const std::string& glow) {
    // Serialising through Json quotes and escapes the key, so an empty key is sent as an empty
    // JSON string.
    app.emit_to_json_text("bar", "tutorial://point", base::dump_compact(base::Json(glow)));
}

void destroy_tour_window(fw::App& app) {
    if (auto w = app.window("tutorial")) {
        w->destroy();
    }
}

}  // namespace

std::atomic<bool>& tour_shows_dock() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::string tour_glow() {
    std::lock_guard g(g_glow_lock);
    return g_glow;
}

std::optional<TourAnchor> tour_anchor() {
    std::lock_guard g(g_anchor_lock);
    return g_anchor;
}

TourOps tour_ops(fw::App& app) {
    // The callback keeps this pointer, so the app must outlive every copy of the returned ops.
    fw::App* a = &app;
    TourOps ops;
    ops.add_no_activate = [](int64_t hwnd) -> base::Status {
        const int64_t ex = win::get_window_long_ptr(hwnd, win::k_gwl_exstyle);
        if (ex == 0 && win::last_error() != 0) {
            return base::err("The tour window's style can't be read (error " +
                             std::to_string(win::last_error()) + ").");
        }
        if (win::set_window_long_ptr(hwnd, win::k_gwl_exstyle, ex | win::k_ws_ex_noactivate) == 0 &&
            win::last_error() != 0) {
            return base::err("The tour window's style can't be set (error " +
                             std::to_string(win::last_error()) + ").");
        }
        return {};
    };
    ops.hide_settings_window = [a]() -> base::Status {
        hide_settings_window(*a);
        return {};
    };
    return ops;
}

void open_tour_window(fw::App& app) {
    open_tour_window(app, tour_ops(app));
}

void open_tour_window(fw::App& app, const TourOps& ops) {
    // An existing window is only shown again; its style and position are left as they are.
    if (auto w = app.window("tutorial")) {
        win::show_window(surface::window_hwnd(*w), win::k_sw_showna);
        return;
    }
    auto built = surface::build_view_window(
        app, surface::surface_window_options("tutorial", "Vyreshell Tour", 380, 230));
    if (!built) {
        return;
    }
    const int64_t hwnd = surface::window_hwnd(*built.value());
    // A card that took the focus on a click would pull it from the window the user is trying.
    (void)ops.add_no_activate(hwnd);
    win::show_window(hwnd, win::k_sw_showna);
}

void tutorial_point(fw::App& app, std::string_view spot, std::optional<double> height,
                    std::optional<std::string> glow) {
    const std::string new_glow = glow.value_or(std::string());
    {
        std::lock_guard g(g_glow_lock);
        g_glow = new_glow;
    }
    tour_shows_dock().store(spot == "dock");
    const double s = services::primary_monitor_scale();
    const auto anchor = tour_anchor();
    auto w = app.window("tutorial");
    // The stored anchor counts only if it was reported for this step's key; one left from another
    // module would put the card beside the wrong place. Otherwise the named spot decides, and a
    // later tutorial_anchor call can still move the card.
    if (glow && anchor && anchor->key == *glow && spot != "hide") {
        if (w) {
            size_for_height(surface::window_hwnd(*w), height, s);
        }
        place_tour_at_anchor(app, *anchor, s);
    } else if (w) {
        const int64_t hwnd = surface::window_hwnd(*w);
        if (spot == "hide") {
            win::show_window(hwnd, win::k_sw_hide);
        } else {
            // Resizing comes before measuring, because spot_corner needs the card's new size to
            // place its right and bottom edges.
            size_for_height(hwnd, height, s);
            const Size2 t = size_or(hwnd, {trunc_i(380 * s), trunc_i(230 * s)});
            const Box m = monitor_box();
            const Box work = work_box(m);
            const Corner c = spot_corner(app, spot, *settings::settings_snapshot(), m, work, t, s);
            clamp_and_place(hwnd, m, c.x, c.y);
        }
    }
    send_glow(app, new_glow);
}

void tutorial_anchor(fw::App& app, std::string_view caller, double x, double y, double w,
                     double h) {
    auto window = app.window(std::string(caller));
    if (!window) {
        return;
    }
    const fw::WindowState st = window->state();
    if (st.destroyed) {
        return;
    }
    double k = st.scale_factor;
    // Written as a negation so that not-a-number is replaced by 1 as well as zero and negative
    // scales.
    if (!(k > 0)) {
        k = 1.0;
    }
    const int32_t px = trunc_i(st.inner_position_physical.x);
    const int32_t py = trunc_i(st.inner_position_physical.y);
    // Turns a page offset into a screen coordinate: a window at 100 with x = 20.5 and scale 1.5
    // gives 100 + 30 = 130. An offset that is not a number leaves the window's own position.
    const auto add = [](int32_t base_v, double v) {
        if (std::isnan(v)) {
            return base_v;
        }
        return trunc_i(static_cast<double>(base_v) + std::trunc(v));
    };
    TourAnchor a{std::string(), add(px, x * k), add(py, y * k), trunc_i(w * k), trunc_i(h * k)};
    a.key = tour_glow();
    // With no glow there is no key to find the rectangle by later, so it is not stored, but the
    // card is still placed by it below.
    if (!a.key.empty()) {
        std::lock_guard g(g_anchor_lock);
        g_anchor = a;
    }
    place_tour_at_anchor(app, a, k);
}

base::Status tutorial_finish(fw::App& app) {
    tour_shows_dock().store(false);
    // The write comes before the cleanup, so a failure returns with the glow, the anchor and the
    // window untouched. The dock flag is already cleared by then.
    auto written = settings::update_settings_file([](settings::Settings& s) {
        s.tutorialDone = true;
        return true;
    });
    if (!written.ok()) {
        return written;
    }
    {
        std::lock_guard g(g_glow_lock);
        g_glow.clear();
    }
    {
        std::lock_guard g(g_anchor_lock);
        g_anchor.reset();
    }
    send_glow(app, std::string());
    destroy_tour_window(app);
    return {};
}

void tutorial_replay(fw::App& app, const TourOps& ops) {
    destroy_tour_window(app);
    {
        std::lock_guard g(g_anchor_lock);
        g_anchor.reset();
    }
    tour_shows_dock().store(false);
    (void)ops.hide_settings_window();
    replay_generation().bump();
    // The delayed call copies ops, since the caller's object may be gone by then, but holds app by
    // reference, so app must still exist when it runs.
    base::run_after(k_replay_delay_ms, replay_generation(),
                    [&app, ops] { open_tour_window(app, ops); });
}

}  // namespace shell::core
