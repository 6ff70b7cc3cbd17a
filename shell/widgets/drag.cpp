/*
 * Runs the drag of a widget window, by the native move loop or by touch, and feeds the grid
 * overlay. A begin gathers the monitor, scale, settings and the other widgets' rectangles into one
 * context; each step fits a rectangle to that context and publishes the grid state; an end takes
 * the context away and plans the overlay's hiding and closing. The context is shared under one
 * lock that isn't recursive, so it must be released before publishing or asking whether a drag is
 * in progress. The overlay's handle is atomic, and a generation counter cancels closes left over
 * from earlier drags.
 */
#include "shell/widgets/drag.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/commands/commands.h"
#include "shell/settings/store.h"
#include "shell/widgets/window_list.h"
#include "win/hooks.h"
#include "win/monitors.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace shell::widgets {
namespace {

// Held while a rectangle is snapped and while its state is sent; never together with the widget
// window list's lock. Sending only posts to the window, so holding it there cannot wait on the
// main thread.
std::mutex g_drag_lock;
// Holds a value exactly while a drag is in progress. There is one at a time: a new begin replaces
// it.
std::optional<DragContext> g_drag;

// 0 while no overlay is known.
std::atomic<win::Hwnd> g_overlay{0};
// Bumped at every drag begin: a close planned after an earlier drag then does nothing.
base::Generation g_overlay_generation;

// Showing brings back an overlay hidden after an earlier drag; not activating leaves the focus
// where it is.
constexpr uint32_t k_place_flags = win::k_swp_noactivate | win::k_swp_showwindow;

void place_overlay(win::Hwnd overlay, const win::Rect& monitor) {
    win::set_window_pos(overlay, win::k_hwnd_bottom, monitor.left, monitor.top,
                        monitor.right - monitor.left, monitor.bottom - monitor.top, k_place_flags);
}

// Finds or builds the overlay window, then shows it on the monitor if the drag is still going.
void open_wgrid_overlay(fw::App& app, win::Rect monitor) {
    // Cleared first, so that the early returns below leave no old handle behind.
    g_overlay.store(0);
    auto window = app.window(k_overlay_label);
    if (!window) {
        fw::WindowOptions o;
        o.label = k_overlay_label;
        o.page = "index.html";
        o.title = "Vyreshell widget grid";
        o.inner_size = {800, 600};
        o.visible = false;
        o.transparent = true;
        o.decorations = false;
        o.resizable = false;
        o.focused = false;
        o.skip_taskbar = true;
        o.shadow = false;
        // It draws over the whole monitor and never takes the pointer: every click goes to what
        // lies below it.
        o.ignore_mouse = true;
        auto built = app.build_window(o);
        if (!built) {
            return;
        }
        window = built.value();
    }
    const win::Hwnd h = window->native_handle();
    if (h == 0) {
        return;
    }
    // Set again for a window that was already there and didn't get the options above.
    window->set_ignore_mouse(true);
    g_overlay.store(h);
    // This runs from a posted task, and a short drag may be over by then; a newly built window
    // then stays hidden, with its handle kept for the next drag.
    if (widget_drag_in_progress()) {
        place_overlay(h, monitor);
    }
}

// The label is empty when the dragged window isn't in the widget list; then there is no page to
// tell.
void emit_drag(fw::App& app, const std::string& label, bool on) {
    if (!label.empty()) {
        app.emit_to(label, "widget://drag", base::Json(on));
    }
}

// A corner belongs to two sides, so dragging the top left one moves both the left and the top
// edge.
bool is_left(int e) {
    return e == k_edge_left || e == k_edge_top_left || e == k_edge_bottom_left;
}
bool is_right(int e) {
    return e == k_edge_right || e == k_edge_top_right || e == k_edge_bottom_right;
}
bool is_top(int e) {
    return e == k_edge_top || e == k_edge_top_left || e == k_edge_top_right;
}
bool is_bottom(int e) {
    return e == k_edge_bottom || e == k_edge_bottom_left || e == k_edge_bottom_right;
}

// Coordinates are added in 64 bits and brought back here, so INT32_MAX plus 10 stays INT32_MAX
// instead of overflowing.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The rectangle the pointer's travel since the drag began asks for, with the minimum size kept
// while resizing. The move loop proposes the start rectangle moved by that travel (on the edges a
// resize drags), so the travel is read off the proposal: the loop knows the pointer, while the
// platform's cursor position need not follow it during the loop.
win::Rect follow_pointer(const DragContext& c, uint32_t message, int edge,
                         const win::Rect& proposed) {
    const win::Rect& s = c.start;
    if (message == win::k_wm_moving) {
        return proposed;
    }
    const int64_t dx = is_left(edge)    ? int64_t{proposed.left} - s.left
                       : is_right(edge) ? int64_t{proposed.right} - s.right
                                        : 0;
    const int64_t dy = is_top(edge)      ? int64_t{proposed.top} - s.top
                       : is_bottom(edge) ? int64_t{proposed.bottom} - s.bottom
                                         : 0;
    win::Rect r = s;
    const int64_t min_w = min_drag_width(c.scale);
    const int64_t min_h = min_drag_height(c.scale);
    // Only the dragged edge moves, and it stops at the minimum while the opposite one stands
    // still. With left 100, right 400 and a minimum width of 120, a proposed left of 350 gives
    // min(350, 280) = 280.
    if (is_left(edge)) {
        r.left = clamp32(std::min(s.left + dx, s.right - min_w));
    }
    if (is_right(edge)) {
        r.right = clamp32(std::max(s.right + dx, s.left + min_w));
    }
    if (is_top(edge)) {
        r.top = clamp32(std::min(s.top + dy, s.bottom - min_h));
    }
    if (is_bottom(edge)) {
        r.bottom = clamp32(std::max(s.bottom + dy, s.top + min_h));
    }
    return r;
}

commands::Reply widget_touch_owner(const commands::Call& call) {
    std::optional<Box> box;
    // The rectangle is optional here because the start and end phases don't use one.
    if (const base::Json* rect = call.args.find("rect")) {
        if (rect->size() != 4) {
            return commands::Reply::error(
                "invalid args `rect` for command `widget_touch`: expected x, y, width and height");
        }
        Box b{};
        for (size_t i = 0; i < 4; ++i) {
            b[i] = clamp32((*rect)[i].get<int64_t>());
        }
        box = b;
    }
    const auto placed = widget_touch(call.app, call.args.text("kind"), call.args.text("phase"), box,
                                     call.args.boolean("resize"));
    // Nothing was placed: a start, an end, or a step that found no window, box or matching drag.
    // The reply is empty.
    if (!placed) {
        return {};
    }
    return base::Json::array({(*placed)[0], (*placed)[1], (*placed)[2], (*placed)[3]});
}

}  // namespace

