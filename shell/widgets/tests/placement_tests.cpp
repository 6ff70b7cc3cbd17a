#include <gtest/gtest.h>

#include "shell/widgets/drag.h"
#include "shell/widgets/placement.h"

using shell::core::MonitorInfo;
using shell::widgets::widget_place_from_rect;

TEST(WidgetPlace, NearestMonitorAndClampedFractions) {
    const std::vector<MonitorInfo> two = {
        {"A", 0, 0, 1920, 1040, 1.0, true},
        {"B", 1920, 0, 1280, 984, 1.0, false},
    };
    const struct {
        double x, y, w, h;
        const char* monitor;
        float fx, fy;
    } cases[] = {
        {0, 0, 300, 140, "A", 0.0f, 0.0f},
        {1620, 900, 300, 140, "A", 1.0f, 1.0f},
        {810, 450, 300, 140, "A", 810.0f / 1620.0f, 450.0f / 900.0f},
        {-500, -500, 300, 140, "A", 0.0f, 0.0f},  // outside: clamped
        {2000, 100, 300, 140, "B", 80.0f / 980.0f, 100.0f / 844.0f},
        {5000, 100, 300, 140, "B", 1.0f, 100.0f / 844.0f},
        {1770, 0, 300, 140, "A", 1.0f, 0.0f},     // centre on the shared edge: first wins
        {100, 100, 1919, 1039, "A", 0.0f, 0.0f},  // 1 pixel of free space or less
        {100, 100, 2500, 2000, "A", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        auto p = widget_place_from_rect(two, c.x, c.y, c.w, c.h);
        EXPECT_EQ(p.monitor, c.monitor) << c.x << "," << c.y;
        EXPECT_EQ(p.fx, c.fx) << c.x << "," << c.y;
        EXPECT_EQ(p.fy, c.fy) << c.x << "," << c.y;
    }
}

TEST(WidgetDrag, NoDragUntilOneBeginsAndAfterItEnds) {
    EXPECT_FALSE(shell::widgets::widget_drag_in_progress());
    shell::widgets::begin_drag_context({.window = 7});
    EXPECT_TRUE(shell::widgets::widget_drag_in_progress());
    shell::widgets::begin_drag_context({.window = 9});
    EXPECT_EQ(shell::widgets::current_drag_context()->window, 9);
    shell::widgets::widget_drag_end();
    EXPECT_FALSE(shell::widgets::widget_drag_in_progress());
}
