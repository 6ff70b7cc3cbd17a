/*
 * Brings the desktop's widget windows in line with the stored settings and carries the user's own
 * moves back into them. A sync takes a snapshot of settings and monitors, then builds, resizes,
 * moves or destroys windows, and finally stores the places it had to derive. Moves of existing
 * windows run as a chain of timer tasks, and a newer move cuts off an older chain by replacing its
 * entry in the glide registry. In the other direction, the window procedure hands drags to the
 * drag code and turns display changes into one delayed sync, while widget_place stores where a
 * window stands. The derived places are written as an internal change, the user's moves as an
 * ordinary one that the look picks up.
 */
#include "shell/widgets/widget_windows.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "framework/app.h"
#include "shell/commands/commands.h"
#include "shell/services/system_facts.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "shell/surface/window_look.h"
#include "shell/surface/windows.h"
#include "shell/widgets/drag.h"
#include "shell/widgets/placement.h"
#include "shell/widgets/widgetsets.h"
#include "shell/widgets/window_list.h"
#include "win/windows.h"

namespace shell::widgets {
namespace {

// glide_registry: the glide each window may run, by label, with the generation that owns it.
std::mutex g_glide_lock;
// Holds at most one pair per label, because move_widget_window erases the old one before adding
// its own. A finished glide leaves its pair here until the label's next move, so a pair means
// "latest move", not "still running".
std::vector<std::pair<std::string, uint64_t>> g_glides;
// Counted across all windows, starting at 1 for the first move, so two moves don't share a number.
std::atomic<uint64_t> g_glide_generation{0};

// One generation shared by the procedures of all widget windows; with one per window, a display
// change would start a sync for each of them.
base::Generation& display_change_generation() {
    static base::Generation generation;
    return generation;
}

std::mutex g_runner_lock;
std::function<void(base::Task)> g_runner;

// A sync may build windows, which waits for the main thread: it never runs on the timer service.
void run_widget_job(base::Task job) {
    std::function<void(base::Task)> runner;
    {
        // The runner is copied under the lock and called outside it: a job that runs inline may
        // take long or set the runner itself, which would deadlock on this mutex.
        std::lock_guard g(g_runner_lock);
        runner = g_runner;
    }
    if (runner) {
        runner(std::move(job));
    } else {
        base::spawn_blocking(std::move(job));
    }
}

// Label and generation must both match, so a frame of an earlier move of the same window is turned
// away.
bool glide_owns(const std::string& label, uint64_t generation) {
    std::lock_guard g(g_glide_lock);
    return std::find(g_glides.begin(), g_glides.end(), std::make_pair(label, generation)) !=
           g_glides.end();
}

// One frame of a glide, then the next one 16 ms later on the timer service; a frame whose pair
// has left the registry ends the glide.
void glide_widget_window(std::weak_ptr<fw::Window> window, std::string label, uint64_t generation,
                         int step, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!glide_owns(label, generation)) {
        return;
    }
    // The pending frames hold a weak pointer, so a glide doesn't keep a closed window alive; it
    // stops at the next frame.
    auto w = window.lock();
    if (!w) {
        return;
    }
    const GlidePoint p = glide_point(step, x0, y0, x1, y1);
    w->set_position_physical(p.x, p.y);
    // The first frame is step 1 and the one with step equal to k_glide_steps is the last: it sets
    // its position and schedules nothing more.
    if (step < k_glide_steps) {
        base::run_after(
            k_glide_step_ms, [window, label = std::move(label), generation, step, x0, y0, x1, y1] {
                glide_widget_window(window, label, generation, step + 1, x0, y0, x1, y1);
            });
    }
}

// These kinds are left out of the memory target that create_widget_window sets as its last step.
bool keeps_normal_memory(std::string_view kind) {
    return kind == "visualiser" || kind == "buddy" || kind == "rain" || kind == "lava";
}

// Builds the window hidden, puts it on its physical rectangle and then shows it, so it isn't seen
// jumping into place. The monitor list must not be empty: monitors.front() is evaluated even when
// a nearest monitor is found. A failed build is logged and not reported, so the sync goes on with
// the next widget.
void create_widget_window(fw::App& app, const settings::Settings& s,
                          const std::vector<services::MonitorInfo>& monitors,
                          const std::string& kind, const std::string& label,
                          const PlacementRect& r) {
    // The point one pixel inside the top left corner decides the monitor, so a rectangle that
    // starts exactly on the border of two monitors gets the scale of the one it lies on. The
    // options take logical units: 600 physical pixels at scale 1.5 become 400.
    const double s2 =
        services::nearest_monitor(monitors, r.x + 1.0, r.y + 1.0).value_or(monitors.front()).scale;
    fw::WindowOptions o =
        surface::surface_window_options(label, "Vyreshell widget: " + kind, r.w / s2, r.h / s2);
    o.position = fw::Point{r.x / s2, r.y / s2};
    // On the desktop, below the windows the user works in; shown once it is in place.
    o.always_on_top = false;
    o.always_on_bottom = true;
    o.visible = false;
    auto built = surface::build_view_window(app, o);
    if (!built) {
        settings::settings_log("widgets",
                               "the " + label + " window couldn't be built: " + built.error());
        return;
    }
    const std::shared_ptr<fw::Window> w = built.value();
    // Whatever scale the framework assumed, the window lands on the physical rectangle.
    w->set_position_physical(r.x, r.y);
    w->set_size_physical(r.w, r.h);
    surface::apply_window_look(*w, s);
    // The window is shown without being activated, so a new widget doesn't take the focus from the
    // window the user works in.
    const win::Hwnd hwnd = surface::window_hwnd(*w);
    (void)win::show_window(hwnd, win::k_sw_showna);
    // Set before the subclass goes in, since the window procedure ignores a display change while
    // there is no app handle.
    set_widget_app_handle(app);
    add_widget_window(hwnd, label);
    // Windows lets a window be subclassed only from the thread that owns it, and a sync may be
    // running on a pool thread, hence the post.
    base::post_to_main([hwnd] { install_widget_subclass(hwnd); });
    if (!keeps_normal_memory(kind)) {
        surface::set_webview_memory_target(*w, true);
    }
}

// One pixel of difference counts as equal, so rounding between logical and physical units doesn't
// move a window at every sync: 300 and 301 match, 300 and 302 differ. The subtraction is done in
// 64 bits because two distant int32_t values could overflow.
bool differs(int32_t a, int32_t b) {
    return std::abs(static_cast<int64_t>(a) - b) > 1;
}

commands::Reply widget_place_owner(const commands::Call& call) {
    if (auto r = widget_place(call.app, call.args.text("kind")); !r) {
        return commands::Reply::error(r.error());
    }
    return {};
}

commands::Reply widgets_sync_owner(const commands::Call& call) {
    (void)sync_widget_windows(call.app);
    return {};
}

}  // namespace

