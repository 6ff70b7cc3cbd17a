#pragma once
// Top-level windows, app bars, DWM attributes and display-mode resets.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win {

// EnumWindows: every top-level window, top of the z-order first.
std::vector<Hwnd> enum_windows();
bool is_window(Hwnd hwnd);
bool is_window_visible(Hwnd hwnd);
// ShowWindow with a k_sw_* command (win/types.h): whether the window was visible before. The
// activating commands (normal, show, maximised, restore) give the window the foreground; the
// others (hide, minimise, and the shows without activation) never change which window has it.
bool show_window(Hwnd hwnd, int cmd);
// GetClassNameW into max_utf16_units (with the NUL; a longer name is cut); none on failure.
std::optional<std::string> get_class_name(Hwnd hwnd, uint32_t max_utf16_units = 256);
std::optional<std::string> get_window_text(Hwnd hwnd);
// GetWindowThreadProcessId: 0 for no window.
uint32_t get_window_pid(Hwnd hwnd);
// GetWindowThreadProcessId: the thread that made the window, and its process into pid when
// given; 0 (with last_error) for no window or a failed call.
uint32_t get_window_thread_process_id(Hwnd hwnd, uint32_t* pid = nullptr);
// GetWindowRect, the outer rectangle; none (with last_error) for no window or a failed call.
std::optional<Rect> get_window_rect(Hwnd hwnd);
// IsIconic / IsZoomed: minimised, maximised.
bool is_iconic(Hwnd hwnd);
bool is_zoomed(Hwnd hwnd);
// GetForegroundWindow: 0 when no window has the foreground.
Hwnd get_foreground_window();
bool set_foreground_window(Hwnd hwnd);

// SetWindowPos: insert_after is a window (placed below it) or one of k_hwnd_*; the rectangle is
// the outer one in physical pixels. False (with last_error) for no window.
inline constexpr Hwnd k_hwnd_top = 0;
inline constexpr Hwnd k_hwnd_bottom = 1;
inline constexpr Hwnd k_hwnd_topmost = -1;
inline constexpr Hwnd k_hwnd_notopmost = -2;
inline constexpr uint32_t k_swp_nosize = 0x0001;
inline constexpr uint32_t k_swp_nomove = 0x0002;
inline constexpr uint32_t k_swp_nozorder = 0x0004;
inline constexpr uint32_t k_swp_noactivate = 0x0010;
inline constexpr uint32_t k_swp_showwindow = 0x0040;
inline constexpr uint32_t k_swp_hidewindow = 0x0080;
bool set_window_pos(Hwnd hwnd, Hwnd insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                    uint32_t flags);
// MoveWindow: the outer rectangle in physical pixels, keeping the z-order and activation.
bool move_window(Hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);

// GetWindowLongPtrW and SetWindowLongPtrW for the style (k_gwl_style) and the extended style
// (k_gwl_exstyle). The visible, minimised and maximised bits follow the window's state and the
// topmost bit its place in the z-order: a write leaves them as they are (ShowWindow and
// SetWindowPos change them). Reads answer 0 and writes the previous value, 0 with last_error
// for no window, another index or a failed call.
inline constexpr int k_gwl_style = -16;
inline constexpr int k_gwl_exstyle = -20;
inline constexpr int64_t k_ws_maximizebox = 0x00010000;
inline constexpr int64_t k_ws_thickframe = 0x00040000;
inline constexpr int64_t k_ws_caption = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
inline constexpr int64_t k_ws_sysmenu = 0x00080000;
inline constexpr int64_t k_ws_minimizebox = 0x00020000;
// A program's main window: caption, system menu, sizing frame, minimise and maximise boxes.
inline constexpr int64_t k_ws_overlappedwindow =
    k_ws_caption | k_ws_sysmenu | k_ws_thickframe | k_ws_minimizebox | k_ws_maximizebox;
inline constexpr int64_t k_ws_maximize = 0x01000000;
inline constexpr int64_t k_ws_visible = 0x10000000;
inline constexpr int64_t k_ws_minimize = 0x20000000;
inline constexpr int64_t k_ws_child = 0x40000000;
inline constexpr int64_t k_ws_popup = 0x80000000;
inline constexpr int64_t k_ws_ex_topmost = 0x00000008;
inline constexpr int64_t k_ws_ex_transparent = 0x00000020;
inline constexpr int64_t k_ws_ex_toolwindow = 0x00000080;
inline constexpr int64_t k_ws_ex_layered = 0x00080000;
inline constexpr int64_t k_ws_ex_noactivate = 0x08000000;
int64_t get_window_long_ptr(Hwnd hwnd, int index);
int64_t set_window_long_ptr(Hwnd hwnd, int index, int64_t value);

