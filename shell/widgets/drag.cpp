#include "shell/widgets/drag.h"

#include <mutex>

namespace shell::widgets {
namespace {

std::mutex g_drag_lock;
std::optional<DragContext> g_drag;

}  // namespace

void widget_drag_begin(win::Hwnd window) {
    begin_drag_context({window});
}

void track_native_drag(win::Hwnd, uint32_t, int, win::Rect&) {
    // Until the snapping grid is in, the window goes where the pointer takes it.
}

void begin_drag_context(const DragContext& context) {
    std::lock_guard g(g_drag_lock);
    g_drag = context;
}

void widget_drag_end() {
    std::lock_guard g(g_drag_lock);
    g_drag.reset();
}

bool widget_drag_in_progress() {
    std::lock_guard g(g_drag_lock);
    return g_drag.has_value();
}

std::optional<DragContext> current_drag_context() {
    std::lock_guard g(g_drag_lock);
    return g_drag;
}

}  // namespace shell::widgets
