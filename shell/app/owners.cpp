// Every subsystem's command owners, registered in one place, and the neighbours each subsystem
// reaches through a callback instead of a link to the one above it.
#include <array>

#include "shell/account/account.h"
#include "shell/account/updater.h"
#include "shell/account/vyrebrowser.h"
#include "shell/app/app.h"
#include "shell/apps/apps.h"
#include "shell/backup/backup.h"
#include "shell/commands/commands.h"
#include "shell/core/lifecycle.h"
#include "shell/core/owners.h"
#include "shell/core/start.h"
#include "shell/core/window_look.h"
#include "shell/core/windows.h"
#include "shell/devices/brightness.h"
#include "shell/devices/display.h"
#include "shell/devices/eq_apo.h"
#include "shell/devices/owners.h"
#include "shell/devices/radios.h"
#include "shell/looks/cursors.h"
#include "shell/looks/looks.h"
#include "shell/looks/neighbours.h"
#include "shell/looks/palette.h"
#include "shell/looks/schemes.h"
#include "shell/optimiser/defender.h"
#include "shell/optimiser/optimise_commands.h"
#include "shell/optimiser/optimiser.h"
#include "shell/optimiser/power.h"
#include "shell/optimiser/scan.h"
#include "shell/optimiser/store_apps.h"
#include "shell/optimiser/undo.h"
#include "shell/platform/platform.h"
#include "shell/services/system_facts.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/lockscreen.h"
#include "shell/wallpaper/setter.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/wallpaper_art/backdrops.h"
#include "shell/wallpaper_art/generate.h"
#include "shell/wallpaper_web/live_library.h"
#include "shell/wallpaper_web/live_search.h"
#include "shell/wallpaper_web/photo_apply.h"
#include "shell/wallpaper_web/photo_search.h"
#include "shell/wallpaper_web/thumbs.h"
#include "shell/wallpaper_web/we_projects.h"
#include "shell/widgets/data_owners.h"
#include "shell/widgets/drag.h"
#include "shell/widgets/widget_windows.h"
#include "shell/wm/wm.h"

namespace shell::app {

void connect_logs() {
    settings::set_log_hook(&platform::write_log);
    commands::set_log_hook(&platform::write_log);
}

base::Status register_owners() {
    if (auto r = commands::register_own_owners(); !r)
        return r;
    core::set_start_table(&start_ops_once_watched);
    if (auto r = core::register_owners(); !r)
        return r;
    if (auto r = account::register_account_owners(); !r)
        return r;
    if (auto r = account::register_update_owners(core::quit_shell); !r)
        return r;
    if (auto r = account::register_vyrebrowser_owners(); !r)
        return r;
    account::set_installed_apps_changed([] {
        (void)apps::start_apps(true);
        (void)apps::build_launcher_apps(true);
    });
    wm::set_primary_monitor_source(
        &services::primary_monitor_scale, +[] {
            const services::RectI r = services::primary_monitor_rect();
            return win::Rect{r.left, r.top, r.right, r.bottom};
        });
    if (auto r = wm::register_owners(); !r)
        return r;
    {
        // The shell's own windows (the launcher, the settings) come to the front the way the
        // window manager brings any window there.
        core::WindowNeighbours n = core::default_window_neighbours();
        n.force_foreground = [](int64_t hwnd) -> base::Status {
            wm::force_foreground(hwnd);
            return {};
        };
        core::set_window_neighbours(std::move(n));
    }
    if (auto r = looks::register_palette_owners(); !r)
        return r;
    if (auto r = wallpaper::register_backdrop_owners(); !r)
        return r;
    if (auto r = wallpaper::register_photo_search_owners(); !r)
        return r;
    if (auto r = wallpaper::register_photo_apply_owners(); !r)
        return r;
    if (auto r = wallpaper::register_thumb_owners(); !r)
        return r;
    if (auto r = wallpaper::register_live_search_owners(); !r)
        return r;
    if (auto r = wallpaper::register_live_library_owners(); !r)
        return r;
    if (auto r = wallpaper::register_setter_owners(); !r)
        return r;
    if (auto r = wallpaper::register_lockscreen_owners(); !r)
        return r;
    if (auto r = wallpaper::register_we_project_owners(); !r)
        return r;
    core::set_cursor_scheme_apply(&looks::apply_cursor_scheme);
    core::set_widget_windows_sync(&widgets::sync_widget_windows);
    core::set_eq_file_ops({&devices::eq_apo_config_dir, &devices::write_eq_file});
    if (auto r = widgets::register_widget_window_owners(); !r)
        return r;
    if (auto r = looks::register_scheme_owners(); !r)
        return r;
    apps::set_shell_windows({&core::hide_launcher_window, &core::close_start_menu});
    looks::set_neighbours_builder(&looks_neighbours);
    if (auto r = looks::register_owners(); !r)
        return r;
    if (auto r = looks::register_apply_owners(); !r)
        return r;
    if (auto r = wallpaper::register_livewall_owners(); !r)
        return r;
    if (auto r = widgets::register_widget_data_owners(); !r)
        return r;
    if (auto r = widgets::register_drag_owners(); !r)
        return r;
    optimiser::set_undo_neighbours({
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
    });
    if (auto r = optimiser::register_journal_owners(); !r)
        return r;
    optimiser::set_window_host(
        {[](const optimiser::WindowSize& s) {
             const services::FitSize f =
                 services::fit_window_size(s.width, s.height, s.min_width, s.min_height);
             return optimiser::WindowSize{f.width, f.height, f.min_width, f.min_height};
         },
         &core::build_view_window, &core::apply_window_look});
    if (auto r = optimiser::register_window_owners(); !r)
        return r;
    if (auto r = backup::register_owners(); !r)
        return r;
    if (auto r = optimiser::register_power_owners(); !r)
        return r;
    if (auto r = optimiser::register_defender_owners(); !r)
        return r;
    if (auto r = optimiser::register_store_app_owners(); !r)
        return r;
    if (auto r = optimiser::register_optimise_owners(); !r)
        return r;
    if (auto r = optimiser::register_scan_owners(); !r)
        return r;
    if (auto r = devices::register_display_owners(); !r)
        return r;
    if (auto r = devices::register_brightness_owners(); !r)
        return r;
    if (auto r = devices::register_radio_owners(); !r)
        return r;
    if (auto r = devices::register_owners(); !r)
        return r;
    return apps::register_owners();
}

}  // namespace shell::app
