// Every subsystem's command owners, registered in one place, and the one wiring object that hands
// each subsystem the neighbours it reaches through a callback instead of a link to the one above.
#include <optional>
#include <string>
#include <utility>

#include "shell/account/account.h"
#include "shell/app/app.h"
#include "shell/app/wiring.h"
#include "shell/apps/apps.h"
#include "shell/backup/backup.h"
#include "shell/commands/commands.h"
#include "shell/core/dock.h"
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

// The holds of the running shell under the names the check gives them.
core::DockHoldsOf<base::Needed> dock_holds() {
    // The holds are moved out of this local copy one by one, each paired with the name that
    // check_wiring reports when that hold is empty. A new hold needs its own line here, with the
    // field's path as its name.
    core::DockHolds h = core::shell_dock_holds();
    return {{"dock_holds.start_shows_dock", std::move(h.start_shows_dock)},
            {"dock_holds.tour_shows_dock", std::move(h.tour_shows_dock)},
            {"dock_holds.peek_showing", std::move(h.peek_showing)}};
}

}  // namespace

// Gives the settings and the commands the same log writer through hooks, so neither has to call
// the platform layer itself. The two leases live on the heap and are never deleted: static
// destruction at exit does not run their destructors, so code that still logs that late does not
// lose its hook to them.
void connect_logs() {
    // For the rest of the process.
    static base::Lease& settings_log = *new base::Lease();
    static base::Lease& commands_log = *new base::Lease();
    // The statics are built once, so a repeated call makes no further leases and assigns over
    // these two.
    settings_log = settings::give_log_hook(&platform::write_log);
    commands_log = commands::give_log_hook(&platform::write_log);
}

// Fills every field with a pair: the name check_wiring puts in its message, and the callable
// itself. Apart from dock_holds(), which fetches the holds now, nothing is called here; the
// callables run when their subsystem needs them. The names repeat the field path by hand, so a
// renamed or moved field needs its string changed too. Designated initialisers must stay in the
// order in which the members are declared.
Wiring shell_wiring() {
    return {
        .core =
            {
                .start_table = {"core.start_table", &start_ops_once_watched},
                .settings_neighbours = {"core.settings_neighbours", &settings_neighbours},
                // The shell's own windows (the launcher, the settings) come to the front the way
                // the window manager brings any window there.
                .force_foreground = {"core.force_foreground",
                                     [](int64_t hwnd) -> base::Status {
                                         // The hook has to answer with a status, and the empty one
                                         // returned next counts as success. A caller therefore
                                         // cannot tell from it whether the window really came to
                                         // the front.
                                         wm::force_foreground(hwnd);
                                         return {};
                                     }},
                .cursor_scheme_apply = {"core.cursor_scheme_apply", &looks::apply_cursor_scheme},
                .widget_windows_sync = {"core.widget_windows_sync", &widgets::sync_widget_windows},
                .eq_file_ops = {{"core.eq_file_ops.config_dir", &devices::eq_apo_config_dir},
                                {"core.eq_file_ops.write", &devices::write_eq_file}},
                .radio_states =
                    {"core.radio_states",
                     []() -> base::Result<std::pair<std::optional<bool>, std::optional<bool>>> {
                         // One reading supplies both states. The two halves of the pair have the
                         // same type, so only their order tells them apart: Wi-Fi first, Bluetooth
                         // second. Swapping them would still compile.
                         const auto s = devices::radio_states();
                         return std::make_pair(s.wifi, s.bluetooth);
                     }},
                .airplane_mode_on = {"core.airplane_mode_on",
                                     []() -> base::Result<bool> {
                                         return devices::airplane_mode_on();
                                     }},
                .signal_rgb_installed = {"core.signal_rgb_installed",
                                         []() -> base::Result<bool> {
                                             return devices::signalrgb_installed();
                                         }},
            },
        .wm =
            {
                .primary_monitor_scale = {"wm.primary_monitor_scale",
                                          &services::primary_monitor_scale},
                .primary_monitor_rect = {"wm.primary_monitor_rect",
                                         +[] {
                                             // Copied field by field because the two rectangle
                                             // types are unrelated. Both hold edges, not a width
                                             // and a height: a monitor at 1920, 0 that is 1280 by
                                             // 1024 passes as 1920, 0, 3200, 1024. The plus before
                                             // the lambda turns it into a plain function pointer,
                                             // which works only while it captures nothing.
                                             const services::RectI r =
                                                 services::primary_monitor_rect();
                                             return win::Rect{r.left, r.top, r.right, r.bottom};
                                         }},
            },
        .apps =
            {.shell_windows = {{"apps.shell_windows.hide_launcher", &core::hide_launcher_window},
                               {"apps.shell_windows.close_start_menu", &core::close_start_menu}}},
        .account =
            {
                .quit = {"account.quit", &core::quit_shell},
            },
        .looks = {.neighbours = {"looks.neighbours", &looks_neighbours}},
        .optimiser =
            {
                .undo =
                    {
                        .close_livewall = {"optimiser.undo.close_livewall",
                                           [] { return wallpaper::close_livewall(); }},
                        .apply_wallpaper_on_thread =
                            {"optimiser.undo.apply_wallpaper_on_thread",
                             [](const std::string& path, int32_t position) {
                                 return wallpaper::apply_wallpaper_on_thread(path, position);
                             }},
                        .restore_wallpaper_engine = {"optimiser.undo.restore_wallpaper_engine",
                                                     [](const std::string& previous) {
                                                         return wallpaper::restore_wallpaper_engine(
                                                             previous);
                                                     }},
                        .undo_display_mode = {"optimiser.undo.undo_display_mode",
                                              [](const base::Json& entry) {
                                                  return devices::undo_display_mode(entry);
                                              }},
                        .eq_apo_config_dir = {"optimiser.undo.eq_apo_config_dir",
                                              [] { return devices::eq_apo_config_dir(); }},
                    },
                .window_host =
                    {
                        .fit = {"optimiser.window_host.fit",
                                [](const optimiser::WindowSize& s) {
                                    // Translates between the optimiser's size type and the one the
                                    // services use, so neither has to know the other. The minimums
                                    // go through the fit as well, and the fitted ones are
                                    // returned, so a caller should go on with the result and not
                                    // with the minimums it passed in.
                                    const services::FitSize f = services::fit_window_size(
                                        s.width, s.height, s.min_width, s.min_height);
                                    return optimiser::WindowSize{f.width, f.height, f.min_width,
                                                                 f.min_height};
                                }},
                        .build = {"optimiser.window_host.build", &surface::build_view_window},
                        .apply_look = {"optimiser.window_host.apply_look",
                                       &surface::apply_window_look},
                    },
            },
        .widget_looks =
            {
                .list_looks = {"widget_looks.list_looks", looks::list_looks},
                .find_look = {"widget_looks.find_look", looks::find_look},
                .find_look_by_name = {"widget_looks.find_look_by_name", looks::find_look_by_name},
            },
        .game_mode_source = {"game_mode_source", &surface::game_mode_active},
        .dock_holds = dock_holds(),
        .livewall_host = {"livewall_host", &livewall_host},
        .settings_neighbours = {"settings_neighbours", &settings_neighbours},
    };
}

