// The neighbours looks reach in the running shell: its windows and events, the settings' apply
// routine, and the wallpaper, widget and busy operations of the subsystems that have them.
#include "framework/app.h"
#include "framework/window.h"
#include "shell/app/app.h"
#include "shell/core/lifecycle.h"
#include "shell/devices/rgb.h"
#include "shell/looks/autolook.h"
#include "shell/looks/neighbours.h"
#include "shell/services/busy.h"
#include "shell/services/system_facts.h"
#include "shell/settings/apply.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "shell/surface/windows.h"
#include "shell/wallpaper/lockscreen.h"
#include "shell/wallpaper/setter.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/wallpaper_art/look_wallpaper.h"
#include "shell/widgets/widgets.h"

namespace shell::app {

// Builds the table of calls through which looks read and change the running shell. Its entries
// forward to the wallpaper, widget, lighting and window code, adapting types where the two sides
// differ. Those that need the application hold a bare pointer to it, so it has to outlive the
// table and its copies. Windows are looked up by label at each call, so the table stays good while
// windows come and go.
looks::Neighbours looks_neighbours(fw::App& app) {
    fw::App* a = &app;
    looks::Neighbours n;
    n.close_livewall = [] { return wallpaper::close_livewall(); };
    n.open_livewall = [] { return wallpaper::open_livewall(); };
    n.livewall_open = [] { return wallpaper::livewall_open(); };
    n.user_busy = [] { return services::user_busy(); };
    n.current_wallpaper = []() -> base::Result<looks::CurrentWallpaper> {
        const wallpaper::CurrentWallpaper c = wallpaper::current_wallpaper();
        // Looks carry the position unsigned and apply_wallpaper_on_thread casts it back: a
        // position of -1 travels as 4294967295 and is -1 again when set.
        return looks::CurrentWallpaper{c.path, static_cast<uint32_t>(c.position)};
    };
    n.apply_wallpaper_on_thread = [](const std::string& path, uint32_t position) {
        return wallpaper::apply_wallpaper_on_thread(path, static_cast<int32_t>(position));
    };
    n.restore_wallpaper_engine = [](const std::string& path) {
        return wallpaper::restore_wallpaper_engine(path);
    };
    n.attach_to_desktop_workerw = [a](std::string_view label) -> base::Status {
        auto w = a->window(std::string(label));
        if (!w) {
            return base::err("no window " + std::string(label));
        }
        return wallpaper::attach_to_desktop_workerw(surface::window_hwnd(*w));
    };
    // theme is passed on by non-const reference, so what the wallpaper code writes into it lands
    // in the caller's own theme.
    n.apply_look_wallpaper = [](const settings::Look& look, const settings::LookWallpaper& wall,
                                settings::Theme& theme) {
        return wallpaper::apply_look_wallpaper(look, wall, theme);
    };
    n.set_lockscreen_image = [](const std::string& path) {
        return wallpaper::set_lockscreen_image(path);
    };
    n.resolve_look_photo = [](const settings::Look& look, bool refresh) {
        return wallpaper::resolve_look_photo(look, refresh);
    };
    n.sync_widget_windows = [a] { return widgets::sync_widget_windows(*a); };
    n.apply_lighting_if_running = [a](const std::string& effect,
                                      const std::map<std::string, std::string>& params) {
        devices::apply_lighting_if_running(*a, effect, params);
        return base::Status{};
    };
    // The cover of the old wallpaper while the new one is set; the desktop's wallpaper layer
    // takes it and gives it the screen's size.
    n.build_fade_window = [a]() -> base::Status {
        const services::RectI r = services::primary_monitor_rect();
        const double sc = services::primary_monitor_scale();
        // The monitor's rectangle is divided by its scale to give the window options their units:
        // 3840 by 2160 at a scale of 1.5 asks for 2560 by 1440. The position below is divided the
        // same way.
        auto o = surface::surface_window_options("fade", "Vyreshell Fade", (r.right - r.left) / sc,
                                                 (r.bottom - r.top) / sc);
        o.position = fw::Point{r.left / sc, r.top / sc};
        o.always_on_top = false;
        o.visible = true;
        auto built = surface::build_view_window(*a, o);
        if (!built) {
            return base::err(built.error());
        }
        return {};
    };
    // A missing window is a plain false here, while destroy_window and attach_to_desktop_workerw
    // answer it with an error.
    n.window_exists = [a](std::string_view label) -> base::Result<bool> {
        return a->window(std::string(label)) != nullptr;
    };
    n.destroy_window = [a](std::string_view label) -> base::Status {
        auto w = a->window(std::string(label));
        if (!w) {
            return base::err("no window " + std::string(label));
        }
        w->destroy();
        return {};
    };
    n.emit_to = [a](std::string_view label, std::string_view name,
                    const std::string& payload) -> base::Status {
        // payload has to be JSON text already; it is handed on as it stands, not encoded again.
        a->emit_to_json_text(std::string(label), std::string(name), payload);
        return {};
    };
    n.apply_settings = [a](const settings::Settings& old_s,
                           const settings::Settings& new_s) -> base::Status {
        // The settings table is built anew for each call, so a cursor, widget or equaliser part
        // given after this looks table was made is still found; one kept from the start would miss
        // it.
        return settings::apply_settings(settings_neighbours(*a), old_s, new_s);
    };
    n.emit_settings_changed = [a]() -> base::Status {
        return settings::emit_settings_changed(settings_neighbours(*a), settings::settings_store());
    };
    n.clock_now = &looks::system_clock_now;
    return n;
}

}  // namespace shell::app
