#pragma once
// The window manager's modules as they meet inside the subsystem, and as its tests drive them.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/given.h"
#include "base/json.h"
#include "framework/app.h"
#include "shell/wm/wm.h"
#include "win/hooks.h"
#include "win/types.h"

namespace shell::wm {

using win::Hwnd;

// ---- window routines ----

inline constexpr std::array<std::string_view, 12> excluded_window_classes = {
    "Progman",
    "WorkerW",
    "Shell_TrayWnd",
    "Shell_SecondaryTrayWnd",
    "Windows.UI.Core.CoreWindow",
    "XamlExplorerHostIslandWindow",
    "TopLevelWindowForOverflowXamlIsland",
    "NotifyIconOverflowWindow",
    "MultitaskingViewFrame",
    "ForegroundStaging",
    "Shell_InputSwitchTopLevelWindow",
    "tooltips_class32",
};
bool is_excluded_class(std::string_view cls);

bool window_filter(Hwnd hwnd, uint32_t own_pid, bool list_mode);
std::string window_class_name(Hwnd hwnd);
std::string window_title(Hwnd hwnd);
std::vector<Hwnd> top_level_windows();
std::string pid_exe_path(uint32_t pid);
std::string exe_name_of(uint32_t pid);
uint32_t window_pid(Hwnd hwnd);
bool is_start_menu_window(Hwnd hwnd);
void set_window_border_color(Hwnd hwnd, uint32_t color);
// The result of find_core_window_pid over a frame's children: the first content window of
// another process; 0 when none.
uint32_t find_core_window_pid(Hwnd frame, uint32_t frame_pid);

// One entry of the dock's list of running windows, as the system's calls described it.
struct RunningWindow {
    Hwnd hwnd = 0;
    std::string title;
    std::string exe_path;
    std::string app_id;
    std::string aumid;
    bool focused = false;
    bool minimized = false;
};
// The running application windows, asked of the system now.
std::vector<RunningWindow> list_running_windows();
// The list as the dock's page reads it.
std::string running_windows_text(const std::vector<RunningWindow>& list);

// ---- the queue ----

struct WmCommand {
    enum class Kind : uint8_t { Config, Action } kind = Kind::Action;
    WmConfigCommand config;
    uint64_t code = 0;
    uint64_t arg = 0;
};
// Takes the oldest command; none when the queue is empty.
std::optional<WmCommand> take_wm_command();
std::atomic<uint32_t>& wm_thread_id();
inline constexpr uint32_t k_wm_wake = win::k_wm_app + 1;

// ---- hotkeys ----

struct Hotkey {
    bool win = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    uint32_t vk = 0;
    bool operator==(const Hotkey&) const = default;
};
struct HotkeyBinding {
    uint64_t action = 0;
    uint64_t arg = 0;
    bool win = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    uint32_t vk = 0;
    bool operator==(const HotkeyBinding&) const = default;
};
std::optional<Hotkey> parse_hotkey(std::string_view text);
uint32_t tap_key_of(std::string_view text);
std::vector<HotkeyBinding> build_hotkey_bindings(bool workspaces, bool tiling,
                                                 std::string_view launcher_hotkey);
void replace_hotkey_bindings(std::vector<HotkeyBinding> rows);
std::atomic<uint32_t>& tap_key();
int64_t keyboard_hook_proc(int code, uint64_t wparam, const win::KbdLlHookStruct& info);
// Installs the hook and runs the thread's message loop (the body of "vyre-keys").
void keyboard_hook_thread();
// The hook the keyboard thread holds now; 0 before it is installed.
std::atomic<win::HookHandle>& keyboard_hook_handle();
// How many renewal timers the keyboard thread has handled.
std::atomic<uint64_t>& keyboard_renewal_checks();
// Forgets every press in progress and the swallowed keys (a fresh process's state).
void reset_keyboard_state();
// The full-screen flag as the shell's foreground watcher keeps it; given before the hook starts,
// while its lease lives. Any thread.
[[nodiscard]] base::Lease give_full_screen_source(bool (*source)());
bool full_screen_now();

// ---- tiling ----

struct ManagedWindow {
    Hwnd hwnd = 0;
    uint64_t workspace = 0;
    bool floating = false;
    bool operator==(const ManagedWindow&) const = default;
};
struct TileConfig {
    std::string layout;
    int32_t gap_inner = 0;
    int32_t gap_outer = 0;
    float master_ratio = 0.55f;
};
std::vector<win::Rect> tile_rects(const win::Rect& area, size_t n, std::string_view layout,
                                  int32_t gi, float master_ratio);
void place_window(Hwnd hwnd, const win::Rect& target);
// The rectangle of one animation frame (1 to 5) between start and target.
win::Rect frame_rect(const win::Rect& start, const win::Rect& target, int frame);
bool is_tileable(const ManagedWindow& w);
// Sleeps between animation frames; the timer service's clock in tests.
void relayout(const std::vector<ManagedWindow>& windows, uint64_t current, const TileConfig& config,
              bool animate);

// ---- the preview popup ----

struct PeekWin {
    Hwnd hwnd = 0;
    std::string title;
};
struct PeekSlot {
    Hwnd hwnd = 0;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};
base::Status peek_show(fw::App& app, const std::vector<PeekWin>& wins, const std::string& name,
                       double x, double y, double w, double h);
void peek_layout(fw::App& app, const std::vector<PeekSlot>& slots);
void peek_hold();
void peek_hide(fw::App& app, uint64_t ms);
void hide_peek(fw::App& app);
void release_peek_thumbnails();
uint64_t peek_generation();
// Forgets the popup's state (a fresh process's).
void reset_peek_state();

// ---- the desktop tidy ----

// What the tidy reaches beyond the desktop folder; tests put their own in.
struct TidyOps {
    std::function<base::Json()> plan;
    std::function<base::Status(const base::Json& entry)> record_change;
    std::function<void()> rebuild_launcher;
};
TidyOps default_tidy_ops();
base::Json plan_desktop_tidy();
base::Result<base::Json> tidy_desktop(const std::vector<std::string>& files, const TidyOps& ops);

// ---- the manager ----

struct WindowManager {
    WmHost host;
    WmConfigCommand config;
    std::vector<ManagedWindow> windows;
    std::unordered_set<Hwnd> hidden;
    std::unordered_set<Hwnd> bordered;
    uint64_t current = 0;
    Hwnd focused = 0;
    std::array<Hwnd, 9> last_focused{};
    uint32_t accent_color = 0xFFFFFFFF;
    uint32_t border_color = 0xFFFFFFFF;
    uint32_t own_pid = 0;
    bool layout_dirty = true;
    bool state_dirty = true;
    std::deque<std::pair<uint32_t, Hwnd>> events;
    std::vector<win::HookHandle> hooks;
};

// Steps 1, 2 and 4 to 7 of the thread's start: the hotkey table, the hooks, the configuration
// and the windows already open (the keyboard thread is the caller's).
void start_manager(WindowManager& m);
// Removes the manager's window-event hooks (they would end with its thread).
void stop_manager(WindowManager& m);
// One pass of the loop after a wake: queued events, queued commands, then relayout and
// publication as due.
void handle_events(WindowManager& m);
void handle_commands(WindowManager& m);
void flush(WindowManager& m);
void manage_window(WindowManager& m, Hwnd hwnd);
void unmanage_window(WindowManager& m, Hwnd hwnd);
void set_focused_window(WindowManager& m, Hwnd hwnd);
void sync_session_windows(WindowManager& m);
bool is_managed(const WindowManager& m, Hwnd hwnd);
void run_wm_action(WindowManager& m, uint64_t code, uint64_t arg);
void focus_cycle(WindowManager& m, int step);
std::string wm_state_json(const WindowManager& m);
// Forgets what the window list remembers of frames and identities (a fresh process's state).
void reset_window_list_caches();
// Forgets the published state (a fresh process's state).
void reset_published_state();

}  // namespace shell::wm
