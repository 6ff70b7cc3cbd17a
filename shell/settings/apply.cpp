/*
 * Compares the record before a change with the new one and, part by part, calls the operations
 * that bring the running shell to the new values. Control runs through apply_settings_steps in a
 * fixed order, and an operation left empty comes back through call as an error value. A failing
 * start-up entry, a failing open of a bar just switched on and a failing open of the live
 * wallpaper end the pass with their error; other failures are dropped. ApplyState is shared
 * between passes: its lock keeps bar changes apart, and its counter lets a newer cursor schedule
 * cancel an older one.
 */
#include "shell/settings/apply.h"

#include <cmath>

#include "base/threads.h"
#include "base/unbuilt.h"

namespace shell::settings {
namespace {

// Calls a neighbour's operation, or answers that it is not built yet.
template <class R, class... P, class... A>
R call(const std::function<R(P...)>& fn, std::string_view what, A&&... args) {
    // Calling an empty std::function would throw, so the empty case becomes an ordinary error that
    // names the operation.
    if (!fn) {
        return base::not_available_yet(what);
    }
    return fn(std::forward<A>(args)...);
}

// Folds an error, an empty operation and a plain "no" into false, so a step that depends on the
// answer is skipped, or takes its "no" branch, when nobody can tell.
bool query(const std::function<base::Result<bool>()>& fn, std::string_view what) {
    auto r = call(fn, what);
    return r.ok() && *r;
}

bool shell_started(const Neighbours& n) {
    return query(n.shell_started, "The shell's start");
}

// A journal that fails or is not there counts as "no cursor change open", so the cursors are then
// left alone.
bool cursors_in_force(const std::function<base::Result<bool>(std::string_view)>& has_open) {
    auto r = call(has_open, "The change journal", std::string_view("cursors"));
    return r.ok() && *r;
}

// Later schedules replace earlier ones: only the newest generation acts when its delay is over.
void schedule_cursor_reapply(const Neighbours& n, ApplyState& state, int64_t delay_ms) {
    // The increment yields the new value, so each schedule holds its own number. If one pass
    // schedules 1500 ms as number 1 and then 500 ms as number 2, the second acts at 500 ms and the
    // first finds 2 instead of 1 at 1500 ms and returns.
    uint64_t g = ++state.cursor_refresh_generation;
    // The two operations are copied because the task may run after n is gone. The state is
    // captured by reference, so it must outlive every pending delay.
    auto has_open = n.has_open_change;
    auto apply = n.apply_cursor_scheme;
    std::function<void()> task = [&state, g, has_open, apply] {
        if (state.cursor_refresh_generation.load() != g) {
            return;
        }
        // Asked again when the delay is over, since the cursor change may have been undone in the
        // meantime.
        if (cursors_in_force(has_open)) {
            (void)call(apply, "The cursor scheme");
        }
    };
    if (n.run_after) {
        n.run_after(delay_ms, std::move(task));
    } else {
        base::run_after(delay_ms, std::move(task));
    }
}

// Must cover every field that wm_config_of copies; a field left out here would not reach the
// window manager when it alone changes.
bool wm_config_differs(const Settings& a, const Settings& b) {
    return a.wm.workspaces != b.wm.workspaces || a.wm.tiling != b.wm.tiling ||
           a.wm.gapInner != b.wm.gapInner || a.wm.gapOuter != b.wm.gapOuter ||
           !(a.wm.masterRatio == b.wm.masterRatio) || a.wm.focusBorder != b.wm.focusBorder ||
           a.wm.layout != b.wm.layout || a.wm.terminal != b.wm.terminal ||
           a.wm.floatRules != b.wm.floatRules || a.theme.accent != b.theme.accent ||
           a.theme.border != b.theme.border || a.launcher.hotkey != b.launcher.hotkey ||
           a.launcher.looksHotkey != b.launcher.looksHotkey;
}

// The colours and the hotkey come from the theme and launcher parts of the record, not from wm,
// which is why wm_config_differs looks at those parts too.
WmConfig wm_config_of(const Settings& s) {
    WmConfig c;
    c.layout = s.wm.layout;
    c.gapInner = s.wm.gapInner;
    c.gapOuter = s.wm.gapOuter;
    c.masterRatio = s.wm.masterRatio;
    c.focusBorder = s.wm.focusBorder;
    c.terminal = s.wm.terminal;
    c.floatRules = s.wm.floatRules;
    c.workspaces = s.wm.workspaces;
    c.tiling = s.wm.tiling;
    c.accent = s.theme.accent;
    c.border = s.theme.border;
    c.hotkey = s.launcher.hotkey;
    return c;
}

// The bar's style counts here as well as in apply_bar, so one change of style on a bar that is on
// runs both steps.
bool effects_differ(const Settings& a, const Settings& b) {
    const Surfaces& x = a.theme.surfaces;
    const Surfaces& y = b.theme.surfaces;
    return !surface_style_eq(x.bar, y.bar) || !surface_style_eq(x.dock, y.dock) ||
           !surface_style_eq(x.launcher, y.launcher) || !surface_style_eq(x.settings, y.settings) ||
           !surface_style_eq(x.looks, y.looks) || !surface_style_eq(x.login, y.login) ||
           !surface_style_eq(x.popups, y.popups) || !opt_surface_style_eq(x.widgets, y.widgets) ||
           a.theme.background != b.theme.background || a.home.light != b.home.light ||
           a.home.lightOnBattery != b.home.lightOnBattery || a.bar.style != b.bar.style;
}

// Compares position by position after the sizes, so b[k] is always in range and two empty lists
// are equal. A list holding NaN differs even from its own copy.
bool floats_eq(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        if (!(a[k] == b[k])) {
            return false;
        }
    }
    return true;
}

bool cursor_differs(const CursorSettings& a, const CursorSettings& b) {
    return a.size != b.size || a.shadow != b.shadow || a.style != b.style || a.shape != b.shape ||
           a.color != b.color;
}

// Step 2: the bar window. Only opening a bar that was switched on reports an error.
base::Status apply_bar(const Neighbours& n, const Settings& o, const Settings& s,
                       ApplyState& state) {
    // Held across the close and the open, so two passes cannot interleave them. The mutex is not
    // recursive: an operation called from here must not enter this step again on the same thread
    // with the same state.
    std::lock_guard g(state.bar_apply_lock);
    // The window is closed in both directions, so switching on starts from a closed bar. The
    // result of the close is dropped, and switching off therefore always succeeds.
    if (o.bar.enabled != s.bar.enabled) {
        (void)call(n.close_bar_window, "The bar window");
        if (s.bar.enabled) {
            return call(n.open_bar_window, "The bar window");
        }
        return {};
    }
    // Both flags are equal by now, so this means the bar is off in both records and its other
    // changes have no window to act on.
    if (!o.bar.enabled || !s.bar.enabled) {
        return {};
    }
    if (o.bar.height == s.bar.height && o.bar.position == s.bar.position &&
        o.bar.autohide == s.bar.autohide && o.bar.style == s.bar.style) {
        return {};
    }
    // A newer record may have been stored while this pass waited for the lock. If s asks for
    // height 32 and 40 is stored by now, 40 is reserved.
    Settings stored = n.stored ? n.stored() : s;
    // With no window to adjust, or no answer about one, opening it replaces the adjustments below.
    // An error from this open is not reported, unlike the one for a bar just switched on.
    if (!query(n.bar_window_exists, "The bar window")) {
        (void)call(n.open_bar_window, "The bar window");
        return {};
    }
    (void)call(n.reserve_bar_space, "The bar's screen edge", stored.bar.height);
    // The watcher keeps its own at-most-one flag and clears it when it ends, so switching
    // auto-hide on again after that starts a new one.
    if (stored.bar.autohide) {
        (void)call(n.spawn_bar_autohide_watcher, "The bar's auto-hide watcher");
    }
    (void)call(n.emit_to, "The event service", std::string_view("bar"),
               std::string_view("bar://visible"), std::string("true"));
    return {};
}

// Step 3: the Windows taskbar follows the bar's hideTaskbar while the bar is on.
void apply_taskbar(const Neighbours& n, const Settings& o, const Settings& s) {
    auto hide = [&] { (void)call(n.hide_windows_taskbar, "The taskbar"); };
    auto give_back = [&] { (void)call(n.give_taskbar_back, "The taskbar"); };
    if (s.bar.enabled) {
        // While the old bar was off its hideTaskbar had no effect, so only the new value counts:
        // off to on with hideTaskbar true in both records hides the taskbar, with false in both
        // leaves it alone. If the bar was on already, only a flip of the setting acts.
        bool trigger = o.bar.enabled ? o.bar.hideTaskbar != s.bar.hideTaskbar : s.bar.hideTaskbar;
        if (trigger) {
            if (s.bar.hideTaskbar) {
                hide();
            } else {
                give_back();
            }
        } else if (s.bar.hideTaskbar && o.bar.bottomEdge != s.bar.bottomEdge) {
            // The taskbar stays hidden in both records, but hiding is run again because bottomEdge
            // changed.
            hide();
        }
    } else if (o.bar.enabled && o.bar.hideTaskbar) {
        // Given back only if the old record had the bar on and hiding it; with the bar off in both
        // records a flip of hideTaskbar does nothing.
        give_back();
    }
}

}  // namespace

