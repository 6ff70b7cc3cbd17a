#pragma once
// What a window manager reads of windows beyond win/windows.h: ancestry and ownership, DWM
// cloaking and visible frames, the restored rectangle, the window's monitor, child windows,
// application identities, and the calls that move the foreground.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win/monitors.h"
#include "win/processes.h"
#include "win/types.h"

namespace win {

// GetAncestor(GA_ROOT): the window itself for a top-level window; 0 for no window.
Hwnd get_root_ancestor(Hwnd hwnd);
// GetWindow(GW_OWNER): the owner, 0 when none.
Hwnd get_owner(Hwnd hwnd);
// GetWindowPlacement's rcNormalPosition; none when the call fails.
std::optional<Rect> get_restored_rect(Hwnd hwnd);
// MonitorFromWindow(MONITOR_DEFAULTTONEAREST); none when there is no monitor.
std::optional<Hmonitor> monitor_from_window(Hwnd hwnd);
// GetDpiForWindow: the DPI of the window's monitor (96 when that monitor's DPI cannot be read or
// is 0); 0 (with last_error) for no window.
uint32_t get_dpi_for_window(Hwnd hwnd);
// GetShellWindow: the desktop window, 0 when there is none.
Hwnd get_shell_window();
// EnumChildWindows: the child windows of a window, in order.
std::vector<Hwnd> enum_child_windows(Hwnd parent);
// ShowWindowAsync: like show_window, without waiting for the window's thread.
bool show_window_async(Hwnd hwnd, int cmd);
// BringWindowToTop and AttachThreadInput.
bool bring_window_to_top(Hwnd hwnd);
bool attach_thread_input(uint32_t attach, uint32_t to, bool on);

// DwmGetWindowAttribute.
inline constexpr uint32_t k_dwmwa_extended_frame_bounds = 9;
inline constexpr uint32_t k_dwmwa_cloaked = 14;
inline constexpr uint32_t k_dwmwa_border_color = 34;
inline constexpr uint32_t k_dwmwa_color_default = 0xFFFFFFFF;
// DWMWA_CLOAKED: non-zero while the window is cloaked; none when the call fails.
std::optional<uint32_t> dwm_cloaked(Hwnd hwnd);
// DWMWA_EXTENDED_FRAME_BOUNDS: the visible frame; none when it cannot be read.
std::optional<Rect> dwm_frame_bounds(Hwnd hwnd);

// GetApplicationUserModelId of a process: the identity of a packaged app; none otherwise.
std::optional<std::string> process_app_user_model_id(const Process& process);
// The System.AppUserModel.ID a window declares in its property store
// (SHGetPropertyStoreForWindow); none when it declares none or the store cannot be read.
std::optional<std::string> window_declared_aumid(Hwnd hwnd);

// DWM thumbnails: the Desktop Window Manager draws a live image of a source window into a
// destination window of ours.
using HThumbnail = int64_t;
inline constexpr uint32_t k_dwm_tnp_rectdestination = 0x01;
inline constexpr uint32_t k_dwm_tnp_rectsource = 0x02;
inline constexpr uint32_t k_dwm_tnp_opacity = 0x04;
inline constexpr uint32_t k_dwm_tnp_visible = 0x08;
inline constexpr uint32_t k_dwm_tnp_sourceclientareaonly = 0x10;
struct ThumbnailProperties {
    uint32_t flags = 0;
    Rect destination;
    Rect source;
    uint8_t opacity = 255;
    bool visible = false;
    bool source_client_area_only = false;
    bool operator==(const ThumbnailProperties&) const = default;
};
// DwmRegisterThumbnail: none when the source is gone or the destination is no window of ours.
std::optional<HThumbnail> dwm_register_thumbnail(Hwnd destination, Hwnd source);
bool dwm_unregister_thumbnail(HThumbnail thumbnail);
// DwmQueryThumbnailSourceSize: the source window's size; none when it fails.
std::optional<std::pair<int32_t, int32_t>> dwm_thumbnail_source_size(HThumbnail thumbnail);
bool dwm_update_thumbnail_properties(HThumbnail thumbnail, const ThumbnailProperties& properties);

}  // namespace win
