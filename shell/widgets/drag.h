#pragma once
// The widget drag in progress, if any: one context under its own lock, empty when no drag runs.
// A drag comes from the native move and size loop (track_native_drag, inside the widget
// window's procedure) or from the page's touch and pen protocol (widget_touch); both snap the
// rectangle and feed the "wgrid" overlay window.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/widgets/snap.h"

namespace fw {
class App;
}

namespace shell::widgets {

// Replaces any running drag's context with this one.
void begin_drag_context(const DragContext& context);
// Whether a drag is in progress, read under the context's lock.
bool widget_drag_in_progress();
std::optional<DragContext> current_drag_context();

// Starts a drag of the window from the settings, its monitor and the other widget windows; no
// drag begins when the monitor cannot be read.
void widget_drag_begin(win::Hwnd window);
// Sends the overlay the rectangle and guides of the running drag, when it shows the grid.
void publish_grid_state(const win::Rect& rect, const std::vector<Guide>& guides, bool free);
// The drag ends: the widget and the overlay hear of it, the overlay hides 260 ms later and closes
// 30 s after the last drag. No drag is the state from the start.
void widget_drag_end();

// WM_MOVING and WM_SIZING of a widget window: rewrites the proposed rectangle in place.
void track_native_drag(win::Hwnd window, uint32_t message, int edge, win::Rect& rect);

// The overlay window's handle, 0 while there is none.
win::Hwnd overlay_window_handle();

// widget_touch: kind, phase ("start", "move", "end"), rect as [x, y, width, height] or none,
// resize. Answers null or the placed rectangle.
// A rectangle as x, y, width and height.
using Box = std::array<int32_t, 4>;
std::optional<Box> widget_touch(fw::App& app, const std::string& kind, const std::string& phase,
                                const std::optional<Box>& rect, bool resize);
base::Status register_drag_owners();

namespace test_hooks {
// No drag and no overlay, for a test's fresh app.
void reset_drag();
}  // namespace test_hooks

inline constexpr const char* k_overlay_label = "wgrid";
inline constexpr int64_t k_overlay_hide_ms = 260;
inline constexpr int64_t k_overlay_close_ms = 30'000;

}  // namespace shell::widgets
