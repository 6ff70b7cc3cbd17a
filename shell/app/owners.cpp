// Every subsystem's command owners, registered in one place, and the one wiring object that hands
// each subsystem the neighbours it reaches through a callback instead of a link to the one above.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/account/account.h"
#include "shell/app/app.h"
#include "shell/app/wiring.h"
#include "shell/apps/apps.h"
#include "shell/backup/backup.h"
#include "shell/commands/commands.h"
#include "shell/core/foreground.h"
#include "shell/core/lifecycle.h"
#include "shell/core/owners.h"
#include "shell/core/windows.h"
#include "shell/devices/display.h"
#include "shell/devices/eq_apo.h"
#include "shell/devices/owners.h"
#include "shell/devices/radios.h"
#include "shell/devices/rgb.h"
#include "shell/looks/apply.h"
#include "shell/looks/cursors.h"
#include "shell/looks/list.h"
#include "shell/looks/looks.h"
#include "shell/optimiser/optimiser.h"
#include "shell/platform/platform.h"
#include "shell/services/system_facts.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/window_look.h"
#include "shell/surface/windows.h"
#include "shell/wallpaper/setter.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/wallpaper_art/owners.h"
#include "shell/widgets/widgets.h"
#include "shell/wm/wm.h"

namespace shell::app {
namespace {

struct Slot {
    std::string_view name;
    bool set;
};

// Every entry of the wiring by the name its error gives.
std::vector<Slot> slots(const Wiring& w) {
    const core::Wiring& c = w.core;
    const optimiser::UndoNeighbours& u = w.optimiser.undo;
    const optimiser::WindowHost& h = w.optimiser.window_host;
    return {
        {"core.start_table", c.start_table != nullptr},
        {"core.settings_neighbours", static_cast<bool>(c.settings_neighbours)},
        {"core.force_foreground", static_cast<bool>(c.force_foreground)},
        {"core.cursor_scheme_apply", c.cursor_scheme_apply != nullptr},
        {"core.widget_windows_sync", c.widget_windows_sync != nullptr},
        {"core.eq_file_ops.config_dir", c.eq_file_ops.config_dir != nullptr},
        {"core.eq_file_ops.write", c.eq_file_ops.write != nullptr},
        {"core.radio_states", static_cast<bool>(c.radio_states)},
        {"core.airplane_mode_on", static_cast<bool>(c.airplane_mode_on)},
        {"core.signal_rgb_installed", static_cast<bool>(c.signal_rgb_installed)},
        {"wm.primary_monitor_scale", w.wm.primary_monitor_scale != nullptr},
        {"wm.primary_monitor_rect", w.wm.primary_monitor_rect != nullptr},
        {"wm.window_event_listener", w.wm.window_event_listener != nullptr},
        {"apps.shell_windows.hide_launcher", w.apps.shell_windows.hide_launcher != nullptr},
        {"apps.shell_windows.close_start_menu", w.apps.shell_windows.close_start_menu != nullptr},
        {"account.quit", w.account.quit != nullptr},
        {"account.installed_apps_changed", static_cast<bool>(w.account.installed_apps_changed)},
        {"looks.neighbours", static_cast<bool>(w.looks.neighbours)},
        {"optimiser.undo.close_livewall", static_cast<bool>(u.close_livewall)},
        {"optimiser.undo.apply_wallpaper_on_thread",
         static_cast<bool>(u.apply_wallpaper_on_thread)},
        {"optimiser.undo.restore_wallpaper_engine", static_cast<bool>(u.restore_wallpaper_engine)},
        {"optimiser.undo.undo_display_mode", static_cast<bool>(u.undo_display_mode)},
        {"optimiser.undo.eq_apo_config_dir", static_cast<bool>(u.eq_apo_config_dir)},
        {"optimiser.window_host.fit", static_cast<bool>(h.fit)},
        {"optimiser.window_host.build", static_cast<bool>(h.build)},
        {"optimiser.window_host.apply_look", static_cast<bool>(h.apply_look)},
        {"widget_looks.list_looks", static_cast<bool>(w.widget_looks.list_looks)},
        {"widget_looks.find_look", static_cast<bool>(w.widget_looks.find_look)},
        {"widget_looks.find_look_by_name", static_cast<bool>(w.widget_looks.find_look_by_name)},
        {"game_mode_source", static_cast<bool>(w.game_mode_source)},
        {"dock_holds.start_shows_dock", static_cast<bool>(w.dock_holds.start_shows_dock)},
        {"dock_holds.tour_shows_dock", static_cast<bool>(w.dock_holds.tour_shows_dock)},
        {"dock_holds.peek_showing", static_cast<bool>(w.dock_holds.peek_showing)},
        {"livewall_host", static_cast<bool>(w.livewall_host)},
        {"settings_neighbours", static_cast<bool>(w.settings_neighbours)},
    };
}

}  // namespace

void connect_logs() {
    settings::set_log_hook(&platform::write_log);
    commands::set_log_hook(&platform::write_log);
}

Wiring shell_wiring() {
    Wiring w;
    w.core.start_table = &start_ops_once_watched;
    w.core.settings_neighbours = &settings_neighbours;
    // The shell's own windows (the launcher, the settings) come to the front the way the window
    // manager brings any window there.
    w.core.force_foreground = [](int64_t hwnd) -> base::Status {
        wm::force_foreground(hwnd);
        return {};
    };
    w.core.cursor_scheme_apply = &looks::apply_cursor_scheme;
    w.core.widget_windows_sync = &widgets::sync_widget_windows;
    w.core.eq_file_ops = {&devices::eq_apo_config_dir, &devices::write_eq_file};
    w.core.radio_states =
        []() -> base::Result<std::pair<std::optional<bool>, std::optional<bool>>> {
        const auto s = devices::radio_states();
        return std::make_pair(s.wifi, s.bluetooth);
    };
    w.core.airplane_mode_on = []() -> base::Result<bool> { return devices::airplane_mode_on(); };
    w.core.signal_rgb_installed = []() -> base::Result<bool> {
        return devices::signalrgb_installed();
    };
    w.wm.primary_monitor_scale = &services::primary_monitor_scale;
    w.wm.primary_monitor_rect = +[] {
        const services::RectI r = services::primary_monitor_rect();
        return win::Rect{r.left, r.top, r.right, r.bottom};
    };
    w.wm.window_event_listener = &core::foreground_changed;
    w.apps.shell_windows = {&core::hide_launcher_window, &core::close_start_menu};
    w.account.quit = &core::quit_shell;
    w.account.installed_apps_changed = [] {
        (void)apps::start_apps(true);
        (void)apps::build_launcher_apps(true);
    };
    w.looks.neighbours = &looks_neighbours;
    w.optimiser.undo = {
        .close_livewall = [] { return wallpaper::close_livewall(); },
        .apply_wallpaper_on_thread =
            [](const std::string& path, int32_t position) {
                return wallpaper::apply_wallpaper_on_thread(path, position);
            },
        .restore_wallpaper_engine =
            [](const std::string& previous) {
                return wallpaper::restore_wallpaper_engine(previous);
            },
        .undo_display_mode =
            [](const base::Json& entry) { return devices::undo_display_mode(entry); },
        .eq_apo_config_dir = [] { return devices::eq_apo_config_dir(); },
    };
    w.optimiser.window_host = {
        [](const optimiser::WindowSize& s) {
            const services::FitSize f =
                services::fit_window_size(s.width, s.height, s.min_width, s.min_height);
            return optimiser::WindowSize{f.width, f.height, f.min_width, f.min_height};
        },
        &surface::build_view_window, &surface::apply_window_look};
    w.widget_looks = {looks::list_looks, looks::find_look, looks::find_look_by_name};
    w.game_mode_source = &surface::game_mode_active;
    w.dock_holds = core::shell_dock_holds();
    w.livewall_host = &livewall_host;
    w.settings_neighbours = &settings_neighbours;
    return w;
}

base::Status check_wiring(const Wiring& wiring) {
    for (const Slot& s : slots(wiring)) {
        if (!s.set) {
            return base::err("The shell's wiring leaves " + std::string(s.name) + " empty.");
        }
    }
    return {};
}

base::Status register_wiring(const Wiring& w) {
    if (auto r = check_wiring(w); !r)
        return r;
    if (auto r = commands::register_own_owners(); !r)
        return r;
    set_cursor_scheme_apply(w.core.cursor_scheme_apply);
    set_widget_windows_sync(w.core.widget_windows_sync);
    set_eq_file_ops(w.core.eq_file_ops);
    if (auto r = core::register_core(w.core); !r)
        return r;
    if (auto r = account::register_account(w.account); !r)
        return r;
    if (auto r = wm::register_wm(w.wm); !r)
        return r;
    if (auto r = wallpaper::register_wallpaper(w.settings_neighbours); !r)
        return r;
    if (auto r = widgets::register_widgets(); !r)
        return r;
    if (auto r = looks::register_looks(w.looks); !r)
        return r;
    if (auto r = optimiser::register_optimiser(w.optimiser); !r)
        return r;
    if (auto r = backup::register_owners(w.settings_neighbours); !r)
        return r;
    if (auto r = devices::register_devices(); !r)
        return r;
    return apps::register_apps(w.apps);
}

base::Status register_owners() {
    return register_wiring(shell_wiring());
}

}  // namespace shell::app