void begin_drag_context(const DragContext& context) {
    std::lock_guard g(g_drag_lock);
    g_drag = context;
}

bool widget_drag_in_progress() {
    std::lock_guard g(g_drag_lock);
    return g_drag.has_value();
}

// Answers a copy, so the caller can read it after the lock is released.
std::optional<DragContext> current_drag_context() {
    std::lock_guard g(g_drag_lock);
    return g_drag;
}

win::Hwnd overlay_window_handle() {
    return g_overlay.load();
}

// Without monitor information no context is set. When no earlier drag is left either, the steps
// that follow find nothing and do nothing.
void widget_drag_begin(win::Hwnd window) {
    const settings::Settings s = settings::load_settings();
    const auto monitor = win::monitor_from_window(window);
    const auto info = monitor ? win::get_monitor_info(*monitor) : std::nullopt;
    if (!info) {
        return;
    }
    DragContext c;
    c.window = window;
    c.work = info->work;
    c.monitor = info->monitor;
    // The scale never falls below 1, even when the DPI is reported as 0: 144 gives 1.5, and 0
    // gives 96 / 96 = 1.
    apply_drag_settings(c,
                        {s.widgetLayout.grid, s.theme.radius, s.widgetLayout.snap,
                         s.widgetLayout.showGrid, s.widgetLayout.guides},
                        std::max<uint32_t>(win::get_dpi_for_window(window), 96) / 96.0);

    // Records where the other visible widgets stand now; one that moves during the drag is still
    // treated as being here. The drag lock is taken only after this call, which keeps the two
    // locks apart.
    with_widget_window_list([&](const std::vector<WidgetWindowEntry>& list) {
        for (const WidgetWindowEntry& e : list) {
            if (e.hwnd == window) {
                c.label = e.label;
            } else if (win::is_window_visible(e.hwnd)) {
                if (auto r = win::get_window_rect(e.hwnd)) {
                    c.others.push_back(*r);
                }
            }
        }
    });
    fw::App* app = widget_app_handle();
    if (app) {
        emit_drag(*app, c.label, true);
    }

    c.start = win::get_window_rect(window).value_or(win::Rect{});
    const bool show_grid = c.show_grid;
    const win::Rect monitor_rect = c.monitor;
    begin_drag_context(c);
    g_overlay_generation.bump();

    if (show_grid) {
        const win::Hwnd overlay = g_overlay.load();
        // The window may have gone since its handle was stored, so a nonzero handle alone isn't
        // enough.
        if (overlay != 0 && win::is_window(overlay)) {
            place_overlay(overlay, monitor_rect);
        } else if (app) {
            // Built after the message that began the drag, on the main thread, where the app's
            // windows live: a blocking task could still be at it once the app had gone.
            base::post_to_main([app, monitor_rect] { open_wgrid_overlay(*app, monitor_rect); });
        }
    }
    // A first state without guides, so the grid has something to draw before the pointer moves.
    if (auto r = win::get_window_rect(window)) {
        publish_grid_state(*r, {}, false);
    }
}

