/*
 * Turns a widget's stored place into a physical window rectangle and back, working from the
 * monitor list the caller passes in. A place is a monitor name plus two fractions of the space
 * left once the window's own size is taken off, so it carries over between monitors of different
 * sizes. The window size is worked out before the position because the free space depends on it.
 * Results become integers through one saturating conversion.
 */
#include "shell/widgets/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace shell::widgets {
namespace {

// A window that fills its monitor leaves no free space, so one pixel or less counts as 0 and the
// division never meets zero or a negative. An offset of 300 in 1200 free pixels gives 0.25.
float fraction(double offset, double free_space) {
    if (free_space <= 1.0) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(offset / free_space, 0.0, 1.0));
}

template <typename T>
T saturate(double v) {
    // Not a number would fail both range tests below and reach the cast, which is undefined for
    // values the type cannot hold.
    if (std::isnan(v)) {
        return 0;
    }
    const double r = std::round(v);  // half away from zero
    if (r <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(r);
}

// The window's size on a monitor: never wider or higher than the work area less 16 scaled pixels
// of travel, never below 120 by 60 scaled pixels (the floor wins over the ceiling).
void window_size(const services::MonitorInfo& m, const settings::Widget& w, double& width,
                 double& height) {
    const double s = m.scale;
    width = std::max(std::min(w.w * s, m.width - 16 * s), 120 * s);
    height = std::max(std::min(w.h * s, m.height - 16 * s), 60 * s);
}

}  // namespace

settings::Place widget_place_from_rect(std::span<const services::MonitorInfo> monitors, double x,
                                       double y, double w, double h) {
    std::vector<services::MonitorInfo> list(monitors.begin(), monitors.end());
    // The window's centre chooses the monitor; when none is found the result is a default place.
    auto mon = services::nearest_monitor(list, x + w / 2, y + h / 2);
    if (!mon) {
        return {};
    }
    return settings::Place{mon->name, fraction(x - mon->x, mon->width - w),
                           fraction(y - mon->y, mon->height - h)};
}

int32_t to_i32(double v) {
    return saturate<int32_t>(v);
}

uint32_t to_u32(double v) {
    return saturate<uint32_t>(v);
}

WidgetPlacement widget_placement(std::span<const services::MonitorInfo> monitors,
                                 const settings::Widget& widget) {
    WidgetPlacement out;
    services::MonitorInfo mon = monitors.front();
    double fx = 0;
    double fy = 0;
    double width = 0;
    double height = 0;
    if (widget.place) {
        for (const auto& m : monitors) {
            if (m.name == widget.place->monitor) {
                mon = m;
                break;
            }
        }
        fx = std::clamp(static_cast<double>(widget.place->fx), 0.0, 1.0);
        fy = std::clamp(static_cast<double>(widget.place->fy), 0.0, 1.0);
        window_size(mon, widget, width, height);
    } else {
        // Stored before places existed: x and y are read at the first monitor's scale and the
        // place is taken from the monitor nearest that point.
        const double s0 = monitors.front().scale;
        const double px = widget.x * s0;
        const double py = widget.y * s0;
        const std::vector<services::MonitorInfo> list(monitors.begin(), monitors.end());
        mon = services::nearest_monitor(list, px + 1, py + 1).value_or(monitors.front());
        window_size(mon, widget, width, height);
        const float dfx = fraction(px - mon.x, mon.width - width);
        const float dfy = fraction(py - mon.y, mon.height - height);
        fx = dfx;
        fy = dfy;
        out.derived = settings::Place{mon.name, dfx, dfy};
    }
    // Free space is held at 0 or more because the size floor can make the window larger than a
    // small monitor; it then starts at the monitor's origin.
    out.rect = {to_i32(mon.x + fx * std::max(mon.width - width, 0.0)),
                to_i32(mon.y + fy * std::max(mon.height - height, 0.0)), to_i32(width),
                to_i32(height)};
    return out;
}

LogicalBox widget_logical_box(double scale, double left, double top, double width, double height) {
    return {to_i32(left / scale), to_i32(top / scale), std::max(to_u32(width / scale), 120u),
            std::max(to_u32(height / scale), 80u)};
}

// Cubic ease-out: at step 9, t is 0.5 and e is 0.875, so a glide from 0 to 800 stands at 700.
GlidePoint glide_point(int step, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const double t = static_cast<double>(step) / k_glide_steps;
    const double e = 1 - std::pow(1 - t, 3);
    return {to_i32(x0 + e * (static_cast<double>(x1) - x0)),
            to_i32(y0 + e * (static_cast<double>(y1) - y0))};
}

}  // namespace shell::widgets
