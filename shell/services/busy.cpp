/*
 * Asks Windows for its own busy state first, then falls back to comparing the foreground window
 * with its monitor. A failed query counts as not busy.
 */
#include "shell/services/busy.h"

#include "win/monitors.h"
#include "win/session.h"
#include "win/windows.h"

namespace shell::services {

base::Result<bool> user_busy() {
    if (auto state = win::query_user_notification_state();
        state && (*state == win::k_quns_busy || *state == win::k_quns_running_d3d_full_screen ||
                  *state == win::k_quns_presentation_mode)) {
        return true;
    }
    const win::Hwnd fg = win::get_foreground_window();
    if (fg == 0) {
        return false;
    }
    // These are the desktop's own windows, which fill the monitor without anything running full
    // screen.
    if (auto cls = win::get_class_name(fg); cls && (*cls == "Progman" || *cls == "WorkerW")) {
        return false;
    }
    auto rect = win::get_window_rect(fg);
    if (!rect) {
        return false;
    }
    auto m = win::centre_monitor_rect(*rect);
    // Overhanging edges still count as covering, but a bottom edge at 1040 on a 1080-high monitor
    // doesn't.
    return m && rect->left <= m->left && rect->top <= m->top && rect->right >= m->right &&
           rect->bottom >= m->bottom;
}

}  // namespace shell::services
