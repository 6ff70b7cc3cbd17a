#include "shell/wallpaper/wallpaper.h"
#include "win/error.h"
#include "win/monitors.h"
#include "win/programs.h"
#include "win/windows.h"

namespace shell::wallpaper {
namespace {

base::Status last_windows_error() {
    return base::err(win::error_description(win::last_error()));
}

}  // namespace

std::optional<win::Hwnd> find_child_window(win::Hwnd parent, const std::string& class_name) {
    return win::find_window_ex(parent, 0, class_name);
}

// Explorer draws the icons in a view above a worker window that carries the wallpaper. A window
// laid between the two is drawn over the wallpaper and under the icons. Which window holds the
// worker depends on the desktop's layout: Program Manager itself on newer builds, a top-level
// worker window right behind the one holding the icon view on older ones.
base::Status attach_to_desktop_workerw(win::Hwnd hwnd) {
    auto progman = win::find_window("Progman");
    if (!progman) {
        return last_windows_error();
    }
    // Asks Program Manager to make the worker window; what it answers tells nothing.
    (void)win::send_message_timeout(*progman, win::k_progman_spawn_worker, 0x000D, 1,
                                    win::k_smto_normal, 1000);
    win::Rect target;
    if (auto mon = win::monitor_from_point(0, 0, true)) {
        if (auto info = win::get_monitor_info(*mon)) {
            target = info->monitor;
        }
    }
    const int32_t x = target.left - win::get_system_metric(win::k_sm_xvirtualscreen);
    const int32_t y = target.top - win::get_system_metric(win::k_sm_yvirtualscreen);
    const int32_t width = target.right - target.left;
    const int32_t height = target.bottom - target.top;

    const int64_t style = win::get_window_long_ptr(hwnd, win::k_gwl_style);
    (void)win::set_window_long_ptr(
        hwnd, win::k_gwl_style,
        (style & ~(win::k_ws_popup | win::k_ws_child | win::k_ws_caption | win::k_ws_thickframe)) |
            win::k_ws_child);

    if (auto worker = find_child_window(*progman, "WorkerW")) {
        if (!win::set_parent(hwnd, *progman)) {
            return last_windows_error();
        }
        const win::Hwnd icons = find_child_window(*progman, "SHELLDLL_DefView").value_or(0);
        (void)win::set_window_pos(hwnd, icons != 0 ? icons : win::k_hwnd_top, x, y, width, height,
                                  win::k_swp_showwindow | win::k_swp_noactivate);
        (void)win::set_window_pos(*worker, hwnd, 0, 0, 0, 0,
                                  win::k_swp_noactivate | win::k_swp_nomove | win::k_swp_nosize);
        return {};
    }

    // The last top-level window holding the icon view wins, as the enumeration runs to its end.
    std::optional<win::Hwnd> worker;
    for (win::Hwnd top : win::enum_windows()) {
        if (find_child_window(top, "SHELLDLL_DefView")) {
            if (auto next = win::find_window_ex(0, top, "WorkerW")) {
                worker = next;
            }
        }
    }
    if (!worker) {
        return base::err("could not find the desktop WorkerW window");
    }
    if (!win::set_parent(hwnd, *worker)) {
        return last_windows_error();
    }
    (void)win::set_window_pos(hwnd, 0, x, y, width, height,
                              win::k_swp_showwindow | win::k_swp_noactivate | win::k_swp_nozorder);
    return {};
}

}  // namespace shell::wallpaper
