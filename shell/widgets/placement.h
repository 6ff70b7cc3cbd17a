#pragma once
// Where a widget sits, as the monitor it is on and its position in that monitor's free space, and
// the screen rectangle that comes of it. Pure: the monitors come in, nothing is read.
#include <cstdint>
#include <optional>
#include <span>

#include "shell/services/system_facts.h"
#include "shell/settings/settings.h"

namespace shell::widgets {

// monitors must not be empty; all values in physical pixels.
settings::Place widget_place_from_rect(std::span<const services::MonitorInfo> monitors, double x,
                                       double y, double w, double h);

// Rounded half away from zero and held inside the type's range; not a number gives 0.
int32_t to_i32(double v);
uint32_t to_u32(double v);

// The physical rectangle a widget's window should occupy.
struct PlacementRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PlacementRect&) const = default;
};
struct WidgetPlacement {
    PlacementRect rect;
    // The place worked out for a widget stored without one, to be written back.
    std::optional<settings::Place> derived;
};
// monitors must not be empty. A place naming no listed monitor falls back to the first one.
WidgetPlacement widget_placement(std::span<const services::MonitorInfo> monitors,
                                 const settings::Widget& widget);

// What widget_place stores of a window's physical rectangle at its scale: logical pixels, at
// least 120 wide and 80 high.
struct LogicalBox {
    int32_t x = 0, y = 0;
    uint32_t w = 0, h = 0;
    bool operator==(const LogicalBox&) const = default;
};
LogicalBox widget_logical_box(double scale, double left, double top, double width, double height);

// The glide's frames: 18 of them, easing out, the last on the target.
inline constexpr int k_glide_steps = 18;
inline constexpr int64_t k_glide_step_ms = 16;
struct GlidePoint {
    int32_t x = 0, y = 0;
    bool operator==(const GlidePoint&) const = default;
};
// step runs from 1 to k_glide_steps.
GlidePoint glide_point(int step, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace shell::widgets
