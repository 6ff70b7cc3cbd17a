/*
 * Answers what the window in front is and whether it fills its monitor, and holds the flags shared
 * across threads. game_mode_active reads such a flag, whereas watchers_see_game_mode calls the
 * source given under a lease.
 */
#include "shell/surface/foreground.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "shell/platform/platform.h"
#include "win/monitors.h"
#include "win/processes.h"
#include "win/windows.h"

namespace shell::surface {
namespace {

constexpr uint32_t k_class_buffer = 64;
constexpr std::array<std::string_view, 4> k_desktop_classes = {
    "Shell_SecondaryTrayWnd", "Shell_TrayWnd", "Progman", "WorkerW"};

base::Given<std::function<bool()>>& given_game_mode() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static base::Given<std::function<bool()>>& given = *new base::Given<std::function<bool()>>();
    return given;
}

}  // namespace

// Equal edges count: a window from -8,-8 to 1928,1088 covers a monitor from 0,0 to 1920,1080, and
// so does an exact fit.
bool covers(const win::Rect& w, const win::Rect& m) {
    return w.left <= m.left && w.top <= m.top && w.right >= m.right && w.bottom >= m.bottom;
}

ForegroundFlags& foreground_flags() {
    static ForegroundFlags flags;
    return flags;
}

bool game_mode_active() {
    return foreground_flags().game_mode_active.load();
}

bool bar_away_for_browser() {
    return foreground_flags().bar_away_for_browser.load();
}

base::Lease give_game_mode_source(std::function<bool()> source) {
    return given_game_mode().give(std::move(source));
}

bool watchers_see_game_mode() {
    // A local copy is tested and called; an empty one answers false.
    const std::function<bool()> source = given_game_mode().get();
    return source && source();
}

std::optional<std::string> foreground_exe_name() {
    const win::Hwnd fg = win::get_foreground_window();
    if (fg == 0) {
        return std::nullopt;
    }
    return platform::process_exe_name(win::get_window_pid(fg));
}

bool foreground_fills_screen() {
    const win::Hwnd fg = win::get_foreground_window();
    if (fg == 0 || win::is_iconic(fg) || win::get_window_pid(fg) == win::current_pid()) {
        return false;
    }
    // The desktop can span a monitor without being an application. A class name that cannot be
    // read falls through to the size checks.
    auto cls = win::get_class_name(fg, k_class_buffer);
    if (cls && std::find(k_desktop_classes.begin(), k_desktop_classes.end(), *cls) !=
                   k_desktop_classes.end()) {
        return false;
    }
    if (win::is_zoomed(fg)) {
        return true;
    }
    auto rect = win::get_window_rect(fg);
    if (!rect) {
        return false;
    }
    auto monitor = win::centre_monitor_rect(*rect);
    return monitor && covers(*rect, *monitor);
}

}  // namespace shell::surface
