#pragma once
// Physical monitors behind a display monitor and their brightness over DDC/CI.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/monitors.h"

namespace win {

// A physical monitor handle and its description, as GetPhysicalMonitorsFromHMONITOR gives them.
struct PhysicalMonitor {
    int64_t handle = 0;
    std::string description;
};

// GetNumberOfPhysicalMonitorsFromHMONITOR and GetPhysicalMonitorsFromHMONITOR: the open handles,
// to be given back with destroy_physical_monitors; none when the query fails (last_error).
std::optional<std::vector<PhysicalMonitor>> get_physical_monitors(Hmonitor monitor);
// DestroyPhysicalMonitors.
void destroy_physical_monitors(const std::vector<PhysicalMonitor>& monitors);

// What GetMonitorBrightness leaves in last_error for a monitor that does not answer DDC/CI.
inline constexpr uint32_t k_error_graphics_i2c_error_transmitting_data = 0xC01E0585;

struct MonitorBrightness {
    uint32_t minimum = 0;
    uint32_t current = 0;
    uint32_t maximum = 0;
};
// GetMonitorBrightness over DDC/CI; none when the monitor does not answer or the handle is not
// open (last_error says why).
std::optional<MonitorBrightness> get_monitor_brightness(int64_t physical_monitor);
// SetMonitorBrightness over DDC/CI; false when the monitor does not take it (last_error says why).
bool set_monitor_brightness(int64_t physical_monitor, uint32_t level);

}  // namespace win
