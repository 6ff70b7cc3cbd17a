#pragma once
// What the shell reads of the system: the monitors and the window sizes they allow, the Windows
// version, battery saver and the battery, light mode, transparency and animations.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/services/placement.h"
#include "win/power.h"

namespace shell::services {

struct WindowsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    bool workstation = false;
};

struct MonitorInfo {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;  // work area, physical pixels
    double scale = 1.0;
    bool primary = false;
};

struct FitSize {
    double width, height, min_width, min_height;
};

FitSize fit_window_size(double width, double height, double min_width, double min_height);
RectI primary_monitor_rect();
// The primary monitor's work area; its whole rectangle when the work area cannot be read.
RectI primary_work_area();
double primary_monitor_scale();
std::vector<MonitorInfo> list_monitors();
std::optional<MonitorInfo> nearest_monitor(const std::vector<MonitorInfo>& monitors, double x,
                                           double y);
WindowsVersion windows_version();
bool battery_saver_on();
bool light_mode_active();
bool transparency_enabled();
bool windows_animations_on();

// The battery as the power status gives it.
struct BatteryReading {
    std::optional<uint32_t> percent;
    bool charging = false;
    bool on_battery = false;
    bool operator==(const BatteryReading&) const = default;
};
// A status that cannot be read gives no battery known.
BatteryReading battery_reading(const std::optional<win::PowerStatus>& status);
BatteryReading battery_status();
// Written by the statistics thread after each battery reading.
void set_on_battery(bool on);
bool on_battery();

}  // namespace shell::services