void move_widget_window(const std::shared_ptr<fw::Window>& window, const std::string& label,
                        int32_t x, int32_t y) {
    // The new generation is registered even when the move turns out not to glide. Otherwise a
    // glide still running for this window would pull it off the position set below.
    const uint64_t generation = g_glide_generation.fetch_add(1) + 1;
    {
        std::lock_guard g(g_glide_lock);
        // Erasing and adding happen under one lock, so glide_owns sees either the old owner or the
        // new one.
        std::erase_if(g_glides, [&](const auto& p) { return p.first == label; });
        g_glides.emplace_back(label, generation);
    }
    const std::string reduce = settings::settings_snapshot()->motion.reduce;
    // "on" and "off" decide by themselves; with another value the Windows animation setting does.
    const bool animate = reduce == "on"    ? false
                         : reduce == "off" ? true
                                           : services::windows_animations_on();
    if (!animate) {
        window->set_position_physical(x, y);
        return;
    }
    // The glide starts from where the window stands now, so a move that interrupts another one
    // continues from the point reached.
    const fw::Rect from = window->state().outer_physical;
    std::weak_ptr<fw::Window> weak = window;
    // The first frame also runs on the timer service, so the caller gets control back without
    // waiting for the glide.
    base::run_after(0, [weak, label, generation, x0 = from.x, y0 = from.y, x, y] {
        glide_widget_window(weak, label, generation, 1, x0, y0, x, y);
    });
}