// Looks only at whether each entry is filled and calls none of them. With account.quit left out,
// for example, the error reads "The shell's wiring leaves account.quit empty."
base::Status check_wiring(const Wiring& wiring) {
    // Serves as both the flag and the name: no value means no empty entry has been met so far.
    std::optional<std::string> empty;
    base::for_each_needed(wiring, [&empty](const auto& entry) {
        // The visitor returns nothing and so cannot stop the walk. The first test keeps the first
        // empty name from being overwritten by later ones, so one gap is reported at a time.
        if (!empty && entry.empty())
            empty = entry.name();
    });
    if (empty)
        return base::err("The shell's wiring leaves " + *empty + " empty.");
    return {};
}

// Runs the steps in order and returns the first error at once, without withdrawing what earlier
// steps registered. Only the check comes before any registration, so a wiring with a gap changes
// nothing.
base::Status register_wiring(const Wiring& w) {
    // The get() calls below take their callables without testing them, so this check has to stay
    // first.
    if (auto r = check_wiring(w); !r)
        return r;
    // Stands before the three hooks below, because what they return is kept with the registered
    // owners.
    if (auto r = commands::register_own_owners(); !r)
        return r;
    // What the settings' neighbours reach above the core, kept with the registered owners.
    commands::keep_with_owners(give_cursor_scheme_apply(w.core.cursor_scheme_apply.get()));
    commands::keep_with_owners(give_widget_windows_sync(w.core.widget_windows_sync.get()));
    // The two file operations are separate entries so that the check can name the one that is
    // empty. The hook wants the plain struct, so unwrap_needed takes the names off again.
    commands::keep_with_owners(
        give_eq_file_ops(base::unwrap_needed<core::EqFileOps>(w.core.eq_file_ops)));
    // The core gets its whole part of the wiring, including the three entries already given as
    // hooks above, so both routes lead to the same callables.
    if (auto r = core::register_core(w.core); !r)
        return r;
    if (auto r = account::register_account(w.account); !r)
        return r;
    if (auto r = wm::register_wm(w.wm); !r)
        return r;
    // This is the top-level settings_neighbours entry, not the one inside w.core. shell_wiring
    // fills both with the same function, but another wiring may set them apart. The backup step
    // below uses this one too.
    if (auto r = wallpaper::register_wallpaper(w.settings_neighbours.get()); !r)
        return r;
    if (auto r = widgets::register_widgets(); !r)
        return r;
    if (auto r = looks::register_looks(w.looks); !r)
        return r;
    if (auto r = optimiser::register_optimiser(w.optimiser); !r)
        return r;
    if (auto r = backup::register_owners(w.settings_neighbours.get()); !r)
        return r;
    if (auto r = devices::register_devices(); !r)
        return r;
    // The last step's status answers for the whole: success here means that each step above
    // succeeded as well.
    return apps::register_apps(w.apps);
}

// The wiring is a temporary that ends with this statement, so a subsystem must copy what it wants
// to call later and not keep a reference into it.
base::Status register_owners() {
    return register_wiring(shell_wiring());
}

}  // namespace shell::app
