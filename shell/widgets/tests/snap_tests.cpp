/*
 * Pins down how a moved or resized widget snaps, which guide lines it reports and how that state
 * is written as JSON. A drag context holds distances scaled for the monitor; the move and resize
 * functions change a rectangle in place and return guides, and append_grid_state turns context,
 * rectangle and guides into text relative to the monitor. In a move each axis is settled
 * separately: the nearest candidate within the snap distance wins, otherwise the grid, if there is
 * one. Expected values are exact pixels, so a changed rounding rule or candidate order shows up as
 * a failing row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json.h"
#include "shell/widgets/snap.h"

using shell::widgets::append_grid_state;
using shell::widgets::apply_drag_settings;
using shell::widgets::DragContext;
using shell::widgets::DragSettings;
using shell::widgets::Guide;
using shell::widgets::GuideKind;
using shell::widgets::widget_drag_move;
using shell::widgets::widget_drag_resize;
using win::Rect;

namespace {

// A 1920 × 1080 monitor whose taskbar leaves a 1040 pixel high work area.
DragContext context(double scale, uint32_t grid, std::vector<Rect> others = {}) {
    DragContext c;
    c.work = {0, 0, 1920, 1040};
    c.monitor = {0, 0, 1920, 1080};
    c.others = std::move(others);
    // The 8 comes back in the radius column of the scaling test as 8 * 1.4 * scale.
    apply_drag_settings(c, DragSettings{grid, 8, true, true, true}, scale);
    return c;
}

// Takes a size, whereas Rect holds edges: box(300, 600, 200, 100) is {300, 600, 500, 700}.
Rect box(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {x, y, x + w, y + h};
}

// Joins the guides in the order they were returned, with a space after each, so the expected
// strings also check the order and end in a space.
std::string describe(const std::vector<Guide>& guides) {
    std::string s;
    for (const Guide& g : guides) {
        s += std::string(shell::widgets::guide_kind_name(g.kind)) + "(" + std::to_string(g.x1) +
             "," + std::to_string(g.y1) + "," + std::to_string(g.x2) + "," + std::to_string(g.y2) +
             ") ";
    }
    return s;
}

}  // namespace

TEST(DragContext, ScaledValuesRoundHalfAwayAndNeverGoBelowOne) {
    // The snap distance is 10 scaled pixels: at 1.25 that is 12.5, which gives 13. The gap follows
    // the grid when there is one, so at 1.75 with grid 10 it is 18, while the margin is 16 * 1.75
    // = 28.
    const struct {
        double scale;
        uint32_t grid;
        double want_scale;
        int32_t grid_px, margin, gap, snap, min_w, min_h;
        double radius;
    } cases[] = {
        {1.0, 16, 1.0, 16, 16, 16, 10, 120, 80, 8 * 1.4},
        {1.25, 16, 1.25, 20, 20, 20, 13, 150, 100, 8 * 1.4 * 1.25},
        {1.5, 16, 1.5, 24, 24, 24, 15, 180, 120, 8 * 1.4 * 1.5},
        {1.75, 10, 1.75, 18, 28, 18, 18, 210, 140, 8 * 1.4 * 1.75},  // 17.5 rounds up
        {1.0, 0, 1.0, 0, 16, 16, 10, 120, 80, 8 * 1.4},    // no grid: the gap is the margin
        {0.5, 16, 1.0, 16, 16, 16, 10, 120, 80, 8 * 1.4},  // below 96 DPI counts as 96
    };
    for (const auto& t : cases) {
        const DragContext c = context(t.scale, t.grid);
        EXPECT_EQ(c.scale, t.want_scale) << t.scale;
        EXPECT_EQ(c.grid, t.grid_px) << t.scale;
        EXPECT_EQ(c.margin, t.margin) << t.scale;
        EXPECT_EQ(c.gap, t.gap) << t.scale;
        EXPECT_EQ(c.snap_distance, t.snap) << t.scale;
        // The minimum is computed from the context's scale, which was already raised to 1, so a
        // raw scale of 0.5 still gives 120 by 80.
        EXPECT_EQ(shell::widgets::min_drag_width(c.scale), t.min_w) << t.scale;
        EXPECT_EQ(shell::widgets::min_drag_height(c.scale), t.min_h) << t.scale;
        // Unlike the other distances the radius is not rounded to whole pixels, hence the
        // comparison with a small tolerance.
        EXPECT_DOUBLE_EQ(c.radius, t.radius) << t.scale;
    }
}

TEST(WidgetDragMove, SnapsToTheNearestCandidateElseTheGrid) {
    const Rect a = box(300, 600, 200, 100);
    // The left edges of a and b are 20 apart, so a widget at 310 is 10 from both and only the list
    // order can decide.
    const Rect b = box(320, 800, 200, 100);
    // At scale 1 the snap distance is 10, and exactly 10 still snaps. Left 26 is 10 from the inset
    // line at 16 and 10 from the other widget at 36, and the screen line wins. Left 28 is 12 from
    // the line, so the grid takes it: 28 / 16 = 1.75 rounds to 2, giving 32.
    const struct {
        const char* name;
        double scale;
        uint32_t grid;
        std::vector<Rect> others;
        Rect in;
        Rect out;
        const char* guides;
    } cases[] = {
        {"inset line 5 px away",
         1,
         16,
         {},
         box(21, 304, 200, 100),
         box(16, 304, 200, 100),
         "screen(16,0,16,1040) "},
        {"12 px away takes the grid",
         1,
         16,
         {},
         box(28, 304, 200, 100),
         box(32, 304, 200, 100),
         ""},
        {"grid rounds half away from zero",
         1,
         16,
         {},
         box(40, 312, 200, 100),
         box(48, 320, 200, 100),
         ""},
        {"right inset line",
         1,
         16,
         {},
         box(1700, 304, 200, 100),
         box(1704, 304, 200, 100),
         "screen(1904,0,1904,1040) "},
        {"work-area centre spans the work area",
         1,
         16,
         {},
         box(855, 470, 200, 100),
         box(860, 470, 200, 100),
         "centre(960,0,960,1040) centre(0,520,1920,520) "},
        {"screen wins a tie with another widget",
         1,
         16,
         {box(36, 600, 200, 100)},
         box(26, 304, 200, 100),
         box(16, 304, 200, 100),
         "screen(16,0,16,1040) "},
        {"others in list order",
         1,
         16,
         {a, b},
         box(310, 304, 200, 100),
         box(300, 304, 200, 100),
         "edge(300,304,300,700) "},
        {"edges before gaps",
         1,
         16,
         {a},
         box(506, 304, 4, 100),
         box(496, 304, 4, 100),
         "edge(500,304,500,700) "},
        {"gap after another widget, grid 0",
         1,
         0,
         {a},
         box(520, 303, 200, 100),
         box(516, 303, 200, 100),
         "gap(500,353,516,353) "},
        {"gap before another widget",
         1,
         16,
         {a},
         box(80, 304, 200, 100),
         box(84, 304, 200, 100),
         "gap(284,354,300,354) "},
        {"grid 0 leaves a free position alone",
         1,
         0,
         {},
         box(301, 303, 200, 100),
         box(301, 303, 200, 100),
         ""},
        {"scale 1.5 grid", 1.5, 16, {}, box(61, 305, 200, 100), box(72, 312, 200, 100), ""},
        {"both axes, x guides first",
         1,
         16,
         {a},
         box(302, 606, 50, 40),
         box(300, 600, 50, 40),
         "edge(300,600,300,700) edge(300,600,500,600) "},
    };
    for (const auto& t : cases) {
        // In the row on edges before gaps both candidates are 10 away: the right edge at 510 could
        // go to 500, and the left edge at 506 could go to 500 + 16 = 516. Equal distances make the
        // order of candidates decide.
        const DragContext c = context(t.scale, t.grid, t.others);
        Rect r = t.in;
        // Guides describe the rectangle after snapping. For the gap before another widget the
        // right edge goes from 280 to 300 - 16 = 284, and the line runs from 284 to 300 at half
        // the height, 304 + 50. A coordinate already on a line still reports it: 470 + 50 is the
        // centre at 520.
        const auto guides = widget_drag_move(c, r);
        EXPECT_EQ(r, t.out) << t.name << ": " << r.left << "," << r.top << "," << r.right << ","
                            << r.bottom;
        EXPECT_EQ(describe(guides), t.guides) << t.name;
    }
}

TEST(WidgetDragMove, ExtremeRectanglesSaturateInsteadOfWrapping) {
    const DragContext c = context(1, 16);
    const int32_t top = std::numeric_limits<int32_t>::max();
    // The grid point past the last one there is, and a far edge beyond the range.
    Rect r{top - 5, top - 90, top, top - 10};
    // The left edge rounds to 2147483648, one past the range, and stops at the maximum; the right
    // edge stops there too, so the width of 5 is lost. The top has room: it goes from 90 to 95
    // below the maximum, a multiple of 16, and the height of 80 is kept.
    widget_drag_move(c, r);
    EXPECT_EQ(r, (Rect{top, top - 95, top, top - 15}));
}

TEST(WidgetDragResize, SnapsTheMovingEdgesAndTheMinimumWins) {
    // None of its edges is near the widget being resized, so only its height of 150 can attract
    // that widget.
    const Rect tall = box(1000, 400, 200, 150);
    // The edge numbers are those of the Windows WM_SIZING message: 1 left, 2 right, 3 top, 4 top
    // left, 6 bottom, 8 bottom right. Edges that the number does not name stay where they are,
    // even off the grid.
    const struct {
        const char* name;
        double scale;
        std::vector<Rect> others;
        Rect in;
        int edge;
        Rect out;
        const char* guides;
    } cases[] = {
        {"right edge to the inset line",
         1,
         {},
         {100, 96, 1898, 400},
         2,
         {100, 96, 1904, 400},
         "screen(1904,0,1904,1040) "},
        {"bottom edge takes another's height",
         1,
         {tall},
         {100, 100, 300, 245},
         6,
         {100, 100, 300, 250},
         "size(308,100,308,250) size(1208,400,1208,550) "},
        {"left edge at scale 1.5 stops at the minimum",
         1.5,
         {box(330, 0, 100, 50)},
         {333, 100, 500, 400},
         1,
         {320, 100, 500, 400},
         "edge(330,0,330,400) "},
        {"top edge stops at the minimum height",
         1,
         {},
         {100, 390, 300, 400},
         3,
         {100, 320, 300, 400},
         ""},
        {"bottom right falls back to the grid",
         1,
         {},
         {100, 100, 331, 229},
         8,
         {100, 100, 336, 224},
         ""},
        {"top left snaps both",
         1,
         {},
         {21, 12, 300, 400},
         4,
         {16, 16, 300, 400},
         "screen(16,0,16,1040) screen(0,16,1920,16) "},
        {"right edge to the gap before another",
         1,
         {box(400, 100, 100, 100)},
         {100, 100, 390, 300},
         2,
         {100, 100, 384, 300},
         "gap(384,200,400,200) "},
        {"edge 0 changes nothing", 1, {}, {21, 12, 300, 400}, 0, {21, 12, 300, 400}, ""},
        {"edge 9 changes nothing", 1, {}, {21, 12, 300, 400}, 9, {21, 12, 300, 400}, ""},
    };
    for (const auto& t : cases) {
        // Snapping comes first and the minimum afterwards. At scale 1.5 the left edge goes from
        // 333 to 330, but 500 - 330 = 170 is below the minimum of 180, so it ends at 320. The
        // guide at 330 is reported all the same.
        const DragContext c = context(t.scale, 16, t.others);
        Rect r = t.in;
        // A height of 145 is within 10 of the other widget's 150, so the bottom goes from 245 to
        // 250. Two guides then mark the equal heights, each 8 pixels to the right of its widget:
        // 300 + 8 and 1200 + 8.
        const auto guides = widget_drag_resize(c, r, t.edge);
        EXPECT_EQ(r, t.out) << t.name << ": " << r.left << "," << r.top << "," << r.right << ","
                            << r.bottom;
        EXPECT_EQ(describe(guides), t.guides) << t.name;
    }
}

TEST(GridState, RelativeToTheMonitorInKeyOrder) {
    DragContext c = context(1, 16, {{2000, 100, 2200, 200}});
    // This monitor starts at x 1920, which is subtracted from each x: 1936 becomes 16 and 2000
    // becomes 80. Rectangles are written as x, y, width and height, while guides keep both end
    // points.
    c.monitor = {1920, 0, 3840, 1080};
    c.work = {1920, 0, 3840, 1040};
    const std::vector<Guide> guides = {{GuideKind::Screen, 1936, 0, 1936, 1040}};
    std::string text;
    append_grid_state(text, c, {1936, 300, 2136, 400}, guides, false);
    EXPECT_EQ(text, R"({"show":true,"grid":16,"work":[0,0,1920,1040],"margin":16,)"
                    R"("others":[[80,100,200,100]],"moving":[16,300,200,100],)"
                    R"("guides":[{"kind":"screen","x1":16,"y1":0,"x2":16,"y2":1040}],)"
                    R"("free":false,"radius":11.2})");
    // ordered_json keeps the keys as it read them, so an identical dump shows that the appended
    // text is valid, compact JSON.
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(), text);

    // JSON has no NaN or infinity, so such a radius must be written as null, or the whole state
    // would fail to parse.
    const struct {
        bool guides_on;
        bool free;
        double radius;
        size_t guides;
        const char* radius_text;
    } cases[] = {
        {false, false, 11.2, 0, "11.2"},  // snapping still happens; the overlay draws no guide
        {true, true, 11.2, 1, "11.2"},
        {true, false, std::numeric_limits<double>::quiet_NaN(), 1, "null"},
        {true, false, std::numeric_limits<double>::infinity(), 1, "null"},
    };
    for (const auto& t : cases) {
        // The context is shared by the rows, so both fields are set afresh each time. The same
        // guide is passed in throughout; the flag in the context decides whether it is written.
        c.guides = t.guides_on;
        c.radius = t.radius;
        std::string s;
        append_grid_state(s, c, {1936, 300, 2136, 400}, guides, t.free);
        const auto j = base::Json::parse(s);
        EXPECT_EQ(j["guides"].size(), t.guides);
        EXPECT_EQ(j["free"], t.free);
        EXPECT_EQ(j["radius"].dump(), t.radius_text);
    }
}

TEST(GridState, HiddenStateClearsEverything) {
    // The hidden state has the same keys as a shown one, with zero or empty values, so a reader
    // meets no missing key.
    const auto j = base::Json::parse(shell::widgets::hidden_grid_state());
    EXPECT_EQ(j, base::Json::parse(R"({"show":false,"grid":0,"work":[0,0,0,0],"margin":0,
        "others":[],"moving":[0,0,0,0],"guides":[],"free":false,"radius":0})"));
}
