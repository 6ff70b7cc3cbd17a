#pragma once
// Where a widget sits, as the monitor it is on and its position in that monitor's free space.
#include <cstdint>
#include <span>

#include "shell/core/system_facts.h"
#include "shell/settings/settings.h"

namespace shell::widgets {

// monitors must not be empty; all values in physical pixels.
settings::Place widget_place_from_rect(std::span<const core::MonitorInfo> monitors, double x,
                                       double y, double w, double h);

}  // namespace shell::widgets
