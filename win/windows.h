#pragma once
// Top-level windows, app bars, DWM attributes and display-mode resets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win {

// EnumWindows: every top-level window, top of the z-order first.
std::vector<Hwnd> enum_windows();
bool is_window(Hwnd hwnd);
bool is_window_visible(Hwnd hwnd);
// ShowWindow with a k_sw_* command (win/types.h): whether the window was visible before.
bool show_window(Hwnd hwnd, int cmd);
// GetClassNameW into max_utf16_units (with the NUL; a longer name is cut); none on failure.
std::optional<std::string> get_class_name(Hwnd hwnd, uint32_t max_utf16_units = 256);
std::optional<std::string> get_window_text(Hwnd hwnd);
// GetWindowThreadProcessId: 0 for no window.
uint32_t get_window_pid(Hwnd hwnd);
std::optional<Rect> get_window_rect(Hwnd hwnd);
// IsIconic / IsZoomed: minimised, maximised.
bool is_iconic(Hwnd hwnd);
bool is_zoomed(Hwnd hwnd);
// GetForegroundWindow: 0 when no window has the foreground.
Hwnd get_foreground_window();
bool set_foreground_window(Hwnd hwnd);

inline constexpr uint32_t k_wm_close = 0x0010;
// PostMessageW; false (k_error_invalid_window_handle) for no window.
bool post_message(Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam);

// FindWindowW; an empty title matches any title.
std::optional<Hwnd> find_window(const std::string& class_name, const std::string& title = {});
// Every top-level window whose class is exactly class_name, in enumeration order.
std::vector<Hwnd> find_windows_by_class(const std::string& class_name);
// The windows of class "Shell_TrayWnd" and "Shell_SecondaryTrayWnd", in enumeration order.
std::vector<Hwnd> taskbar_windows();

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