// A window region: CreateRoundRectRgn's rounded rectangle (an ellipse of width by height at
// each corner; 0 gives plain corners), in window coordinates.
struct Region {
    Rect rect;
    int32_t ellipse_width = 0;
    int32_t ellipse_height = 0;
    bool operator==(const Region&) const = default;
};
// CreateRoundRectRgn; none when the region cannot be made.
std::optional<Region> create_round_rect_rgn(int32_t left, int32_t top, int32_t right,
                                            int32_t bottom, int32_t ellipse_width,
                                            int32_t ellipse_height);
// SetWindowRgn: the region the window draws in and takes the pointer in; none removes it, so the
// whole window counts again. False (with last_error) for no window or a failed call.
bool set_window_rgn(Hwnd hwnd, const std::optional<Region>& region, bool redraw);
// GetWindowRgn: the window's region; none when it has none (or is no window).
std::optional<Region> get_window_rgn(Hwnd hwnd);

inline constexpr uint32_t k_wm_close = 0x0010;
// PostMessageW; false (k_error_invalid_window_handle) for no window. A window of this process
// gets the message on its own thread, through its subclasses, after the call has returned.
bool post_message(Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam);

// The messages of the modal move and size loop and the display change. WM_MOVING and WM_SIZING
// carry a Rect* in lparam (the proposed outer rectangle, which a procedure may rewrite in place)
// and WM_SIZING the dragged edge (k_wmsz_*) in wparam. WM_DISPLAYCHANGE carries the bits per
// pixel in wparam and the primary screen's width and height in the low and high words of lparam.
inline constexpr uint32_t k_wm_displaychange = 0x007E;
inline constexpr uint32_t k_wm_sizing = 0x0214;
inline constexpr uint32_t k_wm_moving = 0x0216;
inline constexpr uint32_t k_wm_entersizemove = 0x0231;
inline constexpr uint32_t k_wm_exitsizemove = 0x0232;
inline constexpr uint64_t k_wmsz_left = 1;
inline constexpr uint64_t k_wmsz_right = 2;
inline constexpr uint64_t k_wmsz_top = 3;
inline constexpr uint64_t k_wmsz_topleft = 4;
inline constexpr uint64_t k_wmsz_topright = 5;
inline constexpr uint64_t k_wmsz_bottom = 6;
inline constexpr uint64_t k_wmsz_bottomleft = 7;
inline constexpr uint64_t k_wmsz_bottomright = 8;

// SUBCLASSPROC: a procedure in the chain of a window's subclasses; it passes what it does not
// finish on with def_subclass_proc.
using SubclassProc = int64_t (*)(Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam,
                                 uintptr_t id, uintptr_t ref_data);
// SetWindowSubclass: adds the procedure (proc, id) to the window's chain, called before the ones
// already there, or replaces its reference data when it is in the chain. Only a window of this
// process can be subclassed: false (k_error_invalid_window_handle) for any other or no window.
bool set_window_subclass(Hwnd hwnd, SubclassProc proc, uintptr_t id, uintptr_t ref_data);
// RemoveWindowSubclass: false when (proc, id) is not in the window's chain.
bool remove_window_subclass(Hwnd hwnd, SubclassProc proc, uintptr_t id);
// DefSubclassProc: inside a subclass procedure, hands the message to the next procedure in the
// chain and, after the last, to the window's own procedure (which answers 0); its answer.
int64_t def_subclass_proc(Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam);
// SendMessageW: for a window of this process the message runs through its subclasses at once,
// on the calling thread, which must be the window's (the main thread for the framework's);
// another process's window answers 0. 0 (with last_error) for no window.
int64_t send_message(Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam);

// FindWindowW; an empty title matches any title.
std::optional<Hwnd> find_window(const std::string& class_name, const std::string& title = {});
// FindWindowExW with no title: the first child of parent (0: the first top-level window) after
// child_after (0: from the first) whose class is class_name; none (with last_error) when none.
std::optional<Hwnd> find_window_ex(Hwnd parent, Hwnd child_after, const std::string& class_name);
// GetParent: the parent of a child window, 0 for a top-level window or no window.
Hwnd get_parent(Hwnd hwnd);
// SetParent: makes hwnd a child of parent (0: a top-level window again), at the top of its new
// siblings; answers the previous parent (0 for none), none (with last_error) on failure.
std::optional<Hwnd> set_parent(Hwnd hwnd, Hwnd parent);
// SendMessageTimeoutW: the message's answer; none (with last_error) for no window, a failed
// call or a window that did not answer in time.
inline constexpr uint32_t k_smto_normal = 0x0000;
std::optional<int64_t> send_message_timeout(Hwnd hwnd, uint32_t message, uint64_t wparam,
                                            int64_t lparam, uint32_t flags, uint32_t timeout_ms);
