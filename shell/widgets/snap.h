#pragma once
// Snapping of a dragged or resized widget rectangle to the work area, the other widgets and the
// grid, the guide lines that show the snap, and the overlay's state text. Pure: no window, lock
// or clock is touched here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace shell::widgets {

// The one drag in progress. All rectangles are physical screen pixels.
struct DragContext {
    win::Hwnd window = 0;             // the dragged window
    std::string label{};              // its label; empty when it is not a listed widget window
    std::vector<win::Rect> others{};  // the other visible widget windows, in list order
    win::Rect start{};                // the window rectangle when the drag began
    win::Rect work{};                 // work area of the window's monitor
    win::Rect monitor{};              // that monitor's full rectangle
    double scale = 1.0;               // never below 1
    double radius = 0.0;              // corner radius of the widgets, scaled
    int32_t grid = 0;                 // 0: no grid
    int32_t margin = 16;
    int32_t gap = 16;  // grid when there is one, else margin
    int32_t snap_distance = 10;
    bool snap = true;
    bool show_grid = true;
    bool guides = true;
};

// Everything of a context that follows from the settings and the monitor's scale.
struct DragSettings {
    uint32_t grid = 16;  // logical pixels
    uint32_t radius = 8;
    bool snap = true;
    bool show_grid = true;
    bool guides = true;
};
void apply_drag_settings(DragContext& context, const DragSettings& settings, double scale);

enum class GuideKind : uint8_t { Screen, Centre, Edge, Gap, Size };
std::string_view guide_kind_name(GuideKind kind);

struct Guide {
    GuideKind kind = GuideKind::Screen;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const Guide&) const = default;
};

// WM_SIZING's edge codes.
inline constexpr int k_edge_left = 1;
inline constexpr int k_edge_right = 2;
inline constexpr int k_edge_top = 3;
inline constexpr int k_edge_top_left = 4;
inline constexpr int k_edge_top_right = 5;
inline constexpr int k_edge_bottom = 6;
inline constexpr int k_edge_bottom_left = 7;
inline constexpr int k_edge_bottom_right = 8;

// The smallest widget a drag may leave, in physical pixels.
int32_t min_drag_width(double scale);
int32_t min_drag_height(double scale);

// Snaps a moved rectangle in place; its size never changes.
std::vector<Guide> widget_drag_move(const DragContext& context, win::Rect& rect);
// Snaps a resized rectangle in place for a WM_SIZING edge; another edge changes nothing.
std::vector<Guide> widget_drag_resize(const DragContext& context, win::Rect& rect, int edge);

// The overlay's state as compact JSON: everything relative to the monitor's top-left corner, the
// guides left out when the context's guides are off.
void append_grid_state(std::string& out, const DragContext& context, const win::Rect& moving,
                       const std::vector<Guide>& guides, bool free);
// The state that hides the overlay.
std::string_view hidden_grid_state();

}  // namespace shell::widgets
