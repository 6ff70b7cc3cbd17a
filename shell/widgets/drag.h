#pragma once
// The widget drag in progress, if any: one context under its own lock, empty when no drag runs.
#include <optional>

#include "shell/widgets/snap.h"

namespace shell::widgets {

// Replaces any running drag's context with this one.
void begin_drag_context(const DragContext& context);
// The drag ends; no drag is the state from the start.
void widget_drag_end();
// Whether a drag is in progress, read under the context's lock.
bool widget_drag_in_progress();
std::optional<DragContext> current_drag_context();

}  // namespace shell::widgets
