#pragma once
// The primary monitor's brightness over DDC/CI, set from the control centre's slider.
#include <cstdint>

#include "base/result.h"

namespace fw {
class App;
}

namespace shell::devices {

inline constexpr const char* k_brightness_refused =
    "This monitor doesn't let Windows change its brightness (DDC/CI is off or unsupported).";

// The level for pct (above 100 counts as 100) within a monitor's own range, truncated.
uint32_t brightness_level(uint32_t minimum, uint32_t maximum, uint32_t pct);
// Sets the first physical monitor behind the primary display that takes the level; on success
// the on-screen display shows the percentage.
base::Status set_monitor_brightness(fw::App& app, uint32_t pct);

base::Status register_brightness_owners();

}  // namespace shell::devices
