/*
 * Works out where a dragged or resized widget lands and describes the result for the overlay. For
 * each axis, a list of candidate positions is built from the work area and the other widgets, and
 * the nearest one within reach is taken; the grid is used only when there is none. The rectangle
 * is settled on both axes before guides are made, since a guide on one axis is drawn over the
 * widget's extent on the other. Coordinates are computed in 64 bits and saturated when written
 * back to 32, so extreme rectangles do not overflow.
 */
#include "shell/widgets/snap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "base/codec.h"

namespace shell::widgets {
namespace {

using i64 = int64_t;

// Half away from zero, saturated to 32 bits; not a number gives 0.
int32_t px(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double r = std::round(value);
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(r);
}

// Brings a 64-bit result back to a screen coordinate, stopping at the 32-bit limits instead of
// wrapping.
int32_t sat(i64 v) {
    return static_cast<int32_t>(std::clamp<i64>(v, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

enum class Axis : uint8_t { X, Y };

// One position the moving edge could take. The target is the value that edge gets, while line is
// where the guide is drawn; they differ when the match is made by the far edge, the centre or a
// gap.
struct Candidate {
    i64 target = 0;
    GuideKind kind = GuideKind::Screen;
    i64 line = 0;      // for a gap: where it starts
    i64 gap_end = 0;   // gap only
    size_t other = 0;  // size only
};

struct Span {
    i64 start = 0;
    i64 end = 0;
};
// The extent along the snapping axis, where positions are compared.
Span on_axis(const win::Rect& r, Axis a) {
    return a == Axis::X ? Span{r.left, r.right} : Span{r.top, r.bottom};
}
// The extent on the other axis, which gives a guide line its length.
Span across(const win::Rect& r, Axis a) {
    return a == Axis::X ? Span{r.top, r.bottom} : Span{r.left, r.right};
}

// The nearest candidate within the snap distance; the earlier one wins a tie.
std::optional<Candidate> pick(const std::vector<Candidate>& candidates, i64 value, i64 distance) {
    std::optional<Candidate> best;
    i64 best_d = 0;
    for (const Candidate& c : candidates) {
        const i64 d = c.target > value ? c.target - value : value - c.target;
        // The distance itself still counts as within reach. The strict comparison keeps the
        // earlier candidate on a tie, so the order in which candidates are pushed is their
        // priority, with the work area's first.
        if (d <= distance && (!best || d < best_d)) {
            best = c;
            best_d = d;
        }
    }
    return best;
}

// Grid lines are counted from the origin, not from screen zero. With origin 40 and grid 16, a
// value of 130 is 5.625 steps away, rounds to 6 and becomes 136. The grid divides here, so callers
// test that it is above 0 first.
i64 to_grid(i64 value, i64 origin, i64 grid) {
    const double steps =
        std::round(static_cast<double>(value - origin) / static_cast<double>(grid));
    return origin + static_cast<i64>(steps) * grid;
}

// Each target is a position for the start edge, because a move keeps the size; matching the end
// edge or centre therefore subtracts the size or half of it. For another widget at 500 to 800, a
// moving size of 200 and a gap of 16, the targets are 500, 600, 816, 284 and 550.
void move_candidates(const DragContext& c, Axis a, i64 size, std::vector<Candidate>& out) {
    out.clear();
    const Span w = on_axis(c.work, a);
    const i64 m = c.margin;
    const i64 g = c.gap;
    out.push_back({w.start + m, GuideKind::Screen, w.start + m});
    out.push_back({w.end - m - size, GuideKind::Screen, w.end - m});
    const i64 mid = (w.start + w.end) / 2;
    out.push_back({mid - size / 2, GuideKind::Centre, mid});
    for (const win::Rect& r : c.others) {
        const Span o = on_axis(r, a);
        out.push_back({o.start, GuideKind::Edge, o.start});
        out.push_back({o.end - size, GuideKind::Edge, o.end});
        out.push_back({o.end + g, GuideKind::Gap, o.end, o.end + g});
        out.push_back({o.start - g - size, GuideKind::Gap, o.start - g, o.start});
        const i64 omid = (o.start + o.end) / 2;
        out.push_back({omid - size / 2, GuideKind::Centre, omid});
    }
}

// Only one edge moves, so a target is that edge's own position and no size is subtracted. The
// opposite edge, fixed, is the base for matching another widget's size: fixed at 100 beside a
// widget 300 wide, the end edge is offered 400.
void edge_candidates(const DragContext& c, Axis a, i64 fixed, bool end_edge,
                     std::vector<Candidate>& out) {
    out.clear();
    const Span w = on_axis(c.work, a);
    const i64 m = c.margin;
    const i64 g = c.gap;
    const i64 screen = end_edge ? w.end - m : w.start + m;
    out.push_back({screen, GuideKind::Screen, screen});
    for (size_t i = 0; i < c.others.size(); ++i) {
        const Span o = on_axis(c.others[i], a);
        out.push_back({o.start, GuideKind::Edge, o.start});
        out.push_back({o.end, GuideKind::Edge, o.end});
        if (end_edge) {
            // An end edge can only stop a gap short of another widget's start, and a start edge a
            // gap past its end, so each side offers one gap candidate.
            out.push_back({o.start - g, GuideKind::Gap, o.start - g, o.start});
            out.push_back({fixed + (o.end - o.start), GuideKind::Size, 0, 0, i});
        } else {
            out.push_back({o.end + g, GuideKind::Gap, o.end, o.end + g});
            out.push_back({fixed - (o.end - o.start), GuideKind::Size, 0, 0, i});
        }
    }
}

// Snapping on X gives a vertical line at x = line, and snapping on Y a horizontal one; from and to
// run along the line.
Guide line_guide(GuideKind kind, Axis a, i64 line, i64 from, i64 to) {
    if (a == Axis::X) {
        return {kind, sat(line), sat(from), sat(line), sat(to)};
    }
    return {kind, sat(from), sat(line), sat(to), sat(line)};
}

// Along the line over the widget's own extent, widened over every other widget that has its start,
// end or centre within a pixel of the line.
Guide aligned_guide(const DragContext& c, Axis a, const Candidate& cand, Span own) {
    i64 from = own.start;
    i64 to = own.end;
    // The one-pixel tolerance absorbs the halves lost when centres and sizes are divided by 2.
    auto near = [&](i64 v) { return v - cand.line <= 1 && cand.line - v <= 1; };
    for (const win::Rect& r : c.others) {
        const Span o = on_axis(r, a);
        if (near(o.start) || near(o.end) || near((o.start + o.end) / 2)) {
            const Span oa = across(r, a);
            from = std::min(from, oa.start);
            to = std::max(to, oa.end);
        }
    }
    return line_guide(cand.kind, a, cand.line, from, to);
}

// Expects the rectangle after snapping, since the guide's length or place is read from it.
void add_guides(const DragContext& c, Axis a, const Candidate& cand, const win::Rect& rect,
                std::vector<Guide>& out) {
    const Span own = across(rect, a);
    const Span work_across = across(c.work, a);
    switch (cand.kind) {
        case GuideKind::Screen:
            out.push_back(line_guide(cand.kind, a, cand.line, work_across.start, work_across.end));
            return;
        case GuideKind::Centre: {
            const Span w = on_axis(c.work, a);
            // Work area and widget centres share one kind and are told apart by position, so a
            // widget centred exactly on the work area's middle also gets the full-length line.
            if (cand.line == (w.start + w.end) / 2) {
                out.push_back(
                    line_guide(cand.kind, a, cand.line, work_across.start, work_across.end));
            } else {
                out.push_back(aligned_guide(c, a, cand, own));
            }
            return;
        }
        case GuideKind::Edge:
            out.push_back(aligned_guide(c, a, cand, own));
            return;
        case GuideKind::Gap: {
            // Drawn across the gap, so it runs along the snapping axis.
            const i64 mid = (own.start + own.end) / 2;
            const Axis other_axis = a == Axis::X ? Axis::Y : Axis::X;
            out.push_back(line_guide(cand.kind, other_axis, mid, cand.line, cand.gap_end));
            return;
        }
        case GuideKind::Size: {
            // The index refers to the context's own list, so it must be the same context the
            // candidate was built from. Two lines are drawn 8 pixels outside the resized widget
            // and the one it matches, to show the equal sizes side by side.
            const win::Rect& o = c.others[cand.other];
            if (a == Axis::X) {
                out.push_back(
                    line_guide(cand.kind, Axis::Y, i64{rect.bottom} + 8, rect.left, rect.right));
                out.push_back(line_guide(cand.kind, Axis::Y, i64{o.bottom} + 8, o.left, o.right));
            } else {
                out.push_back(
                    line_guide(cand.kind, Axis::X, i64{rect.right} + 8, rect.top, rect.bottom));
                out.push_back(line_guide(cand.kind, Axis::X, i64{o.right} + 8, o.top, o.bottom));
            }
            return;
        }
    }
}

// One moving edge: its snapped value, and the candidate that took it.
std::optional<Candidate> snap_edge(const DragContext& c, Axis a, int32_t& value, i64 fixed,
                                   bool end_edge, std::vector<Candidate>& scratch) {
    edge_candidates(c, a, fixed, end_edge, scratch);
    auto found = pick(scratch, value, c.snap_distance);
    if (found) {
        value = sat(found->target);
    } else if (c.grid > 0) {
        value = sat(to_grid(value, on_axis(c.work, a).start, c.grid));
    }
    return found;
}

void append_int(std::string& out, i64 v) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
}

void append_box(std::string& out, i64 x, i64 y, i64 w, i64 h) {
    out += '[';
    append_int(out, x);
    out += ',';
    append_int(out, y);
    out += ',';
    append_int(out, w);
    out += ',';
    append_int(out, h);
    out += ']';
}

// Turns edges into x, y, width and height relative to the origin's corner, widening before each
// subtraction so that it cannot overflow.
void append_rect(std::string& out, const win::Rect& r, const win::Rect& origin) {
    append_box(out, i64{r.left} - origin.left, i64{r.top} - origin.top, i64{r.right} - r.left,
               i64{r.bottom} - r.top);
}

}  // namespace

// Fills only the fields that depend on settings and scale; the window and rectangles are left
// alone. Scale comes first and gap last because later values use earlier ones. At scale 1.25 with
// a grid of 16, the grid, margin and gap are each 20 and the snap distance is 12.5 rounded to 13;
// with no grid the gap falls back to the margin.
void apply_drag_settings(DragContext& context, const DragSettings& settings, double scale) {
    context.scale = std::max(scale, 1.0);
    context.radius = settings.radius * 1.4 * context.scale;
    context.grid = px(settings.grid * context.scale);
    context.margin = px(16 * context.scale);
    context.gap = context.grid > 0 ? context.grid : context.margin;
    context.snap_distance = px(10 * context.scale);
    context.snap = settings.snap;
    context.show_grid = settings.show_grid;
    context.guides = settings.guides;
}

// These names go into the overlay's JSON as they stand, so changing one changes what the page
// receives.
std::string_view guide_kind_name(GuideKind kind) {
    switch (kind) {
        case GuideKind::Screen:
            return "screen";
        case GuideKind::Centre:
            return "centre";
        case GuideKind::Edge:
            return "edge";
        case GuideKind::Gap:
            return "gap";
        case GuideKind::Size:
            return "size";
    }
    return "screen";
}

// The fraction is cut off, not rounded; at scale 1.25 the minimum is 150 wide and 100 high.
int32_t min_drag_width(double scale) {
    return sat(static_cast<i64>(120 * scale));
}
int32_t min_drag_height(double scale) {
    return sat(static_cast<i64>(80 * scale));
}

// Snaps each axis on its own, so one may take a candidate while the other falls to the grid. The
// context's snap flag is not read here; the rectangle is snapped whatever it says.
std::vector<Guide> widget_drag_move(const DragContext& c, win::Rect& rect) {
    std::vector<Candidate> scratch;
    scratch.reserve(3 + 5 * c.others.size());
    std::optional<Candidate> found[2];
    for (Axis a : {Axis::X, Axis::Y}) {
        int32_t& start = a == Axis::X ? rect.left : rect.top;
        int32_t& end = a == Axis::X ? rect.right : rect.bottom;
        // Taken before the start moves, so that the end can be rebuilt from it and the size kept.
        const i64 size = i64{end} - start;
        move_candidates(c, a, size, scratch);
        auto& f = found[a == Axis::X ? 0 : 1];
        f = pick(scratch, start, c.snap_distance);
        if (f) {
            start = sat(f->target);
        } else if (c.grid > 0) {
            start = sat(to_grid(start, on_axis(c.work, a).start, c.grid));
        }
        end = sat(i64{start} + size);
    }
    std::vector<Guide> guides;
    if (found[0]) {
        add_guides(c, Axis::X, *found[0], rect, guides);
    }
    if (found[1]) {
        add_guides(c, Axis::Y, *found[1], rect, guides);
    }
    return guides;
}

// A corner code sets one horizontal and one vertical flag, so both axes are handled; a side code
// sets one. The edge opposite the moving one stays where it is.
std::vector<Guide> widget_drag_resize(const DragContext& c, win::Rect& rect, int edge) {
    const bool left = edge == k_edge_left || edge == k_edge_top_left || edge == k_edge_bottom_left;
    const bool right =
        edge == k_edge_right || edge == k_edge_top_right || edge == k_edge_bottom_right;
    const bool top = edge == k_edge_top || edge == k_edge_top_left || edge == k_edge_top_right;
    const bool bottom =
        edge == k_edge_bottom || edge == k_edge_bottom_left || edge == k_edge_bottom_right;
    std::vector<Guide> guides;
    if (!left && !right && !top && !bottom) {
        return guides;
    }
    const i64 min_w = min_drag_width(c.scale);
    const i64 min_h = min_drag_height(c.scale);
    std::vector<Candidate> scratch;
    scratch.reserve(1 + 4 * c.others.size());
    std::optional<Candidate> fx;
    std::optional<Candidate> fy;
    // The minimum size is applied after each snap, so it wins over whatever the snap offered.
    if (left) {
        fx = snap_edge(c, Axis::X, rect.left, rect.right, false, scratch);
        // With the right edge at 400 and a minimum of 120, a left edge snapped to 300 is moved
        // back to 280.
        rect.left = sat(std::min<i64>(rect.left, i64{rect.right} - min_w));
    } else if (right) {
        fx = snap_edge(c, Axis::X, rect.right, rect.left, true, scratch);
        rect.right = sat(std::max<i64>(rect.right, i64{rect.left} + min_w));
    }
    if (top) {
        fy = snap_edge(c, Axis::Y, rect.top, rect.bottom, false, scratch);
        rect.top = sat(std::min<i64>(rect.top, i64{rect.bottom} - min_h));
    } else if (bottom) {
        fy = snap_edge(c, Axis::Y, rect.bottom, rect.top, true, scratch);
        rect.bottom = sat(std::max<i64>(rect.bottom, i64{rect.top} + min_h));
    }
    // Guides wait until both edges are final, because at a corner each one is measured on the axis
    // the other edge changes.
    if (fx) {
        add_guides(c, Axis::X, *fx, rect, guides);
    }
    if (fy) {
        add_guides(c, Axis::Y, *fy, rect, guides);
    }
    return guides;
}

// Appends to the caller's string without clearing it. The guides key stays, with an empty array,
// when guides are switched off.
void append_grid_state(std::string& out, const DragContext& c, const win::Rect& moving,
                       const std::vector<Guide>& guides, bool free) {
    const win::Rect& o = c.monitor;
    out += R"({"show":true,"grid":)";
    append_int(out, c.grid);
    out += R"(,"work":)";
    append_rect(out, c.work, o);
    out += R"(,"margin":)";
    append_int(out, c.margin);
    out += R"(,"others":[)";
    for (size_t i = 0; i < c.others.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        append_rect(out, c.others[i], o);
    }
    out += R"(],"moving":)";
    append_rect(out, moving, o);
    out += R"(,"guides":[)";
    if (c.guides) {
        bool first = true;
        for (const Guide& g : guides) {
            if (!first) {
                out += ',';
            }
            first = false;
            out += R"({"kind":")";
            out += guide_kind_name(g.kind);
            out += R"(","x1":)";
            append_int(out, i64{g.x1} - o.left);
            out += R"(,"y1":)";
            append_int(out, i64{g.y1} - o.top);
            out += R"(,"x2":)";
            append_int(out, i64{g.x2} - o.left);
            out += R"(,"y2":)";
            append_int(out, i64{g.y2} - o.top);
            out += '}';
        }
    }
    out += R"(],"free":)";
    out += free ? "true" : "false";
    out += R"(,"radius":)";
    // JSON has no form for infinity or not a number, so such a radius is written as null.
    if (std::isfinite(c.radius)) {
        out += base::codec::format_f64(c.radius);
    } else {
        out += "null";
    }
    out += '}';
}

// Holds the same keys in the same order as append_grid_state, so the two must change together. The
// view points at a literal and stays valid for the whole run.
std::string_view hidden_grid_state() {
    return R"({"show":false,"grid":0,"work":[0,0,0,0],"margin":0,"others":[],)"
           R"("moving":[0,0,0,0],"guides":[],"free":false,"radius":0})";
}

}  // namespace shell::widgets
