#pragma once
// The widget drag in progress, if any: one context under its own lock, empty when no drag runs.
#include <cstdint>
#include <optional>

#include "shell/widgets/snap.h"

namespace shell::widgets {

// The native move and size loop of a widget window begins: its drag context is set up.
void widget_drag_begin(win::Hwnd window);
// A WM_MOVING or WM_SIZING of that loop (edge as WM_SIZING gives it, 0 for a move): the proposed
// outer rectangle, rewritten in place where the snapping grid moves it.
void track_native_drag(win::Hwnd window, uint32_t message, int edge, win::Rect& rect);

// Replaces any running drag's context with this one.
void begin_drag_context(const DragContext& context);
// The drag ends; no drag is the state from the start.
void widget_drag_end();
// Whether a drag is in progress, read under the context's lock.
bool widget_drag_in_progress();
std::optional<DragContext> current_drag_context();

}  // namespace shell::widgets
