#include "shell/widgets/drag.h"

#include <mutex>

namespace shell::widgets {
namespace {

std::mutex g_drag_lock;
std::optional<DragContext> g_drag;

}  // namespace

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
