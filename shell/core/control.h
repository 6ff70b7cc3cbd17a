#pragma once
// The control centre's system side: its snapshot, keeping the machine awake, the power actions,
// the shortcuts to Windows tools and the support report; and the small window commands of the
// dock and the bar (focus, close, keyboard layout, widget edit mode).
//
// Threads: give_control_neighbours and control_neighbours may be called from any thread, and so
// may every neighbour's entry: the snapshot reads them on the blocking pool.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/given.h"
#include "base/json.h"
#include "base/result.h"
#include "win/input.h"

namespace fw {
class App;
}

namespace shell::core {

// What the control code asks of subsystems built elsewhere (the account, the devices, the
// notifications, the window manager). Each entry answers "<name> is not available yet." until
// the shell sets the real one; a snapshot reads such an answer as unknown.
struct ControlNeighbours {
    std::function<base::Result<std::string>()> account_picture;
    std::function<base::Result<std::string>()> account_name;
    // Wi-Fi and Bluetooth: on, off or no such radio.
    std::function<base::Result<std::pair<std::optional<bool>, std::optional<bool>>>()> radio_states;
    std::function<base::Result<bool>()> airplane_mode_on;
    std::function<base::Result<bool>()> do_not_disturb;
    std::function<base::Result<bool>()> mic_muted;
    std::function<base::Result<bool>()> signal_rgb_installed;
    std::function<base::Result<bool>()> wallpaper_engine_found;
    std::function<base::Status(int64_t hwnd)> activate_window;
    // The thread that owns a window (GetWindowThreadProcessId).
    std::function<base::Result<uint32_t>(int64_t hwnd)> window_thread;
};
ControlNeighbours default_control_neighbours();
// The neighbours given last, while their lease lives; else the defaults. Any thread.
[[nodiscard]] base::Lease give_control_neighbours(ControlNeighbours neighbours);
ControlNeighbours control_neighbours();

// The Windows text: product name (Windows 11 from build 22000) and display version.
std::string os_text(std::optional<std::string> product, std::optional<std::string> display_version,
                    uint32_t build);

// Swaps the keep-awake flag; a change to on starts the keeper on the timer service.
void set_keep_awake(bool on);
bool keep_awake_on();

// Null, or the error text.
base::Status power_action(std::string_view action);
// Opens the target of a keyword with the shell's open verb; an unknown one does nothing.
void open_special(std::string_view what);

base::Json control_state();
base::Json diagnostics_report(fw::App& app);

// The language part of a layout's locale in upper case ("EN"), empty without a locale name.
std::string layout_language(win::Hkl layout);
std::string keyboard_layout();
void focus_window(int64_t hwnd);
void close_window(int64_t hwnd);

base::Status register_control_owners();

namespace test_hooks {
// Forgets the cached Windows account picture, as a fresh process starts.
void forget_account_picture();
}  // namespace test_hooks

}  // namespace shell::core
