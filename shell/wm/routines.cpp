// Window routines shared by the manager and the dock's window list: which windows are the user's
// application windows, their names and processes, and moving the foreground.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "base/threads.h"
#include "base/utf.h"
#include "shell/wm/internal.h"
#include "win/hooks.h"
#include "win/processes.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace shell::wm {
namespace {

// True for an empty string too, so an untitled window counts as blank. The unsigned char parameter
// matters because isspace is undefined for negative values.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Windows hands back UTF-16; what isn't valid in it reads as U+FFFD.
std::string clean_utf8(const std::string& s) {
    return base::utf16_to_utf8(base::utf8_to_utf16(s));
}

// Presses and releases the left Alt key. Windows is stricter about foreground changes from a
// process that didn't produce the latest input, and this injected input helps meet that rule.
void alt_tap() {
    (void)win::send_input({{static_cast<uint16_t>(win::k_vk_lmenu), 0},
                           {static_cast<uint16_t>(win::k_vk_lmenu), win::k_keyeventf_keyup}});
}

}  // namespace

bool is_excluded_class(std::string_view cls) {
    return std::find(excluded_window_classes.begin(), excluded_window_classes.end(), cls) !=
           excluded_window_classes.end();
}

// Every test must pass. List mode is the looser one: it also accepts minimized windows, and
// windows with neither caption nor sizing frame unless they are transparent to input.
bool window_filter(Hwnd hwnd, uint32_t own_pid, bool list_mode) {
    if (!win::is_window_visible(hwnd) || win::get_root_ancestor(hwnd) != hwnd ||
        win::get_owner(hwnd) != 0) {
        return false;
    }
    const int64_t style = win::get_window_long_ptr(hwnd, win::k_gwl_style);
    const int64_t ex = win::get_window_long_ptr(hwnd, win::k_gwl_exstyle);
    if ((style & win::k_ws_child) || (ex & win::k_ws_ex_toolwindow) ||
        (ex & win::k_ws_ex_noactivate)) {
        return false;
    }
    if (!(style & win::k_ws_caption) && !(style & win::k_ws_thickframe)) {
        if (!list_mode || (ex & win::k_ws_ex_transparent)) {
            return false;
        }
    }
    // A cloaked window counts as visible to the system though nothing of it is drawn. If the state
    // can't be read, the window is taken as not cloaked.
    if (win::dwm_cloaked(hwnd).value_or(0) != 0) {
        return false;
    }
    if (blank(window_title(hwnd))) {
        return false;
    }
    if (is_excluded_class(window_class_name(hwnd))) {
        return false;
    }
    if (window_pid(hwnd) == own_pid) {
        return false;
    }
    win::Rect r;
    if (win::is_iconic(hwnd)) {
        if (!list_mode) {
            return false;
        }
        // A minimized window's current rectangle doesn't give its real size, so the restored one
        // is measured. If it can't be read, the empty rectangle fails the size test below.
        r = win::get_restored_rect(hwnd).value_or(win::Rect{});
    } else {
        r = win::get_window_rect(hwnd).value_or(win::Rect{});
    }
    // Both sides need at least 61 pixels: 61 by 61 passes, 60 by 400 doesn't.
    return r.right - r.left >= 61 && r.bottom - r.top >= 61;
}

std::string window_class_name(Hwnd hwnd) {
    return clean_utf8(win::get_class_name(hwnd, 256).value_or(""));
}

std::string window_title(Hwnd hwnd) {
    auto t = base::utf8_to_utf16(win::get_window_text(hwnd).value_or(""));
    // The limit counts UTF-16 units, so the cut can split a surrogate pair.
    if (t.size() > 511) {
        t.resize(511);
    }
    return base::utf16_to_utf8(t);
}

std::vector<Hwnd> top_level_windows() {
    return win::enum_windows();
}

uint32_t window_pid(Hwnd hwnd) {
    uint32_t pid = 0;
    (void)win::get_window_thread_process_id(hwnd, &pid);
    return pid;
}

std::string pid_exe_path(uint32_t pid) {
    // The limited query right is enough for the image path and is granted for more processes than
    // full query access. A process that can't be opened gives an empty path.
    auto p = win::open_process(pid, win::k_process_query_limited_information);
    if (!p) {
        return {};
    }
    return clean_utf8(win::query_full_image_name(*p, 1024).value_or(""));
}

