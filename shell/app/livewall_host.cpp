// What the live wallpaper takes of the running shell: its window and the session record.
#include <chrono>

#include "framework/app.h"
#include "framework/window.h"
#include "shell/app/app.h"
#include "shell/session/shell.h"
#include "shell/surface/windows.h"
#include "shell/wallpaper/wallpaper.h"

namespace shell::app {

wallpaper::LivewallHost livewall_host(fw::App& app) {
    fw::App* a = &app;
    wallpaper::LivewallHost h;
    h.build_window = [a]() -> base::Result<win::Hwnd> {
        // No size or place yet: the desktop's wallpaper layer gives it the screen and shows it.
        auto o = surface::surface_window_options("livewall", "Vyreshell Live Wallpaper", 800, 600);
        o.transparent = false;
        o.always_on_top = false;
        o.visible = false;
        auto built = surface::build_view_window(*a, o);
        if (!built) {
            return base::err(built.error());
        }
        return surface::window_hwnd(*built.value());
    };
    h.destroy_window = [a] {
        std::shared_ptr<fw::Window> w = a->window("livewall");
        if (!w) {
            return;
        }
        // The next window of this label can only be built once this one is gone; a second is as
        // long as closing may take.
        w->destroy_and_wait(std::chrono::seconds(1));
    };
    h.set_session_live = [](bool shown) {
        core::update_session([shown](core::Session& rec) { rec.live_wallpaper = shown; });
    };
    return h;
}

}  // namespace shell::app
