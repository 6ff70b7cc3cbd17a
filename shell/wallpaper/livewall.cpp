/*
 * Opens and closes the live wallpaper's window through callbacks given by a host. Opening closes
 * the previous window first, checks the video file, stops Wallpaper Engine, then builds the window
 * and attaches it to the desktop. An atomic flag tells whether the wallpaper is open and is set
 * only after the window is attached.
 */
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/unbuilt.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/engine.h"
#include "shell/wallpaper/setter.h"
#include "shell/wallpaper/wallpaper.h"

namespace shell::wallpaper {
namespace {

base::Given<LivewallHost>& given_host() {
    // Allocated once and never freed, so it can still be used while other static objects are
    // destroyed at exit.
    static base::Given<LivewallHost>& given = *new base::Given<LivewallHost>();
    return given;
}

LivewallHost host() {
    return given_host().get();
}

std::atomic<bool> g_livewall_open{false};

}  // namespace

base::Lease give_livewall_host(LivewallHost h) {
    return given_host().give(std::move(h));
}

std::atomic<bool>& livewall_paused() {
    static std::atomic<bool> paused{false};
    return paused;
}

base::Result<bool> livewall_open() {
    return g_livewall_open.load();
}

base::Status close_livewall() {
    const LivewallHost h = host();
    if (h.destroy_window) {
        h.destroy_window();
    }
    // The exchange lets only one of several closing calls restore the desktop and report the end.
    if (g_livewall_open.exchange(false)) {
        (void)refresh_desktop_wallpaper();
        if (h.set_session_live) {
            h.set_session_live(false);
        }
    }
    return {};
}

base::Status open_livewall() {
    const LivewallHost h = host();
    // Checked before anything is closed, so an incomplete host leaves the current state alone.
    if (!h.build_window || !h.destroy_window || !h.set_session_live) {
        return base::not_available_yet("The live wallpaper");
    }
    (void)close_livewall();
    const std::string path = settings::load_settings().wallpaper.livePath;
    // With no video set, opening amounts to closing and succeeds.
    if (path.empty()) {
        return {};
    }
    std::error_code ec;
    const auto st = std::filesystem::status(std::filesystem::path(path), ec);
    if (ec || !std::filesystem::exists(st)) {
        return base::err("file not found: " + path);
    }
    // Wallpaper Engine would draw over the video.
    (void)close_wallpaper_engine();
    auto hwnd = h.build_window();
    if (!hwnd) {
        return base::err(hwnd.error());
    }
    if (auto attached = attach_to_desktop_workerw(*hwnd); !attached) {
        return attached;
    }
    g_livewall_open.store(true);
    livewall_paused().store(false);
    h.set_session_live(true);
    return {};
}

}  // namespace shell::wallpaper