std::string exe_name_of(uint32_t pid) {
    std::string path = pid_exe_path(pid);
    auto slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

base::Result<std::string> pid_exe_name(uint32_t pid) {
    return exe_name_of(pid);
}

bool is_start_menu_window(Hwnd hwnd) {
    return iequals_ascii(exe_name_of(window_pid(hwnd)), "StartMenuExperienceHost.exe");
}

void set_window_border_color(Hwnd hwnd, uint32_t color) {
    // The attribute is passed as four raw bytes, lowest first: 0x00112233 becomes 33 22 11 00.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>((color >> (8 * i)) & 0xFF);
    }
    (void)win::set_window_attribute(hwnd, win::k_dwmwa_border_color, bytes);
}

uint32_t find_core_window_pid(Hwnd frame, uint32_t frame_pid) {
    for (Hwnd child : win::enum_child_windows(frame)) {
        if (win::get_class_name(child, 256).value_or("") == "Windows.UI.Core.CoreWindow") {
            const uint32_t pid = window_pid(child);
            // A content window owned by the frame's own process doesn't identify the application,
            // so the search goes on.
            if (pid != frame_pid) {
                return pid;
            }
        }
    }
    return 0;
}

bool activate_window(int64_t hwnd) {
    // The tap is skipped while Alt is held, because its injected release would end the user's own
    // key press.
    if (!(win::get_async_key_state(win::k_vk_menu) & 0x8000)) {
        alt_tap();
    }
    if (win::is_iconic(hwnd)) {
        (void)win::show_window_async(hwnd, win::k_sw_restore);
    }
    return win::set_foreground_window(hwnd);
}

// Makes up to four attempts, 25 ms apart, and stops as soon as the window is in front. The calling
// thread can be held for about 100 ms.
void force_foreground(int64_t hwnd) {
    const uint32_t self = win::current_thread_id();
    for (int a = 0; a < 4; ++a) {
        const Hwnd fg = win::get_foreground_window();
        if (fg == hwnd) {
            return;
        }
        bool attached = false;
        uint32_t fg_thread = 0;
        if (fg != 0) {
            fg_thread = win::get_window_thread_process_id(fg);
            // Sharing input state with the foreground thread lets this thread change the
            // foreground. A thread can't be attached to itself, hence the comparison.
            if (fg_thread != 0 && fg_thread != self) {
                attached = win::attach_thread_input(self, fg_thread, true);
            }
        }
        (void)win::set_window_pos(hwnd, win::k_hwnd_top, 0, 0, 0, 0,
                                  win::k_swp_nosize | win::k_swp_nomove | win::k_swp_showwindow);
        (void)win::bring_window_to_top(hwnd);
        const bool set = win::set_foreground_window(hwnd);
        // Detached in the same round, or the two threads would go on sharing keyboard and focus
        // state.
        if (attached) {
            (void)win::attach_thread_input(self, fg_thread, false);
        }
        // The Alt route is used at once if the plain call was refused, and in every later round
        // because the earlier success didn't last.
        if (a > 0 || !set) {
            (void)activate_window(hwnd);
        }
        if (win::get_foreground_window() == hwnd) {
            return;
        }
        base::sleep_on_clock(25);
    }
}

// Steps through the current workspace's windows in the order the manager holds them, floating ones
// included. It only asks for activation and leaves m.focused as it is.
void focus_cycle(WindowManager& m, int step) {
    std::vector<Hwnd> candidates;
    for (const auto& w : m.windows) {
        if (w.workspace == m.current) {
            candidates.push_back(w.hwnd);
        }
    }
    if (candidates.empty()) {
        return;
    }
    const auto n = static_cast<int64_t>(candidates.size());
    auto it = std::find(candidates.begin(), candidates.end(), m.focused);
    // If the focused window isn't a candidate, counting starts at the first, so a step of 1 goes
    // to the second.
    const int64_t i = it == candidates.end() ? 0 : it - candidates.begin();
    // In C++ the remainder of a negative number is negative, so n is added before the second
    // remainder. With three windows, stepping -1 from 0 gives -1, then 2: the last window.
    const int64_t next = ((i + step) % n + n) % n;
    (void)activate_window(candidates[static_cast<size_t>(next)]);
}

}  // namespace shell::wm
