// The two tiling layouts, placing a window by its visible frame, and the eased glide there.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/threads.h"
#include "shell/wm/internal.h"
#include "win/monitors.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace shell::wm {
namespace {

// Works out tile rectangles and moves windows onto them. relayout sorts the tileable windows of
// one workspace by monitor, asks tile_rects for as many rectangles as a monitor has windows, and
// hands each pair to place_window, directly or through the intermediate positions of frame_rect.
// Rectangles and windows are matched by index, so the order of the managed list decides who gets
// which tile. Targets describe the visible frame; place_window alone deals with the invisible
// borders around it.
constexpr uint32_t k_place_flags = 0x4214;  // no z-order, no activation, asynchronous
// The sixth step is the target itself, so a glide has five intermediate positions and five pauses,
// about 80 ms of waiting.
constexpr int k_frames = 6;
constexpr int64_t k_frame_ms = 16;

// A float taken to a signed 32-bit value the way a saturating cast does; not-a-number is 0.
int32_t saturate(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    // The limit is 2 to the power 31 because a float can't hold the largest int32_t exactly.
    // Casting a value beyond the range would be undefined behaviour.
    if (v >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    // The cast cuts off towards zero, so 1040.6 gives 1040.
    return static_cast<int32_t>(v);
}

}  // namespace

// Returns exactly n rectangles in window order: none for 0 and the whole area for 1. The text
// "grid" selects the grid, and other names fall through to one master with a stack beside it.
// Divisions round down, so a few pixels may stay empty at the far edge.
std::vector<win::Rect> tile_rects(const win::Rect& a, size_t n, std::string_view layout, int32_t gi,
                                  float master_ratio) {
    std::vector<win::Rect> out;
    if (n == 0) {
        return out;
    }
    if (n == 1) {
        out.push_back(a);
        return out;
    }
    const int32_t w = a.right - a.left;
    const int32_t h = a.bottom - a.top;
    const auto count = static_cast<int32_t>(n);
    if (layout == "grid") {
        // The square root rounded up: 5 windows get 3 columns, 4 get 2.
        const auto cols = static_cast<int32_t>(
            static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<float>(n)))));
        const int32_t rows = (count + cols - 1) / cols;
        const int32_t rh = (h - (rows - 1) * gi) / rows;
        for (int32_t r = 0; r < rows; ++r) {
            // The last row takes what is left, for 5 windows 5 - 3 = 2, and its tiles widen to
            // fill the row. Because rows was rounded up, at least one window remains and the
            // division below can't be by zero.
            const int32_t c = r == rows - 1 ? count - (rows - 1) * cols : cols;
            const int32_t cw = (w - (c - 1) * gi) / c;
            for (int32_t k = 0; k < c; ++k) {
                const int32_t left = a.left + k * (cw + gi);
                const int32_t top = a.top + r * (rh + gi);
                out.push_back({left, top, left + cw, top + rh});
            }
        }
        return out;
    }
    // Keeps both sides usable, whatever ratio the settings hold.
    const float ratio = std::clamp(master_ratio, 0.15f, 0.85f);
    // The gap is taken off before the ratio is applied, so master and stack share only the space
    // that windows can fill.
    const int32_t mw = saturate(static_cast<float>(w - gi) * ratio);
    out.push_back({a.left, a.top, a.left + mw, a.bottom});
    // The stack holds n - 1 windows with n - 2 gaps between them. At least two windows get this
    // far, so the divisor is 1 or more.
    const int32_t sh = (h - (count - 2) * gi) / (count - 1);
    for (int32_t i = 0; i < count - 1; ++i) {
        const int32_t top = a.top + i * (sh + gi);
        // The right edge is the area's own, so the stack takes up the pixel lost in rounding the
        // master.
        out.push_back({a.left + mw + gi, top, a.right, top + sh});
    }
    return out;
}