// Takes the drag lock itself, so a caller must not hold it. Sends nothing when no drag is running
// or the grid is turned off.
void publish_grid_state(const win::Rect& rect, const std::vector<Guide>& guides, bool free) {
    fw::App* app = widget_app_handle();
    if (!app) {
        return;
    }
    std::lock_guard g(g_drag_lock);
    if (!g_drag || !g_drag->show_grid) {
        return;
    }
    std::string text;
    // An estimate to save reallocations, not a limit: three other widgets and two guides reserve
    // 256 + 72 + 128 = 456.
    text.reserve(256 + 24 * g_drag->others.size() + 64 * guides.size());
    append_grid_state(text, *g_drag, rect, guides, free);
    app->emit_to_json_text(k_overlay_label, "wgrid://state", std::move(text));
}

void widget_drag_end() {
    std::optional<DragContext> taken;
    {
        std::lock_guard g(g_drag_lock);
        // Taken out under the lock, so of two ends arriving together only one gets the context and
        // tells the widget's page.
        taken.swap(g_drag);
    }
    fw::App* app = widget_app_handle();
    if (!app) {
        return;
    }
    if (taken) {
        emit_drag(*app, taken->label, false);
    }
    // Sent even when there was no context, so a repeated end still clears the grid.
    app->emit_to_json_text(k_overlay_label, "wgrid://state", std::string(hidden_grid_state()));
    const win::Hwnd overlay = g_overlay.load();
    if (taken && taken->show_grid && overlay != 0) {
        // The drag is looked up again when the time is up, since a new one may be using the
        // overlay by then.
        base::run_after(k_overlay_hide_ms, [overlay] {
            if (!widget_drag_in_progress()) {
                win::show_window(overlay, win::k_sw_hide);
            }
        });
    }
    base::run_after(k_overlay_close_ms, g_overlay_generation, [app] {
        if (widget_drag_in_progress()) {
            return;
        }
        if (auto w = app->window(k_overlay_label)) {
            // Forgotten before the window is destroyed, so that a drag beginning afterwards
            // doesn't pick up its handle.
            g_overlay.store(0);
            w->destroy();
        }
    });
}

