#include "shell/widgets/placement.h"

#include <algorithm>
#include <vector>

namespace shell::widgets {
namespace {

float fraction(double offset, double free_space) {
    if (free_space <= 1.0) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(offset / free_space, 0.0, 1.0));
}

}  // namespace

settings::Place widget_place_from_rect(std::span<const core::MonitorInfo> monitors, double x,
                                       double y, double w, double h) {
    std::vector<core::MonitorInfo> list(monitors.begin(), monitors.end());
    auto mon = core::nearest_monitor(list, x + w / 2, y + h / 2);
    if (!mon) {
        return {};
    }
    return settings::Place{mon->name, fraction(x - mon->x, mon->width - w),
                           fraction(y - mon->y, mon->height - h)};
}

}  // namespace shell::widgets