void place_window(Hwnd hwnd, const win::Rect& t) {
    // A maximised window has to leave that state first, or it would be resized while still
    // counting as maximised.
    if (win::is_zoomed(hwnd)) {
        (void)win::show_window_async(hwnd, win::k_sw_restore);
    }
    // The margins between window and visible frame stay 0 when either rectangle can't be read; the
    // window's outer edge then meets the target.
    int32_t ml = 0, mt = 0, mr = 0, mb = 0;
    auto window = win::get_window_rect(hwnd);
    auto frame = win::dwm_frame_bounds(hwnd);
    if (window && frame) {
        ml = frame->left - window->left;
        mt = frame->top - window->top;
        mr = window->right - frame->right;
        mb = window->bottom - frame->bottom;
    }
    (void)win::set_window_pos(hwnd, 0, t.left - ml, t.top - mt, t.right - t.left + ml + mr,
                              t.bottom - t.top + mt + mb, k_place_flags);
}

// Position at a given step from s to t, slowing towards the end: the covered share is 1 - (1 -
// frame / 6) cubed, so half the steps already cover 0.875 of the way.
win::Rect frame_rect(const win::Rect& s, const win::Rect& t, int frame) {
    const float p = 1.0f - static_cast<float>(frame) / static_cast<float>(k_frames);
    const float e = 1.0f - p * p * p;
    auto edge = [e](int32_t from, int32_t to) {
        const float d = static_cast<float>(to - from) * e;
        return from + saturate(std::round(d));
    };
    return {edge(s.left, t.left), edge(s.top, t.top), edge(s.right, t.right),
            edge(s.bottom, t.bottom)};
}

// A minimised window stays managed but gives up its tile until it is restored.
bool is_tileable(const ManagedWindow& w) {
    return win::is_window_visible(w.hwnd) && !win::is_iconic(w.hwnd);
}

void relayout(const std::vector<ManagedWindow>& windows, uint64_t current, const TileConfig& config,
              bool animate) {
    struct Group {
        win::Hmonitor monitor;
        std::vector<Hwnd> tiles;
    };
    std::vector<Group> groups;
    for (const auto& w : windows) {
        if (w.workspace != current || w.floating || !is_tileable(w)) {
            continue;
        }
        // Windows without a monitor share the group with handle 0, which is skipped below if its
        // work area can't be read.
        const win::Hmonitor mon = win::monitor_from_window(w.hwnd).value_or(0);
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& x) { return x.monitor == mon; });
        if (g == groups.end()) {
            // Windows join their group in list order, so swapping two entries of the managed list
            // swaps their tiles.
            groups.push_back({mon, {w.hwnd}});
        } else {
            g->tiles.push_back(w.hwnd);
        }
    }
    for (const auto& g : groups) {
        // A monitor whose work area can't be read is left as it is: tiling into a zero area
        // would pile every window into one corner.
        auto info = win::get_monitor_info(g.monitor);
        if (!info) {
            continue;
        }
        const win::Rect area{info->work.left + config.gap_outer, info->work.top + config.gap_outer,
                             info->work.right - config.gap_outer,
                             info->work.bottom - config.gap_outer};
        const auto rects =
            tile_rects(area, g.tiles.size(), config.layout, config.gap_inner, config.master_ratio);
        if (!animate) {
            for (size_t i = 0; i < g.tiles.size(); ++i) {
                place_window(g.tiles[i], rects[i]);
            }
            continue;
        }
        // Starting positions are read once, before anything moves; reading them at each step would
        // ease from an already moved window. Maximised and minimised windows get none and wait for
        // the last step.
        std::vector<std::optional<win::Rect>> starts;
        for (Hwnd h : g.tiles) {
            starts.push_back(win::is_zoomed(h) || win::is_iconic(h) ? std::nullopt
                                                                    : win::dwm_frame_bounds(h));
        }
        for (int f = 1; f <= k_frames; ++f) {
            for (size_t i = 0; i < g.tiles.size(); ++i) {
                // The last step uses the exact rectangle and includes windows without a starting
                // position.
                if (f == k_frames) {
                    place_window(g.tiles[i], rects[i]);
                } else if (starts[i]) {
                    place_window(g.tiles[i], frame_rect(*starts[i], rects[i], f));
                }
            }
            if (f < k_frames) {
                // This holds up the calling thread, and monitors are animated one after another,
                // so two of them take twice as long.
                base::sleep_on_clock(k_frame_ms);
            }
        }
    }
}

}  // namespace shell::wm
