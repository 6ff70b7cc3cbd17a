// The start table filled from the running shell: each row reaches the subsystem that does its
// step, so the core's start names none of them.
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/window.h"
#include "shell/account/account.h"
#include "shell/account/updater.h"
#include "shell/account/vyrebrowser.h"
#include "shell/app/app.h"
#include "shell/core/bar.h"
#include "shell/core/dock.h"
#include "shell/core/foreground.h"
#include "shell/core/lifecycle.h"
#include "shell/core/start.h"
#include "shell/core/tour.h"
#include "shell/core/windows.h"
#include "shell/core/wm_host.h"
#include "shell/devices/devices.h"
#include "shell/looks/looks.h"
#include "shell/platform/platform.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/views.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/widgets/stats.h"
#include "shell/widgets/widgets.h"
#include "shell/wm/wm.h"

namespace shell::app {

// Filling the table runs none of the steps. Rows that need the app capture a plain pointer to it,
// so the app must outlive the table, its copies and any thread still running one of its rows.
core::StartOps start_ops(fw::App& app) {
    fw::App* a = &app;
    core::StartOps o;
    o.load_settings = settings::load_settings;
    o.update_settings = settings::update_settings_file;
    o.first_run = settings::first_run_flag;
    o.account_session_ok = account::account_session_ok;
    o.pin_unlock_pending = account::pin_unlock_pending;
    o.terms_accepted = account::terms_accepted;
    o.window_shown = [a](std::string_view label) {
        auto w = a->window(std::string(label));
        // A label with no window answers false, the same as a hidden window.
        if (!w)
            return false;
        const auto st = w->state();
        // Both flags come from one snapshot of the state. A window that was built but is still
        // hidden does not count as shown, nor does a destroyed one whose visible flag is still
        // set.
        return !st.destroyed && st.visible;
    };
    // Only ok() is passed on, so an error is dropped and reads as a view that is not built.
    o.view_built = [a](std::string_view label) { return surface::view_built(*a, label).ok(); };
    o.close_login_window = [a] { core::close_login_window(*a); };
    o.open_bar_window = [a] { return core::open_bar_window(*a); };
    o.open_dock_window = [a] { return core::open_dock_window(*a); };
    o.open_presets_window = [a] { return core::open_presets_window(*a); };
    o.open_whats_new_window = [a](bool force) { return core::open_whats_new_window(*a, force); };
    o.open_looks_window = [a] { return core::open_looks_window(*a); };
    // Success here says only that the call returned, because the row has no result to pass on.
    o.open_tour_window = [a]() -> base::Status {
        core::open_tour_window(*a);
        return {};
    };
    o.hide_windows_taskbar = core::hide_windows_taskbar;
    o.give_taskbar_back = core::give_taskbar_back;
    o.touch_screen_present = []() -> base::Result<bool> { return core::touch_screen_present(); };
    o.game_mode_active = []() -> base::Result<bool> { return surface::game_mode_active(); };
    o.load_profile = account::load_profile;
    o.save_profile = account::save_profile;
    o.livewall_open = wallpaper::livewall_open;
    o.open_livewall = wallpaper::open_livewall;
    o.sync_widget_windows = [a] { return widgets::sync_widget_windows(*a); };
    // Only stores the switch; it takes effect when the window manager next reads it.
    o.set_start_win_key = [](bool on) { wm::win_key_opens_start().store(on); };
    // The argument from after_sample_round is made when the row runs, not when the table is
    // filled. The same goes for wm_host in the next row.
    o.stats_thread = [a] { return widgets::stats_thread(*a, core::after_sample_round(*a)); };
    o.run_window_manager = [a] { return wm::run_window_manager(core::wm_host(*a)); };
    o.wallpaper_rotation_thread = wallpaper::wallpaper_rotation_thread;
    o.game_display_watcher = [a] { return devices::game_display_watcher(*a); };
    o.media_session_watcher = [a] { return devices::media_session_watcher(*a); };
    o.auto_look_thread = [a] { return looks::auto_look_thread(*a); };
    o.update_watch_thread = [a] { return account::update_watch_thread(*a); };
    o.vyrebrowser_update_thread = [a] { return account::vyrebrowser_update_thread(*a); };
    // This row and the next run the watcher on the calling thread and report success only once it
    // returns.
    o.covered_widgets_watcher = [a]() -> base::Status {
        core::covered_widgets_watcher(*a);
        return {};
    };
    o.foreground_watcher = [a]() -> base::Status {
        core::foreground_watcher(*a);
        return {};
    };
    // The status tells whether the thread started, not how its work ended. The thread is detached,
    // so nobody can join it, and fn must own or outlive everything it uses.
    o.spawn_thread = [](const std::string& name, std::function<void()> fn) -> base::Status {
        try {
            base::start_thread(std::move(fn), name).detach();
        } catch (const std::system_error& e) {
            // Starting a thread throws when the system has none to give. Turned into an error
            // here, it leaves the decision to the caller; exceptions of other types pass through.
            return base::err(e.what());
        }
        return {};
    };
    o.fatal = [](const std::string& message) { core::fatal(message); };
    // The jobs may build windows, which waits for the main thread: they run on the blocking
    // pool, so the timer service never waits.
    o.run_after = [](int64_t ms, std::function<void()> fn) {
        // The delay is the earliest moment, since the job may still wait for a free pool thread.
        // The lambda is not mutable, so its fn is const and the pool gets a copy.
        base::run_after(ms, [fn = std::move(fn)] { base::spawn_blocking(fn); });
    };
    o.log = [](std::string_view kind, std::string_view text) { platform::write_log(kind, text); };
    // Points at the shared flag itself, so the start and everyone who asks shell_started() see the
    // same value. A copied bool would go stale.
    o.started = &core::shell_started();
    return o;
}

}  // namespace shell::app
