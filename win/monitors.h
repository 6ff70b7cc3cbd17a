#pragma once
// Display monitors in the system's order, their information and DPI, and screen metrics.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace win {

using Hmonitor = int64_t;

// MONITORINFOEXW and the effective DPI of one monitor.
struct MonitorInfo {
    std::string device_name;  // "\\.\DISPLAY1"
    Rect monitor;
    Rect work;
    bool primary = false;
};

// EnumDisplayMonitors; none when the enumeration fails.
std::optional<std::vector<Hmonitor>> enum_display_monitors();
// GetMonitorInfoW; none when the information cannot be read (last_error says why).
std::optional<MonitorInfo> get_monitor_info(Hmonitor monitor);
// GetDpiForMonitor(MDT_EFFECTIVE_DPI), horizontal value; none when the query fails. A monitor
// may report 0.
std::optional<uint32_t> get_dpi_for_monitor(Hmonitor monitor);
// MonitorFromPoint; with default_to_primary a point outside every monitor gives the primary one.
std::optional<Hmonitor> monitor_from_point(int32_t x, int32_t y, bool default_to_primary);
// The rectangle of the monitor under the window's centre, else of the primary one, as
// MonitorFromWindow's nearest monitor picks it; none when no monitor or its information is there.
std::optional<Rect> centre_monitor_rect(const Rect& window);

inline constexpr int k_sm_cxscreen = 0;
inline constexpr int k_sm_cyscreen = 1;
inline constexpr int k_sm_xvirtualscreen = 76;
inline constexpr int k_sm_yvirtualscreen = 77;
inline constexpr int k_sm_cxvirtualscreen = 78;
inline constexpr int k_sm_cyvirtualscreen = 79;
inline constexpr int k_sm_cmonitors = 80;
inline constexpr int k_sm_maximumtouches = 95;  // simultaneous touch contacts; 0 without touch
// GetSystemMetrics for the indexes above; 0 for any other index or when the call fails.
int get_system_metric(int index);

// The screens a display layer knows for real, each with its DPI (0 = unknown). Once a source is
// set it replaces the machine description's monitors in this process; an empty function clears it.
struct ScreenInfo {
    MonitorInfo info;
    uint32_t dpi = 0;
};
void set_screen_source(std::function<std::vector<ScreenInfo>()> source);
// The display layer's screens were added, removed or changed: as Windows does on a change of
// screens, every top-level window of this process is posted WM_DISPLAYCHANGE.
void screens_changed();

}  // namespace win