// The local static is built once, even with several threads calling, and lasts until the process
// exits, which the delayed cursor tasks need because they refer to it.
ApplyState& process_apply_state() {
    static ApplyState state;
    return state;
}

bool surface_style_eq(const SurfaceStyle& a, const SurfaceStyle& b) {
    return a.opacity == b.opacity && a.blur == b.blur && a.glow == b.glow && a.style == b.style &&
           a.tint == b.tint;
}

bool opt_surface_style_eq(const std::optional<SurfaceStyle>& a,
                          const std::optional<SurfaceStyle>& b) {
    // True only when both are absent; a style present on one side alone is a difference whatever
    // its values. Past this test both can be dereferenced.
    if (!a || !b) {
        return !a && !b;
    }
    return surface_style_eq(*a, *b);
}

// Order matters: the same widgets in another order count as changed.
bool widget_lists_eq(const std::vector<Widget>& a, const std::vector<Widget>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        const Widget& x = a[k];
        const Widget& y = b[k];
        if (x.enabled != y.enabled || x.x != y.x || x.y != y.y || x.w != y.w || x.h != y.h ||
            x.kind != y.kind || x.style != y.style || x.lines != y.lines) {
            return false;
        }
        // Once both or neither have a place, testing x.place below is enough to read y.place too.
        if (x.place.has_value() != y.place.has_value()) {
            return false;
        }
        if (x.place && !(x.place->fx == y.place->fx && x.place->fy == y.place->fy &&
                         x.place->monitor == y.place->monitor)) {
            return false;
        }
    }
    return true;
}

