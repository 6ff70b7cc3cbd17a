// The layouts' rectangles, placement by the visible frame, and the glide between them.
#include <string>
#include <vector>

#include "shell/wm/tests/fixture.h"
#include "win/monitors.h"
#include "win/wm_facts.h"

namespace shell::wm::tests {
namespace {

using win::Rect;

// Covers tiling from the arithmetic up to moved windows. The tests of tile_rects and frame_rect
// are pure calculation and need no fixture; those of place_window and relayout run on simulated
// windows and monitors and read the resulting rectangles back. Expected values are exact pixels,
// so a change in rounding, in the order of tiles or in the handling of gaps shows up here.
class Tiling : public WmTest {};

TEST(TileRects, MatchTheWorkedValuesOfBothLayouts) {
    // The work area (0, 0, 1920, 1040) less an outer gap of 10, inner gap 8.
    const Rect area{10, 10, 1910, 1030};
    struct Case {
        const char* layout;
        size_t n;
        float ratio;
        std::vector<Rect> expected;
    };
    // Two windows at 0.55 share 1900 - 8 = 1892 pixels, giving a master of 1040 (1040.6 cut off)
    // from 10 to 1050. Ratios of 0.9 and 0.1 are held to 0.85 and 0.15. The name is matched
    // exactly, so "Grid" and "columns" both get the master-stack layout.
    const std::vector<Case> cases = {
        {"master-stack", 1, 0.55f, {{10, 10, 1910, 1030}}},
        {"grid", 1, 0.55f, {{10, 10, 1910, 1030}}},
        {"master-stack",
         3,
         0.55f,
         {{10, 10, 1050, 1030}, {1058, 10, 1910, 516}, {1058, 524, 1910, 1030}}},
        {"master-stack", 2, 0.9f, {{10, 10, 1618, 1030}, {1626, 10, 1910, 1030}}},
        {"master-stack", 2, 0.1f, {{10, 10, 293, 1030}, {301, 10, 1910, 1030}}},
        {"grid", 2, 0.55f, {{10, 10, 956, 1030}, {964, 10, 1910, 1030}}},
        {"grid", 3, 0.55f, {{10, 10, 956, 516}, {964, 10, 1910, 516}, {10, 524, 1910, 1030}}},
        {"grid",
         5,
         0.55f,
         {{10, 10, 638, 516},
          {646, 10, 1274, 516},
          {1282, 10, 1910, 516},
          {10, 524, 956, 1030},
          {964, 524, 1910, 1030}}},
        {"Grid", 2, 0.55f, {{10, 10, 1050, 1030}, {1058, 10, 1910, 1030}}},
        {"columns", 2, 0.55f, {{10, 10, 1050, 1030}, {1058, 10, 1910, 1030}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tile_rects(area, c.n, c.layout, 8, c.ratio), c.expected)
            << c.layout << " " << c.n << " " << c.ratio;
    }
    // Seven windows make three columns and three rows of (1020 - 16) / 3 = 334 pixels. The third
    // row starts at 10 + 2 * 342 = 694, and its single window takes the full width.
    const auto seven = tile_rects(area, 7, "grid", 8, 0.55f);
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven[0], (Rect{10, 10, 638, 344}));
    EXPECT_EQ(seven[6], (Rect{10, 694, 1910, 1028}));  // two pixels stay empty at the bottom
}

TEST(TileRects, ANonNumericRatioGivesAnEmptyMaster) {
    // The master's width becomes 0 through saturate, which keeps a meaningless float from reaching
    // the integer cast.
    const auto r = tile_rects({0, 0, 1000, 1000}, 2, "master-stack", 0, std::nanf(""));
    EXPECT_EQ(r[0], (Rect{0, 0, 0, 1000}));
}

TEST(FrameRect, EasesOutOverSixFrames) {
    const Rect from{0, 0, 100, 100};
    const Rect to{1000, 0, 1100, 100};
    // At frame 1 the remaining part is 5/6, its cube is 0.579, and so 0.421 of the 1000 pixels is
    // covered. Frame 6 is left out because relayout uses the target itself there.
    const std::vector<int32_t> lefts = {421, 704, 875, 963, 995};
    for (int f = 1; f <= 5; ++f) {
        EXPECT_EQ(frame_rect(from, to, f).left, lefts[static_cast<size_t>(f - 1)]) << f;
    }
    // The way back covers the same distance at the same frame, since the offset from the start is
    // what gets rounded.
    EXPECT_EQ(frame_rect(to, from, 1).left, 1000 - 421);
}

TEST_F(Tiling, PlaceWindowAddsTheInvisibleBordersAndRestoresAMaximisedWindow) {
    const auto w = app("Editor", process("editor.exe"), {0, 0, 500, 500});
    // The visible frame is 7 pixels inside the window at the left, right and bottom, and flush
    // with it at the top.
    win::sim::set_frame_inset(w, {7, 0, 7, 7});
    place_window(w, {10, 10, 950, 1030});
    // The window itself is larger than the target by those margins: 10 - 7 = 3 at the left and 950
    // + 7 = 957 at the right.
    EXPECT_EQ(win::get_window_rect(w), (Rect{3, 10, 957, 1037}));
    EXPECT_EQ(win::dwm_frame_bounds(w), (Rect{10, 10, 950, 1030}));

    win::show_window(w, win::k_sw_showmaximized);
    // Without frame bounds the margins count as 0, so the window's own rectangle lands on the
    // target.
    win::sim::fail_call("DwmGetWindowAttribute", 0, -1);
    place_window(w, {0, 0, 100, 100});
    EXPECT_FALSE(win::is_zoomed(w));
    EXPECT_EQ(win::get_window_rect(w), (Rect{0, 0, 100, 100}));
}

TEST_F(Tiling, RelayoutTilesEachMonitorInItsOwnWorkAreaAndSkipsOneThatCannotBeRead) {
    win::sim::SimMonitor left{{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}};
    // The second monitor loses 40 pixels at the top instead of the bottom, which shows that the
    // work area's own origin is used.
    win::sim::SimMonitor right{
        {"\\\\.\\DISPLAY2", {1920, 0, 3840, 1080}, {1920, 40, 3840, 1080}, false}};
    win::sim::set_monitors({left, right});
    const auto a = app("A", process("a.exe"), {100, 100, 600, 600});
    const auto b = app("B", process("b.exe"), {2000, 100, 2600, 600});
    const auto c = app("C", process("c.exe"), {200, 100, 700, 600});
    const auto floating = app("F", process("f.exe"), {300, 300, 400, 400});
    const auto minimised = app("M", process("m.exe"), {300, 300, 800, 800});
    win::show_window(minimised, win::k_sw_minimize);
    const auto other_ws = app("O", process("o.exe"), {300, 300, 800, 800});
    // The order in this list decides the tiles. On the left monitor a becomes the master and c the
    // stack, although b stands between them.
    const std::vector<ManagedWindow> list = {{a, 0, false},         {b, 0, false},
                                             {floating, 0, true},   {c, 0, false},
                                             {minimised, 0, false}, {other_ws, 1, false}};
    relayout(list, 0, {"master-stack", 8, 10, 0.6f}, false);
    // The master gets 1892 * 0.6 = 1135 pixels, from 10 to 1145, and c starts 8 pixels further on.
    EXPECT_EQ(win::get_window_rect(a), (Rect{10, 10, 1145, 1030}));
    EXPECT_EQ(win::get_window_rect(c), (Rect{1153, 10, 1910, 1030}));
    EXPECT_EQ(win::get_window_rect(b), (Rect{1930, 50, 3830, 1070}));
    EXPECT_EQ(win::get_window_rect(floating), (Rect{300, 300, 400, 400}));
    EXPECT_EQ(win::get_window_rect(other_ws), (Rect{300, 300, 800, 800}));

    right.info_fails = true;
    // The simulated system was handed copies, so the changed monitor has to be passed in again.
    win::sim::set_monitors({left, right});
    // Moved out of its tile, so that a relayout which wrongly touched it would be noticed.
    win::set_window_pos(b, 0, 2000, 100, 600, 500, win::k_swp_nozorder);
    relayout(list, 0, {"grid", 8, 10, 0.5f}, false);
    EXPECT_EQ(win::get_window_rect(b), (Rect{2000, 100, 2600, 600}));
    EXPECT_EQ(win::get_window_rect(a), (Rect{10, 10, 956, 1030}));
}

TEST_F(Tiling, TheAnimationEndsOnTheTargetAndMovesAMaximisedWindowOnlyThere) {
    const auto a = app("A", process("a.exe"), {100, 100, 600, 600});
    const auto b = app("B", process("b.exe"), {100, 100, 600, 600});
    win::show_window(b, win::k_sw_showmaximized);
    relayout({{a, 0, false}, {b, 0, false}}, 0, {"grid", 0, 0, 0.5f}, true);
    // The rectangles are exact because the last step uses the computed tiles and not an
    // interpolated position.
    EXPECT_EQ(win::get_window_rect(a), (Rect{0, 0, 960, 1032}));
    EXPECT_EQ(win::get_window_rect(b), (Rect{960, 0, 1920, 1032}));
    EXPECT_FALSE(win::is_zoomed(b));
}

}  // namespace
}  // namespace shell::wm::tests
