#include "shell/optimiser/desktop_icons.h"

#include <optional>

#include "shell/platform/platform.h"
#include "win/registry.h"
#include "win/windows.h"

namespace shell::optimiser {
namespace {

constexpr uint32_t k_wm_command = 0x0111;
// The folder view's "Show desktop icons" command, which toggles the icons.
constexpr uint64_t k_toggle_desktop_icons = 0x7402;

// The desktop's folder view: Program Manager's, or else the first worker window's that holds one.
std::optional<win::Hwnd> folder_view() {
    auto progman = win::find_window("Progman");
    if (!progman) {
        return std::nullopt;
    }
    if (auto view = win::find_window_ex(*progman, 0, "SHELLDLL_DefView")) {
        return view;
    }
    for (win::Hwnd worker : win::find_windows_by_class("WorkerW")) {
        if (auto view = win::find_window_ex(worker, 0, "SHELLDLL_DefView")) {
            return view;
        }
    }
    return std::nullopt;
}

}  // namespace

void sync_desktop_icons() {
    auto view = folder_view();
    if (!view) {
        return;
    }
    auto list = win::find_window_ex(*view, 0, "SysListView32");
    if (!list) {
        return;
    }
    auto hide = platform::reg_get_dword(
        static_cast<uintptr_t>(win::RegRoot::current_user),
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "HideIcons");
    const bool should_hide = hide && (*hide & 1) != 0;
    if (win::is_window_visible(*list) == should_hide) {
        win::send_message(*view, k_wm_command, k_toggle_desktop_icons, 0);
    }
}

}  // namespace shell::optimiser