// Presets are matched by position, so a renamed or moved preset counts as a change even when the
// gains are the same.
bool eq_preset_lists_eq(const std::vector<EqPreset>& a, const std::vector<EqPreset>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].name != b[k].name || !floats_eq(a[k].gains, b[k].gains)) {
            return false;
        }
    }
    return true;
}

// o is the record before the change and s the new one. Nothing is rolled back on an early return:
// steps already done stay in force and later ones do not run.
ApplyOutcome apply_settings_steps(const Neighbours& n, const Settings& o, const Settings& s,
                                  ApplyState& state) {
    ApplyOutcome out;
    // 1. The start-up entry: a failure stops everything else.
    if (o.startWithWindows != s.startWithWindows) {
        // An operation left empty fails like any other, so changing this setting without one also
        // ends the pass here.
        auto r = call(n.set_start_with_windows, "The start-up entry", s.startWithWindows);
        if (!r) {
            out.status = r;
            out.start_entry_failed = true;
            return out;
        }
    }
    // 2. The bar.
    if (auto r = apply_bar(n, o, s, state); !r) {
        // start_entry_failed stays false, so the caller can tell this failure from one in step 1.
        out.status = r;
        return out;
    }
    // 3. The taskbar.
    apply_taskbar(n, o, s);
    // 4. The window manager's configuration.
    if (wm_config_differs(o, s)) {
        (void)call(n.post_wm_config, "The window manager", wm_config_of(s));
    }
    // 5. The start menu's Windows key, on only once the shell runs.
    if (o.start.winKey != s.start.winKey) {
        (void)call(n.set_start_win_key, "The keyboard hook", s.start.winKey && shell_started(n));
    }
    // 6, 7. Cursors drawn in the theme's colours follow it, delayed and coalesced.
    bool theme_colours = o.theme.accent != s.theme.accent ||
                         o.theme.background != s.theme.background ||
                         (o.cursorsStatic && !s.cursorsStatic);
    // Only switching cursorsStatic off counts, since the cursors then have to take up the theme's
    // colours.
    if (theme_colours && cursors_in_force(n.has_open_change)) {
        Settings stored = n.stored ? n.stored() : s;
        if (!stored.cursorsStatic) {
            schedule_cursor_reapply(n, state, 1500);
        }
    }
    // Comes after the theme's schedule on purpose of order: when both apply, this one has the
    // newer generation and its 500 ms replace the 1500 ms.
    if (cursor_differs(o.cursor, s.cursor) && cursors_in_force(n.has_open_change)) {
        schedule_cursor_reapply(n, state, 500);
    }
    // 8. The window effects.
    if (effects_differ(o, s)) {
        (void)call(n.emit_effects_changed, "The window effects");
    }
    // 9, 10. The dock.
    // The dock's watcher runs only while there is something to watch: auto-hide switched on
    // starts it again.
    if ((o.dock.enabled != s.dock.enabled || o.dock.autohide != s.dock.autohide) &&
        shell_started(n)) {
        (void)call(n.open_dock_window, "The dock window");
    }
    // Needs no started shell, unlike the opening above, because it only sends an event.
    if (o.dock.position != s.dock.position) {
        (void)call(n.emit_to, "The event service", std::string_view("dock"),
                   std::string_view("dock://relayout"), std::string("null"));
    }
    // 11. The widget windows.
    if (!widget_lists_eq(o.widgets, s.widgets) && shell_started(n)) {
        (void)call(n.sync_widget_windows, "The widget windows");
    }
    // 12. The equaliser file, only where the equaliser is installed.
    if (o.eq.enabled != s.eq.enabled || o.eq.preset != s.eq.preset ||
        !floats_eq(o.eq.gains, s.eq.gains) || !eq_preset_lists_eq(o.eq.custom, s.eq.custom)) {
        // A missing folder skips the write without an error. The custom presets only trigger the
        // step; what is written is the new gains and the enabled flag.
        auto dir = call(n.eq_apo_config_dir, "The equaliser");
        if (dir) {
            (void)call(n.write_eq_file, "The equaliser", *dir, s.eq.gains, s.eq.enabled);
        }
    }
    // 13. The live wallpaper.
    if (o.wallpaper.livePath != s.wallpaper.livePath) {
        // An empty path means no live wallpaper. Going from one path to another calls the open
        // operation without closing first.
        if (s.wallpaper.livePath.empty()) {
            (void)call(n.close_livewall, "The live wallpaper");
        } else if (auto r = call(n.open_livewall, "The live wallpaper"); !r) {
            out.status = r;
            return out;
        }
    }
    return out;
}

// For callers that need only the status; start_entry_failed is lost here.
base::Status apply_settings(const Neighbours& n, const Settings& o, const Settings& s,
                            ApplyState& state) {
    return apply_settings_steps(n, o, s, state).status;
}

base::Lease NeighboursSlot::give(NeighboursFor builder) {
    return given_.give(std::move(builder));
}

Neighbours NeighboursSlot::operator()(fw::App& app) const {
    // A local copy, so the builder stays callable here even if its lease ends during the call.
    const NeighboursFor builder = given_.get();
    return builder ? builder(app) : Neighbours{};
}

}  // namespace shell::settings
