#include "shell/wallpaper/wallpaper.h"

#include <system_error>

#include "base/unbuilt.h"
#include "win/monitors.h"
#include "win/session.h"
#include "win/windows.h"

namespace shell::wallpaper {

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
    if (auto cls = win::get_class_name(fg); cls && (*cls == "Progman" || *cls == "WorkerW")) {
        return false;
    }
    auto rect = win::get_window_rect(fg);
    if (!rect) {
        return false;
    }
    auto m = win::centre_monitor_rect(*rect);
    return m && rect->left <= m->left && rect->top <= m->top && rect->right >= m->right &&
           rect->bottom >= m->bottom;
}

uint64_t dir_files_size(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    uint64_t total = 0;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code e;
        if (it->is_symlink(e) || !it->is_regular_file(e)) {
            continue;
        }
        const auto size = it->file_size(e);
        if (!e) {
            total += size;
        }
    }
    return total;
}

}  // namespace shell::wallpaper