// The message that asks Program Manager to lay a worker window behind the desktop icons.
inline constexpr uint32_t k_progman_spawn_worker = 0x052C;

// Every top-level window whose class is exactly class_name, in enumeration order.
std::vector<Hwnd> find_windows_by_class(const std::string& class_name);
// The windows of class "Shell_TrayWnd" and "Shell_SecondaryTrayWnd", in enumeration order.
std::vector<Hwnd> taskbar_windows();

// The windows this process's own UI toolkit draws (the framework's web-view windows). Windows
// knows them as it knows every window; the stand-in learns of them here, so that every call above
// finds and changes them like any other window. The toolkit says what the window is after each
// change; ShowWindow and SetWindowPos on such a window answer from the table at once and ask the
// toolkit to make the change, which it does on its own thread (the calls never wait for it).
// Another process's calls change only the table.
struct OwnWindowFacts {
    std::string class_name;
    std::string title;
    Rect rect;  // outer, physical pixels
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
    bool operator==(const OwnWindowFacts&) const = default;
};
struct OwnWindowControl {
    std::function<void(int show_cmd)> show;
    // The outer rectangle when the call moves or sizes, the topmost state when it changes it.
    std::function<void(std::optional<Rect> rect, std::optional<bool> topmost)> place;
    // SetParent into another window (true) or back to the desktop (false): a child window has
    // no frame, no taskbar button, stays below the top-level windows and takes no focus.
    std::function<void(bool child)> set_child;
    // Hands a posted message to the window's own thread, which passes it to send_message there.
    // Empty: posted messages are only recorded.
    std::function<void(uint32_t message, uint64_t wparam, int64_t lparam)> post;
};
// Enters the window at the top of the z-order; answers its handle, 0 when the table cannot be
// written.
Hwnd add_own_window(const OwnWindowFacts& facts, OwnWindowControl control);
void update_own_window(Hwnd hwnd, const OwnWindowFacts& facts);
void remove_own_window(Hwnd hwnd);

// SHAppBarMessage messages, edges and states.
inline constexpr uint32_t k_abm_new = 0;
inline constexpr uint32_t k_abm_remove = 1;
inline constexpr uint32_t k_abm_querypos = 2;
inline constexpr uint32_t k_abm_setpos = 3;
inline constexpr uint32_t k_abm_getstate = 4;
inline constexpr uint32_t k_abm_gettaskbarpos = 5;
inline constexpr uint32_t k_abm_setstate = 10;
inline constexpr uint32_t k_abe_left = 0;
inline constexpr uint32_t k_abe_top = 1;
inline constexpr uint32_t k_abe_right = 2;
inline constexpr uint32_t k_abe_bottom = 3;
inline constexpr uint32_t k_abs_autohide = 1;
inline constexpr uint32_t k_abs_alwaysontop = 2;

// APPBARDATA (cbSize 48).
struct AppBarData {
    uint32_t cb_size = 48;
    Hwnd hwnd = 0;
    uint32_t callback_message = 0;
    uint32_t edge = 0;
    Rect rc;
    int64_t lparam = 0;
};

// SHAppBarMessage: the message's answer (ABM_GETSTATE: the state; ABM_NEW, ABM_SETPOS...: TRUE
// or FALSE). QUERYPOS, SETPOS and GETTASKBARPOS update data.rc.
uintptr_t app_bar_message(uint32_t message, AppBarData& data);

// DwmSetWindowAttribute: an HRESULT, 0 (S_OK) on success.
inline constexpr int32_t k_s_ok = 0;
inline constexpr int32_t k_e_handle = static_cast<int32_t>(0x80070006);
inline constexpr int32_t k_e_invalidarg = static_cast<int32_t>(0x80070057);
int32_t set_window_attribute(Hwnd hwnd, uint32_t attribute, const std::string& bytes);

// ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr): every display back to its mode
// saved in the registry. DISP_CHANGE_SUCCESSFUL (0) or a negative DISP_CHANGE_* code.
inline constexpr int32_t k_disp_change_successful = 0;
inline constexpr int32_t k_disp_change_failed = -1;
int32_t change_display_settings_reset();

}  // namespace win