// Rewrites the proposed rectangle in place for the move loop. A window other than the dragged one
// keeps its proposal.
void track_native_drag(win::Hwnd window, uint32_t message, int edge, win::Rect& rect) {
    // The high bit means the key is down now. Holding Alt suspends snapping, while the minimum
    // size still applies.
    const bool alt = (win::get_async_key_state(win::k_vk_menu) & 0x8000) != 0;
    std::vector<Guide> guides;
    {
        std::lock_guard g(g_drag_lock);
        if (!g_drag || g_drag->window != window) {
            return;
        }
        rect = follow_pointer(*g_drag, message, edge, rect);
        if (!alt && g_drag->snap) {
            guides = message == win::k_wm_moving ? widget_drag_move(*g_drag, rect)
                                                 : widget_drag_resize(*g_drag, rect, edge);
        }
    }
    // Called after the block above has released the lock, which publishing takes again.
    publish_grid_state(rect, guides, alt);
}

// Any phase other than "start" and "end" counts as a step and needs a box. A step answers the
// rectangle it placed, so the page learns what snapping made of its request.
std::optional<Box> widget_touch(fw::App& app, const std::string& kind, const std::string& phase,
                                const std::optional<Box>& box, bool resize) {
    auto window = app.window("widget-" + kind);
    if (!window) {
        return std::nullopt;
    }
    const win::Hwnd hwnd = window->native_handle();
    if (phase == "start") {
        // Set before the begin, which uses this handle to reach the pages.
        set_widget_app_handle(app);
        widget_drag_begin(hwnd);
        return std::nullopt;
    }
    if (phase == "end") {
        // Only the widget being dragged can end the drag; a late end from another one is ignored.
        if (auto c = current_drag_context(); c && c->window == hwnd) {
            widget_drag_end();
        }
        return std::nullopt;
    }
    if (!box) {
        return std::nullopt;
    }
    const auto [x, y, w, h] = *box;
    // Width and height are at least 1: x 10 with width 0 gives right 11.
    win::Rect rect{x, y, clamp32(int64_t{x} + std::max(w, 1)),
                   clamp32(int64_t{y} + std::max(h, 1))};
    if (!resize) {
        // A move keeps the window's real size whatever the box says: a window from 300 to 700
        // moved to x 10 gets right 410.
        if (auto now = win::get_window_rect(hwnd)) {
            rect.right = clamp32(int64_t{x} + (int64_t{now->right} - now->left));
            rect.bottom = clamp32(int64_t{y} + (int64_t{now->bottom} - now->top));
        }
    }
    std::vector<Guide> guides;
    {
        std::lock_guard g(g_drag_lock);
        if (!g_drag || g_drag->window != hwnd) {
            return std::nullopt;
        }
        // A touch resize drags the bottom right corner, so the top left one is the fixed point.
        if (g_drag->snap) {
            guides = resize ? widget_drag_resize(*g_drag, rect, k_edge_bottom_right)
                            : widget_drag_move(*g_drag, rect);
        }
    }
    publish_grid_state(rect, guides, false);
    const int32_t width = clamp32(int64_t{rect.right} - rect.left);
    const int32_t height = clamp32(int64_t{rect.bottom} - rect.top);
    // The stacking order and the focus stay as they are, and a move also tells the system to leave
    // the size alone.
    win::set_window_pos(
        hwnd, 0, rect.left, rect.top, width, height,
        win::k_swp_nozorder | win::k_swp_noactivate | (resize ? 0 : win::k_swp_nosize));
    return Box{rect.left, rect.top, width, height};
}

base::Status register_drag_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"widget_touch", widget_touch_owner},
    };
    return commands::register_owners(k_owners);
}

namespace test_hooks {
// Forgets the drag and the overlay's handle without sending events or destroying a window. The
// bump cancels a close that is still planned.
void reset_drag() {
    {
        std::lock_guard g(g_drag_lock);
        g_drag.reset();
    }
    g_overlay.store(0);
    g_overlay_generation.bump();
}
}  // namespace test_hooks

}  // namespace shell::widgets
