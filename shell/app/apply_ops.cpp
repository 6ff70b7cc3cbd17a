// The operations the settings' apply routine reaches in the running shell.
#include "base/given.h"
#include "base/threads.h"
#include "framework/app.h"
#include "shell/app/app.h"
#include "shell/core/bar.h"
#include "shell/core/dock.h"
#include "shell/core/lifecycle.h"
#include "shell/core/wm_host.h"
#include "shell/optimiser/start_entry.h"
#include "shell/services/journal.h"
#include "shell/session/shell.h"
#include "shell/settings/apply.h"
#include "shell/surface/effects.h"
#include "shell/surface/windows.h"
#include "shell/wallpaper/wallpaper.h"

namespace shell::app {
namespace {

using core::CursorSchemeApply;
using core::EqFileOps;
using core::WidgetWindowsSync;

// Fills the table of calls through which applying changed settings acts on the running shell. It
// starts from the table surface::settings_events returns and adds lambdas that forward to the bar,
// the dock, the taskbar, the live wallpaper, the journal and the window manager. Three parts are
// handed in from elsewhere: each has a process-wide holder that a give function fills, and the
// giver keeps the lease. settings_neighbours reads the holders while it builds, so a give has to
// come before the table that is to use it.
base::Given<CursorSchemeApply>& given_cursor_scheme_apply() {
    // Allocated once and not deleted, so no static destructor takes the holder away at exit while
    // a lease or a thread can still reach it; the other two holders do the same.
    static base::Given<CursorSchemeApply>& given = *new base::Given<CursorSchemeApply>();
    return given;
}

base::Given<WidgetWindowsSync>& given_widget_windows_sync() {
    static base::Given<WidgetWindowsSync>& given = *new base::Given<WidgetWindowsSync>();
    return given;
}

base::Given<EqFileOps>& given_eq_file_ops() {
    static base::Given<EqFileOps>& given = *new base::Given<EqFileOps>();
    return given;
}

}  // namespace

base::Lease give_cursor_scheme_apply(CursorSchemeApply apply) {
    return given_cursor_scheme_apply().give(apply);
}

base::Lease give_widget_windows_sync(WidgetWindowsSync sync) {
    return given_widget_windows_sync().give(sync);
}

base::Lease give_eq_file_ops(EqFileOps ops) {
    return given_eq_file_ops().give(ops);
}

settings::Neighbours settings_neighbours(fw::App& app) {
    settings::Neighbours n = surface::settings_events(app);
    // The lambdas keep this bare pointer, so the application has to outlive every copy of the
    // table.
    fw::App* a = &app;
    n.hide_windows_taskbar = []() -> base::Status {
        core::hide_windows_taskbar();
        return {};
    };
    n.give_taskbar_back = []() -> base::Status {
        core::give_taskbar_back();
        return {};
    };
    n.shell_started = []() -> base::Result<bool> { return core::shell_started().load(); };
    n.close_bar_window = [a]() { return core::close_bar_window(*a); };
    n.emit_effects_changed = [a]() -> base::Status {
        surface::emit_effects_changed(*a);
        return {};
    };
    n.open_bar_window = [a]() { return core::open_bar_window(*a); };
    n.bar_window_exists = [a]() -> base::Result<bool> { return core::bar_window_exists(*a); };
    n.reserve_bar_space = [a](uint32_t height) -> base::Status {
        // Without a bar window there is nothing to reserve space for, and that counts as success.
        if (auto w = a->window("bar")) {
            core::reserve_bar_space(*w, height);
        }
        return {};
    };
    // At most one watcher, whoever starts it.
    n.spawn_bar_autohide_watcher = [a]() -> base::Status {
        // exchange sets the flag and returns its former value in one step, so of two callers at
        // once only one reads false and starts the watcher.
        if (!core::bar_watcher_running().exchange(true)) {
            core::spawn_bar_autohide_watcher(*a);
        }
        return {};
    };
    n.open_dock_window = [a]() { return core::open_dock_window(*a); };
    n.close_livewall = []() { return wallpaper::close_livewall(); };
    n.open_livewall = []() { return wallpaper::open_livewall(); };
    n.set_start_with_windows = [](bool on) { return optimiser::set_start_with_windows(on); };
    n.has_open_change = [](std::string_view kind) -> base::Result<bool> {
        return services::has_open_change(kind);
    };
    // A redraw is due on the timer service's thread; drawing 17 files there would hold up every
    // other timer, so it goes to the blocking pool, and like every redraw drops its outcome.
    if (CursorSchemeApply apply = given_cursor_scheme_apply().get()) {
        n.apply_cursor_scheme = [apply]() -> base::Status {
            base::spawn_blocking([apply] { (void)apply(); });
            return {};
        };
    }
    if (WidgetWindowsSync sync = given_widget_windows_sync().get()) {
        n.sync_widget_windows = [a, sync] { return sync(*a); };
    }
    // The two parts are tested apart, and an empty one leaves its entry as settings_events made
    // it, just as an absent give does above.
    const EqFileOps eq = given_eq_file_ops().get();
    if (auto config_dir = eq.config_dir) {
        n.eq_apo_config_dir = [config_dir]() -> base::Result<std::filesystem::path> {
            auto dir = config_dir();
            if (!dir) {
                return base::err("Equalizer APO isn't installed.");
            }
            return std::filesystem::path(*dir);
        };
    }
    if (auto write = eq.write) {
        n.write_eq_file = write;
    }
    // Copied field by field, so a setting added to WmConfig reaches the window manager only once
    // it has a line here. Success means the command was handed over, not that it has taken effect.
    n.post_wm_config = [](const settings::WmConfig& c) -> base::Status {
        wm::WmConfigCommand w;
        w.layout = c.layout;
        w.terminal = c.terminal;
        w.floatRules = c.floatRules;
        w.gapInner = c.gapInner;
        w.gapOuter = c.gapOuter;
        w.masterRatio = c.masterRatio;
        w.workspaces = c.workspaces;
        w.tiling = c.tiling;
        w.focusBorder = c.focusBorder;
        w.hotkey = c.hotkey;
        w.accent = core::wm_color_value(c.accent);
        w.border = core::wm_color_value(c.border);
        wm::post_wm_config(w);
        return {};
    };
    return n;
}

}  // namespace shell::app
