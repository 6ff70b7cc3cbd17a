#pragma once
// The wallpaper: its rotation thread and the live video wallpaper window.
//
// Threads: wallpaper_rotation_thread is the body of its own thread; give_livewall_host and the
// live wallpaper's open and close may be called from any thread; the registrations run once at
// the shell's assembly.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/given.h"
#include "base/result.h"
#include "win/types.h"

namespace shell::wallpaper {

// What the live wallpaper needs of the running shell: its window, built hidden with the label
// "livewall" and the shell's page, and the crash-recovery record.
struct LivewallHost {
    // Builds the window; answers its native handle or the framework's error text.
    std::function<base::Result<win::Hwnd>()> build_window;
    // Destroys the window of that label, if there is one; never fails.
    std::function<void()> destroy_window;
    // Records in the session record whether a live wallpaper is shown.
    std::function<void(bool shown)> set_session_live;
};
// Given by the program before any live wallpaper opens, for the life of the lease; without it
// open_livewall answers that the live wallpaper is not available. Any thread.
[[nodiscard]] base::Lease give_livewall_host(LivewallHost host);

// The owner of the command that names the file the live wallpaper's view plays.
base::Status register_livewall_owners();

// Closes the live video wallpaper window, if one is open; repaints the ordinary wallpaper when
// one was shown. Never fails.
base::Status close_livewall();

// Lays a top-level window into the desktop's wallpaper layer, just below the icons, covering
// the primary monitor; fails when there is no such layer or the window can't be moved into it.
base::Status attach_to_desktop_workerw(win::Hwnd hwnd);
// The first child of parent of that class (no title asked), if any.
std::optional<win::Hwnd> find_child_window(win::Hwnd parent, const std::string& class_name);

// The wallpaper rotation's thread body; returns only when it gives up.
base::Status wallpaper_rotation_thread();
// Opens the live wallpaper window for the stored live path, closing any other first; nothing is
// shown for an empty path.
base::Status open_livewall();
base::Result<bool> livewall_open();
// The pause state last sent to the live wallpaper's view.
std::atomic<bool>& livewall_paused();

}  // namespace shell::wallpaper
