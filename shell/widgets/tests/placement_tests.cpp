/*
 * Checks the arithmetic that turns a widget's stored size and place into a window rectangle and
 * back. A place is a monitor name plus two fractions of the free space, meaning the work area less
 * the widget; x and y count only when no place is stored, and a place is then derived from them.
 * Tables set inputs beside results worked out by hand. The drag test works on state outside its
 * own body, so it ends the drag it began.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "shell/widgets/drag.h"
#include "shell/widgets/placement.h"

using shell::services::MonitorInfo;
using shell::widgets::widget_place_from_rect;

TEST(WidgetPlace, NearestMonitorAndClampedFractions) {
    const std::vector<MonitorInfo> two = {
        {"A", 0, 0, 1920, 1040, 1.0, true},
        {"B", 1920, 0, 1280, 984, 1.0, false},
    };
    // Each fraction is the distance from the monitor's corner divided by the free space. For x
    // 2000 and width 300 on B that is (2000 - 1920) / (1280 - 300) = 80 / 980. The centre of the
    // rectangle picks the monitor: 1770 plus half of 300 is 1920, exactly where A ends and B
    // begins.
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
        // EXPECT_EQ compares floats exactly, so the result must have the same bits as the float
        // quotient in the table.
        EXPECT_EQ(p.fx, c.fx) << c.x << "," << c.y;
        EXPECT_EQ(p.fy, c.fy) << c.x << "," << c.y;
    }
}

TEST(WidgetDrag, NoDragUntilOneBeginsAndAfterItEnds) {
    EXPECT_FALSE(shell::widgets::widget_drag_in_progress());
    shell::widgets::begin_drag_context({.window = 7});
    EXPECT_TRUE(shell::widgets::widget_drag_in_progress());
    // A second begin replaces the first context instead of stacking on it, so the single end below
    // clears the drag.
    shell::widgets::begin_drag_context({.window = 9});
    EXPECT_EQ(shell::widgets::current_drag_context()->window, 9);
    shell::widgets::widget_drag_end();
    EXPECT_FALSE(shell::widgets::widget_drag_in_progress());
}

namespace {

using shell::settings::Place;
using shell::settings::Widget;
using shell::widgets::PlacementRect;

// Three screens: a 150 % primary at the origin, a 125 % one to its right whose work area starts
// below a top bar, a 100 % one to the left of the origin.
const std::vector<MonitorInfo> k_three = {
    {"\\\\.\\DISPLAY1", 0, 0, 2880, 1560, 1.5, true},
    {"\\\\.\\DISPLAY2", 2880, 100, 2400, 1300, 1.25, false},
    {"\\\\.\\DISPLAY3", -1920, 40, 1920, 1000, 1.0, false},
};

// Position and size are logical units, before any monitor scale. Passing nullopt as the place
// selects the path that derives one from x and y.
Widget widget(int32_t x, int32_t y, uint32_t w, uint32_t h, std::optional<Place> place) {
    Widget out;
    out.kind = "clock";
    out.enabled = true;
    out.x = x;
    out.y = y;
    out.w = w;
    out.h = h;
    out.place = std::move(place);
    return out;
}

}  // namespace

TEST(WidgetPlacement, RectangleFromThePlaceOnItsMonitor) {
    // The size is scaled first, then the fraction applies to the space left over. On DISPLAY2 the
    // minimum becomes 120 * 1.25 = 150 by 60 * 1.25 = 75, so the middle is 2880 + 0.5 * (2400 -
    // 150) = 4005 and 100 + 0.5 * (1300 - 75) = 712.5, which becomes 713.
    const struct {
        const char* what;
        Widget widget;
        PlacementRect rect;
        std::optional<Place> derived;
    } cases[] = {
        {"a monitor no longer there: the first one, at the same fractions",
         widget(0, 0, 300, 200, Place{"\\\\.\\DISPLAY9", 1.0f, 0.0f}),
         {2430, 0, 450, 300},
         std::nullopt},
        {"an empty name, fractions out of range clamped",
         widget(0, 0, 300, 200, Place{"", 2.0f, -1.0f}),
         {2430, 0, 450, 300},
         std::nullopt},
        {"the minimum is 120 by 60 scaled pixels; half a pixel rounds away from zero",
         widget(0, 0, 10, 10, Place{"\\\\.\\DISPLAY2", 0.5f, 0.5f}),
         {4005, 713, 150, 75},
         std::nullopt},
        {"wider than the work area: 16 pixels of travel are kept",
         widget(0, 0, 5000, 400, Place{"\\\\.\\DISPLAY3", 0.0f, 1.0f}),
         {-1920, 640, 1904, 400},
         std::nullopt},
        {"no place: x and y at the first monitor's scale, the place derived there",
         widget(100, 100, 300, 200, std::nullopt),
         {150, 150, 450, 300},
         Place{"\\\\.\\DISPLAY1", static_cast<float>(150.0 / 2430.0),
               static_cast<float>(150.0 / 1260.0)}},
        {"no place, a point on another monitor: its scale sizes the window",
         widget(2000, 200, 300, 200, std::nullopt),
         {3000, 300, 375, 250},
         Place{"\\\\.\\DISPLAY2", static_cast<float>(120.0 / 2025.0),
               static_cast<float>(200.0 / 1050.0)}},
    };
    for (const auto& c : cases) {
        // Without a place two scales are involved: 2000 * 1.5 = 3000 uses the first monitor's
        // scale and lands on DISPLAY2, whose scale then gives the width 300 * 1.25 = 375 and the
        // fraction (3000 - 2880) / (2400 - 375).
        const auto p = shell::widgets::widget_placement(k_three, c.widget);
        EXPECT_EQ(p.rect, c.rect) << c.what << ": " << p.rect.x << "," << p.rect.y << ","
                                  << p.rect.w << "," << p.rect.h;
        // The derived place stays empty when the widget already has one, even if its monitor is
        // gone.
        EXPECT_EQ(p.derived, c.derived) << c.what;
    }
}

TEST(WidgetPlacement, DerivedPlaceGivesBackTheSameRectangle) {
    const Widget old = widget(2000, 200, 300, 200, std::nullopt);
    const auto first = shell::widgets::widget_placement(k_three, old);
    ASSERT_TRUE(first.derived);
    // x and y are 0 here, so the rectangle can only come from the derived place. Its float
    // fractions must round back to the same pixels, or a widget would creep when its place is
    // stored and used again.
    const auto again =
        shell::widgets::widget_placement(k_three, widget(0, 0, 300, 200, first.derived));
    EXPECT_EQ(again.rect, first.rect);
    EXPECT_FALSE(again.derived);
}

TEST(WidgetPlacement, StoredBoxIsLogicalWithItsMinimum) {
    using shell::widgets::LogicalBox;
    // Pixels are divided by the scale and then rounded. The minimum of 120 by 80 applies to the
    // logical size. In the last row 1e6 / 0.0001 is 1e10, beyond 32 bits, so each field stops at
    // its own limit.
    const struct {
        double scale, left, top, width, height;
        LogicalBox box;
    } cases[] = {
        {1.25, 0, 0, 250, 125, {0, 0, 200, 100}},
        {1.0, 10, 20, 100, 50, {10, 20, 120, 80}},
        {1.5, -3.75, 3.75, 300, 300, {-3, 3, 200, 200}},  // -2.5 and 2.5: away from zero
        {0.0001, 1e6, -1e6, 1e6, 1e6, {INT32_MAX, INT32_MIN, UINT32_MAX, UINT32_MAX}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::widgets::widget_logical_box(c.scale, c.left, c.top, c.width, c.height),
                  c.box)
            << c.scale << " " << c.left;
    }
}

TEST(WidgetPlacement, ConversionsRoundHalfAwayAndSaturate) {
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so the helpers
    // have to settle such values themselves. Negative input stops at 0 when unsigned: -2.5 gives
    // -3 and 0.
    const struct {
        double v;
        int32_t i;
        uint32_t u;
    } cases[] = {
        {2.5, 3, 3},
        {-2.5, -3, 0},
        {2.49, 2, 2},
        {1e12, INT32_MAX, UINT32_MAX},
        {-1e12, INT32_MIN, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {std::numeric_limits<double>::infinity(), INT32_MAX, UINT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::widgets::to_i32(c.v), c.i) << c.v;
        EXPECT_EQ(shell::widgets::to_u32(c.v), c.u) << c.v;
    }
}

TEST(WidgetPlacement, GlideEasesOutAndEndsOnTheTarget) {
    using shell::widgets::glide_point;
    using shell::widgets::GlidePoint;
    // The figures fit a cubic ease-out over 18 steps: 1 - (17/18)^3 is about 0.158, times 180
    // gives 28, and halfway 1 - 0.5^3 = 0.875 gives 157.5, rounded to 158.
    EXPECT_EQ(glide_point(1, 0, 0, 180, -180), (GlidePoint{28, -28}));
    EXPECT_EQ(glide_point(9, 0, 0, 180, -180), (GlidePoint{158, -158}));
    EXPECT_EQ(glide_point(18, 7, 9, 180, -180), (GlidePoint{180, -180}));
    int32_t last = 0;
    for (int k = 1; k <= shell::widgets::k_glide_steps; ++k) {
        const int32_t x = glide_point(k, 0, 0, 1000, 0).x;
        // Equal neighbours are allowed because the last steps can round to the same pixel; a step
        // backwards is not.
        EXPECT_GE(x, last) << k;
        last = x;
    }
}
