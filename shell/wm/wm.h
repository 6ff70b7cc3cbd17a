#pragma once
// The window manager: its thread, its command queue, the keyboard hook, and the window routines
// the dock's window list shares with it.
//
// Threads: run_window_manager is the body of the window manager's own thread and the keyboard
// hook runs on its own. Any thread may call post_wm_command, post_wm_config, wm_state_snapshot,
// pid_exe_name, activate_window, force_foreground, win_key_opens_start, running_windows_json,
// give_primary_monitor_source and peek_shown. register_owners and register_wm run once at the
// shell's assembly, before the event loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/given.h"
#include "base/needed.h"
#include "base/result.h"
#include "win/types.h"

namespace shell::wm {

// A new configuration for the manager: the settings' wm section, the launcher hot-key text and
// the theme's two colours as Windows colour values (0xFFFFFFFF: not a colour).
struct WmConfigCommand {
    std::string layout = "master-stack";
    std::string terminal;
    std::vector<std::string> floatRules;
    int32_t gapInner = 0;
    int32_t gapOuter = 0;
    float masterRatio = 0.55f;
    bool workspaces = true;
    bool tiling = false;
    bool focusBorder = false;
    std::string hotkey;
    uint32_t accent = 0xFFFFFFFF;
    uint32_t border = 0xFFFFFFFF;
    bool operator==(const WmConfigCommand&) const = default;
};

// Puts an action on the window manager's queue and wakes its thread. Never fails.
base::Status post_wm_command(uint32_t code, uint64_t arg);
// Puts a configuration on the queue and wakes the thread.
void post_wm_config(const WmConfigCommand& config);

// A shell window as the manager asks about it; the questions can fail.
struct ShellWindow {
    int64_t hwnd = 0;
    base::Result<bool> visible = false;
    base::Result<bool> minimized = false;
};

// What the manager reaches of the running shell. Empty operations do nothing.
struct WmHost {
    // Events to every window (JSON text).
    std::function<void(const std::string& name, const std::string& payload)> emit;
    std::function<void()> toggle_launcher;
    std::function<void()> toggle_start_menu;
    std::function<void()> open_presets_window;
    std::function<void()> quit_shell;
    std::function<bool(const std::string& target)> shell_open;
    // The shell's window by label; none when it does not exist.
    std::function<std::optional<ShellWindow>(const std::string& label)> window;
    std::function<void(const std::string& label)> close_window;
    // The settings window: open (building it), hide after its delay, show and focus.
    std::function<void()> open_settings_window;
    std::function<void()> hide_settings_window;
    std::function<void()> show_settings_window;
    std::function<void()> focus_settings_window;
    std::function<void()> emit_settings_changed;
    // The crash-recovery record's window lists.
    std::function<void(const std::vector<int64_t>& hidden, const std::vector<int64_t>& bordered)>
        sync_session;
    std::function<void()> reveal_dock;
    // The full-screen flag; read by the keyboard hook too.
    bool (*full_screen)() = nullptr;
    std::function<uint32_t()> windows_build;
    // A theme colour text as a Windows colour value; 0xFFFFFFFF when it is not a colour.
    std::function<uint32_t(const std::string& text)> color_value;
    // Runs fn on a new named thread; false when it cannot be started.
    std::function<bool(const std::string& name, std::function<void()> fn)> spawn;
};

// After each batch of window events of other processes other than title changes, the window
// manager's thread publishes events::window_events.

// The window manager's thread body; returns when its message loop ends.
base::Status run_window_manager(WmHost host);
// The last published state as compact JSON; none before the first publication.
std::optional<std::string> wm_state_snapshot();

// The image file name of a process, read with limited query rights; empty when the process
// cannot be opened or queried.
base::Result<std::string> pid_exe_name(uint32_t pid);
// SetForegroundWindow after the Alt press that lets it succeed; whether it succeeded.
bool activate_window(int64_t hwnd);
// Up to four tries, attaching to the foreground thread, until the window has the foreground.
void force_foreground(int64_t hwnd);

// True while the Windows key opens the shell's start menu.
std::atomic<bool>& win_key_opens_start();

// The dock's list of top-level application windows, as the command's compact JSON array.
std::string running_windows_json();

// Where the preview popup reads the primary monitor's scale and full rectangle: the source given
// last, while its lease lives; else a scale of 1 and an 800 by 600 screen. Any thread.
struct PrimaryMonitorSource {
    double (*scale)() = nullptr;
    win::Rect (*rect)() = nullptr;
};
[[nodiscard]] base::Lease give_primary_monitor_source(PrimaryMonitorSource source);
// True while the preview popup is on screen; the dock stays shown meanwhile. Any thread.
bool peek_shown();

// The commands this subsystem answers.
base::Status register_owners();

// What the window manager reaches of the shell core: the primary monitor's scale and its full
// rectangle.
struct Wiring {
    base::Needed<double (*)()> primary_monitor_scale;
    base::Needed<win::Rect (*)()> primary_monitor_rect;
};
// The window manager's one registration: its neighbours from the wiring, then its owners.
base::Status register_wm(const Wiring& wiring);

}  // namespace shell::wm
