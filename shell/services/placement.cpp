/*
 * Computes window places from numbers alone, with no state. The start menu is worked out wholly in
 * logical pixels, while a pop-up gets its size in logical pixels and its position in physical
 * ones, so its size is scaled before it is placed.
 */
#include "shell/services/placement.h"

#include <algorithm>
#include <cmath>

namespace shell::services {

StartPlace start_menu_place(double left, double top, double work_width, double work_height,
                            double s, bool left_layout) {
    StartPlace p;
    // A work area of 1920 by 1040 at scale 1 gives 680 by 720, centred at 620, 160, or at 12, 308
    // in the left layout.
    p.width = std::clamp(work_width / s - 24, 420.0, 680.0);
    p.height = std::clamp(work_height / s - 24, 320.0, 720.0);
    if (left_layout) {
        p.x = left / s + 12;
        p.y = top / s + work_height / s - p.height - 12;
    } else {
        p.x = left / s + (work_width / s - p.width) / 2;
        p.y = top / s + (work_height / s - p.height) / 2;
    }
    return p;
}

PopupPlace place_popup(const PopupInputs& in) {
    const double s = in.scale;
    const RectI& wa = in.work;
    const int32_t g = static_cast<int32_t>(std::lround(8 * s));
    const bool vertical = in.bar_position == "left" || in.bar_position == "right";
    int32_t overlap = 0;
    if (in.bar && !vertical) {
        // The height the bar takes from the work area: a bar at 0 to 40 costs 40 when the area
        // starts at 0, and nothing when it starts at 40.
        overlap = std::max(0, std::min(in.bar->bottom, wa.bottom) - std::max(in.bar->top, wa.top));
    }
    PopupPlace p;
    p.width = in.width;
    p.height = std::min(in.height, std::max(320.0, (wa.bottom - wa.top - overlap - 2 * g) / s));
    const int32_t hp = static_cast<int32_t>(std::lround(p.height * s));
    const int32_t wp = static_cast<int32_t>(std::lround(in.width * s));
    const bool right_zone = in.zone == "right";
    int32_t x = 0, y = 0;
    if (vertical) {
        if (in.bar && in.bar_position == "left") {
            x = std::max(wa.left, in.bar->right) + g;
        } else if (in.bar) {
            x = std::min(wa.right, in.bar->left) - g - wp;
        } else {
            x = wa.right - g - wp;
        }
        if (in.anchor) {
            y = right_zone ? wa.bottom - hp - g : *in.anchor - hp / 2;
            // std::clamp needs its upper bound not below the lower one; the inner max ensures that
            // when the pop-up is taller than the area, and the top edge then wins.
            y = std::clamp(y, wa.top + g, std::max(wa.top + g, wa.bottom - hp - g));
        } else {
            y = wa.top + g;
        }
        x = std::clamp(x, wa.left, std::max(wa.left, wa.right - wp));
    } else {
        if (!in.bar) {
            y = wa.top + g;
        } else if (in.bar_position == "bottom") {
            y = std::min(in.bar->top, wa.bottom) - hp - g;
        } else {
            y = std::max(in.bar->bottom, wa.top) + g;
        }
        x = in.anchor && !right_zone ? *in.anchor - wp / 2 : wa.right - wp - g;
        x = std::clamp(x, wa.left + g, std::max(wa.left + g, wa.right - wp - g));
        y = std::clamp(y, wa.top, std::max(wa.top, wa.bottom - hp));
    }
    p.x = x;
    p.y = y;
    return p;
}

}  // namespace shell::services
