// Where the pop-ups and the start menu go in a work area, one row per bar position and scale.
#include <gtest/gtest.h>

#include <optional>

#include "shell/services/placement.h"

using namespace shell::services;

TEST(PopupPlace, FollowsTheBarAndKeepsInsideTheWorkArea) {
    struct Case {
        const char* what;
        PopupInputs in;
        PopupPlace expected;
    };
    // The work area and bars are in physical pixels. Each bar is 32 thick and lies inside the work
    // area, so the expected places show the pop-up clearing the bar itself.
    const RectI wa{0, 0, 1920, 1032};
    const RectI top_bar{0, 0, 1920, 32};
    const RectI right_bar{1888, 0, 1920, 1032};
    const RectI left_bar{0, 0, 32, 1032};
    const RectI bottom_bar{0, 1000, 1920, 1032};
    // The gap is 8 at scale 1. Against the right edge x is 1920 - 380 - 8 = 1532, and below the
    // top bar y is 32 + 8 = 40. An anchor of 600 is centred at 600 - 190 = 410, while 50 would
    // give -140 and is moved to 8. Along a side bar the height is centred instead: 500 - 330 =
    // 170. At scale 1.5 the expected width stays 380, but x counts it as 570 pixels: 2880 - 570 -
    // 12 = 2298.
    const Case cases[] = {
        {"top bar, no anchor: right edge, one gap below the bar",
         {1.0, wa, top_bar, "top", std::nullopt, "right", 380, 660},
         {1532, 40, 380, 660}},
        {"top bar, anchor in the island: centred on it",
         {1.0, wa, top_bar, "top", 600, "island", 380, 660},
         {410, 40, 380, 660}},
        {"top bar, anchor near the left: one gap inside",
         {1.0, wa, top_bar, "top", 50, "island", 380, 660},
         {8, 40, 380, 660}},
        {"top bar, anchor in the right zone: right edge",
         {1.0, wa, top_bar, "top", 600, "right", 380, 660},
         {1532, 40, 380, 660}},
        {"bottom bar: one gap above it",
         {1.0, wa, bottom_bar, "bottom", std::nullopt, "right", 400, 600},
         {1512, 392, 400, 600}},
        {"right bar, no anchor: left of the bar, at the top",
         {1.0, wa, right_bar, "right", std::nullopt, "right", 380, 660},
         {1500, 8, 380, 660}},
        {"right bar, right zone with an anchor: bottom of the work area",
         {1.0, wa, right_bar, "right", 700, "right", 380, 660},
         {1500, 364, 380, 660}},
        {"right bar, anchor in the island: centred, kept inside",
         {1.0, wa, right_bar, "right", 100, "island", 380, 660},
         {1500, 8, 380, 660}},
        {"left bar: right of the bar",
         {1.0, wa, left_bar, "left", 500, "island", 380, 660},
         {40, 170, 380, 660}},
        {"no bar: top right corner",
         {1.0, wa, std::nullopt, "top", std::nullopt, "right", 380, 660},
         {1532, 8, 380, 660}},
        {"tiny work area: 320 high at the top of the work area",
         {1.0, {0, 0, 800, 300}, RectI{0, 0, 800, 32}, "top", std::nullopt, "right", 380, 660},
         {412, 0, 380, 320}},
        {"scale 1.5: gap of 12, sizes in pixels",
         {1.5, {0, 0, 2880, 1620}, RectI{0, 0, 2880, 48}, "top", std::nullopt, "right", 380, 660},
         {2298, 60, 380, 660}},
    };
    for (const auto& c : cases) {
        auto p = place_popup(c.in);
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_DOUBLE_EQ(p.width, c.expected.width) << c.what;
        EXPECT_DOUBLE_EQ(p.height, c.expected.height) << c.what;
    }
}

TEST(StartMenuPlace, SizesAndPlacesInTheWorkArea) {
    struct Case {
        double left, top, w, h, scale;
        bool left_layout;
        StartPlace expected;
    };
    // Expected values are in scaled units with a margin of 12. 1920 × 1080 at 1.5 is 1280 × 720,
    // so the height is 720 - 24 = 696 and the centred x is (1280 - 680) / 2 = 300; the left layout
    // puts x at 12. On 2560 × 1400 the height stops at 720, leaving (1400 - 720) / 2 = 340 above.
    // 640 × 480 at 1.5 is only 320 high, which the menu fills without a margin. The last row shows
    // the work area's own left edge being added: 1920 + 12 = 1932.
    const Case cases[] = {
        {0, 0, 1920, 1080, 1.5, false, {680, 696, 300, 12}},
        {0, 0, 1920, 1080, 1.5, true, {680, 696, 12, 12}},
        {0, 0, 2560, 1400, 1.0, false, {680, 720, 940, 340}},
        {0, 0, 640, 480, 1.5, false, {420, 320, (640 / 1.5 - 420) / 2, 0}},
        {1920, 0, 800, 600, 1.0, true, {680, 576, 1932, 12}},
    };
    for (const auto& c : cases) {
        auto p = start_menu_place(c.left, c.top, c.w, c.h, c.scale, c.left_layout);
        EXPECT_DOUBLE_EQ(p.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(p.height, c.expected.height) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(p.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(p.y, c.expected.y) << c.w << "x" << c.h;
    }
}