// Goes over the stored widgets first, then over the open windows to catch those without an entry,
// then writes the derived places. Without monitors there is nothing to place against, and existing
// windows are left as they are.
base::Status sync_widget_windows(fw::App& app) {
    const settings::Settings s = settings::load_settings();
    const std::vector<services::MonitorInfo> monitors = services::list_monitors();
    if (monitors.empty()) {
        return {};
    }
    std::vector<std::pair<std::string, settings::Place>> derived;
    for (const settings::Widget& widget : s.widgets) {
        const std::string label = std::string(k_widget_label_prefix) + widget.kind;
        const std::shared_ptr<fw::Window> window = app.window(label);
        // A retired or unknown kind loses its window, but its entry stays in the settings.
        if (settings::is_retired_widget_kind(widget.kind) ||
            !settings::is_widget_kind(widget.kind)) {
            if (window) {
                window->destroy();
            }
            continue;
        }
        const WidgetPlacement p = widget_placement(monitors, widget);
        // Collected here and written after the loops, so several widgets without a place cost one
        // settings write.
        if (widget.enabled && p.derived) {
            derived.emplace_back(widget.kind, *p.derived);
        }
        if (widget.enabled && !window) {
            create_widget_window(app, s, monitors, widget.kind, label, p.rect);
        } else if (widget.enabled) {
            const fw::WindowState st = window->state();
            if (st.destroyed) {
                window->set_position_physical(p.rect.x, p.rect.y);
                continue;
            }
            // The size is compared with the inner rectangle and the position with the outer one. A
            // new size is applied in one step; the position glides.
            if (differs(static_cast<int32_t>(st.inner_physical.width), p.rect.w) ||
                differs(static_cast<int32_t>(st.inner_physical.height), p.rect.h)) {
                window->set_size_physical(p.rect.w, p.rect.h);
            }
            if (differs(st.outer_physical.x, p.rect.x) || differs(st.outer_physical.y, p.rect.y)) {
                move_widget_window(window, label, p.rect.x, p.rect.y);
            }
        } else if (window) {
            window->destroy();
        }
    }
    // Windows of widgets that are gone from the list.
    for (const auto& window : app.windows()) {
        const std::string& label = window->label();
        if (!label.starts_with(k_widget_label_prefix)) {
            continue;
        }
        // The rest of the label is the kind: "widget-clock" gives "clock". Windows without the
        // prefix belong to other parts of the shell and were passed over above.
        const std::string_view kind = std::string_view(label).substr(k_widget_label_prefix.size());
        const bool wanted = std::any_of(s.widgets.begin(), s.widgets.end(),
                                        [&](const auto& w) { return w.enabled && w.kind == kind; });
        if (!wanted) {
            window->destroy();
        }
    }
    if (!derived.empty()) {
        // The shell's own write: not a widget edit for the look to save. Changed under the
        // store's lock, so a write that came in meanwhile is kept.
        InternalSettingsWrite own;
        auto written = settings::settings_store().update([&](settings::Settings& fresh) {
            for (const auto& [kind, place] : derived) {
                for (auto& w : fresh.widgets) {
                    // A place stored since the snapshot was loaded, for instance by widget_place,
                    // wins over the derived one.
                    if (w.kind == kind && !w.place) {
                        w.place = place;
                    }
                }
            }
            return true;
        });
        if (written) {
            (void)settings::emit_settings_changed(surface::settings_events(app),
                                                  settings::settings_store());
        }
    }
    return {};
}

// Procedure and identifier together name the subclass, so installing it again on the same window
// updates the entry and doesn't add a second one.
void install_widget_subclass(win::Hwnd hwnd) {
    (void)win::set_window_subclass(hwnd, widget_window_proc, k_widget_subclass_id, 0);
}

// Listens in on the messages and passes every one of them on to the next procedure in the chain,
// including those handled here.
int64_t widget_window_proc(win::Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam,
                           uintptr_t, uintptr_t) {
    switch (message) {
        case win::k_wm_displaychange:
            if (fw::App* app = widget_app_handle()) {
                // Every widget window hears the change: the newest one's job is the one sync.
                base::Generation& generation = display_change_generation();
                generation.bump();
                // The bump above makes earlier timers stale. With changes at 0, 500 and 900 ms,
                // one sync starts at about 2100 ms.
                base::run_after(k_display_debounce_ms, generation, [app] {
                    run_widget_job([app] { (void)sync_widget_windows(*app); });
                });
            }
            break;
        case win::k_wm_entersizemove:
            widget_drag_begin(hwnd);
            break;
        case win::k_wm_moving:
        case win::k_wm_sizing:
            // For these two messages lparam points to the drag rectangle in screen coordinates,
            // and Windows uses what the procedure leaves in it. It is therefore passed on by
            // reference, which lets the drag code adjust it.
            if (lparam != 0) {
                track_native_drag(hwnd, message, static_cast<int>(wparam),
                                  *reinterpret_cast<win::Rect*>(lparam));
            }
            break;
        case win::k_wm_exitsizemove:
            widget_drag_end();
            break;
        default:
            break;
    }
    return win::def_subclass_proc(hwnd, message, wparam, lparam);
}

base::Status widget_place(fw::App& app, std::string_view kind) {
    const std::shared_ptr<fw::Window> window =
        app.window(std::string(k_widget_label_prefix) + std::string(kind));
    if (!window) {
        return base::err("no such widget");
    }
    const fw::WindowState st = window->state();
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones, before the logical box is worked out from it.
    if (st.destroyed || !(st.scale_factor > 0)) {
        return base::err("widget has no position");
    }
    const fw::Rect& r = st.outer_physical;
    const std::vector<services::MonitorInfo> monitors = services::list_monitors();
    std::optional<settings::Place> place;
    // With no monitors the place stays empty: the box is still stored below, and the widget keeps
    // the place it had.
    if (!monitors.empty()) {
        place = widget_place_from_rect(monitors, r.x, r.y, r.width, r.height);
    }
    const LogicalBox box = widget_logical_box(st.scale_factor, r.x, r.y, r.width, r.height);
    // The user's own move: the look keeps it, so no internal write is raised here.
    auto written = settings::settings_store().update([&](settings::Settings& s) {
        for (auto& w : s.widgets) {
            if (w.kind == kind) {
                w.x = box.x;
                w.y = box.y;
                w.w = box.w;
                w.h = box.h;
                if (place) {
                    w.place = place;
                }
                break;
            }
        }
        return true;
    });
    // A failed write goes back to the caller, and the windows aren't told of a change that didn't
    // happen.
    if (!written) {
        return written;
    }
    (void)settings::emit_settings_changed(surface::settings_events(app),
                                          settings::settings_store());
    return {};
}

base::Status register_widget_window_owners() {
    static constexpr std::array<commands::OwnerEntry, 2> k_owners = {{
        {"widget_place", widget_place_owner},
        {"widgets_sync", widgets_sync_owner},
    }};
    return commands::register_owners(k_owners);
}

namespace test_hooks {
// Takes effect for jobs started from now on; a job that has already copied the old runner still
// uses it.
void set_widget_job_runner(std::function<void(base::Task)> runner) {
    std::lock_guard g(g_runner_lock);
    g_runner = std::move(runner);
}
}  // namespace test_hooks

}  // namespace shell::widgets
