// What the manager does for each action code of its queue.
#include <algorithm>
#include <memory>

#include "base/threads.h"
#include "shell/settings/store.h"
#include "shell/wm/internal.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace shell::wm {
namespace {

// Twenty tries, 50 ms apart, give a new settings window about one second to show itself before the
// attempt is dropped.
constexpr int k_settings_focus_tries = 20;
constexpr int64_t k_settings_focus_ms = 50;

// Host callbacks may be unset. An empty std::function throws when called, so it is skipped here.
void call(const std::function<void()>& fn) {
    if (fn) {
        fn();
    }
}

// Goes by list order, which promote changes; 0 means the workspace holds no window.
Hwnd first_on(const WindowManager& m, uint64_t ws) {
    for (const auto& w : m.windows) {
        if (w.workspace == ws) {
            return w.hwnd;
        }
    }
    return 0;
}

// The pointer leads into m.windows, so it holds only until that vector is next inserted into or
// erased from. Null when the foreground window is not a managed one.
ManagedWindow* managed_foreground(WindowManager& m) {
    const Hwnd f = win::get_foreground_window();
    auto it = std::find_if(m.windows.begin(), m.windows.end(),
                           [&](const ManagedWindow& w) { return w.hwnd == f; });
    return it == m.windows.end() ? nullptr : &*it;
}

// Focuses the settings window once it has been built and shows itself; each try is a timer job.
void focus_new_settings_window(WmHost host, int tries_left) {
    if (tries_left == 0 || !host.window) {
        return;
    }
    // The job owns its copy of host, so it does not depend on the manager's own object when the
    // timer fires.
    base::run_after(k_settings_focus_ms, [host, tries_left] {
        auto w = host.window("settings");
        if (w && w->visible.ok() && *w->visible) {
            // Bringing it up waits between attempts, which a timer job must not do.
            const int64_t hwnd = w->hwnd;
            if (host.spawn) {
                (void)host.spawn("", [host, hwnd] {
                    force_foreground(hwnd);
                    call(host.focus_settings_window);
                });
            }
            return;
        }
        focus_new_settings_window(host, tries_left - 1);
    });
}

void toggle_settings(WindowManager& m) {
    auto w = m.host.window ? m.host.window("settings") : std::nullopt;
    if (!w) {
        call(m.host.open_settings_window);
        focus_new_settings_window(m.host, k_settings_focus_tries);
        return;
    }
    // A state that can't be read counts as not visible, or as not minimized.
    const bool visible = w->visible.ok() && *w->visible;
    const bool minimized = w->minimized.ok() && *w->minimized;
    // Only a window that is shown and already in front gets hidden; from any other state the same
    // action brings it forward.
    if (visible && !minimized && win::get_foreground_window() == w->hwnd) {
        call(m.host.hide_settings_window);
        return;
    }
    call(m.host.show_settings_window);
    force_foreground(w->hwnd);
    call(m.host.focus_settings_window);
}

void switch_workspace(WindowManager& m, uint64_t n) {
    // Workspaces count from 0, so 0 to 8 are accepted. Switching to the current one stops here
    // too, as the loops below would hide its windows and show them again.
    if (n == m.current || n >= 9) {
        return;
    }
    // Stored under the workspace being left, so this must come before m.current changes.
    if (is_managed(m, m.focused)) {
        m.last_focused[m.current] = m.focused;
    }
    for (const auto& w : m.windows) {
        if (w.workspace == m.current) {
            m.hidden.insert(w.hwnd);
            (void)win::show_window_async(w.hwnd, win::k_sw_hide);
        }
    }
    m.current = n;
    for (const auto& w : m.windows) {
        if (w.workspace == n) {
            m.hidden.erase(w.hwnd);
            (void)win::show_window_async(w.hwnd, win::k_sw_showna);
        }
    }
    sync_session_windows(m);
    m.layout_dirty = m.state_dirty = true;
    Hwnd target = m.last_focused[n];
    auto it = std::find_if(m.windows.begin(), m.windows.end(), [&](const ManagedWindow& w) {
        return w.hwnd == target && w.workspace == n;
    });
    // The remembered window may have closed or moved to another workspace since. It is used only
    // if still listed on n; next comes the first window there, and for an empty workspace the
    // shell window.
    if (target == 0 || it == m.windows.end()) {
        target = first_on(m, n);
    }
    if (target == 0) {
        target = win::get_shell_window();
    }
    (void)activate_window(target);
}

void move_to(WindowManager& m, uint64_t n) {
    auto* f = managed_foreground(m);
    if (f == nullptr || n > 8 || n == m.current) {
        return;
    }
    f->workspace = n;
    m.hidden.insert(f->hwnd);
    (void)win::show_window_async(f->hwnd, win::k_sw_hide);
    sync_session_windows(m);
    m.layout_dirty = m.state_dirty = true;
    // The moved window already carries its new workspace, so first_on can't pick it again.
    Hwnd next = first_on(m, m.current);
    (void)activate_window(next != 0 ? next : win::get_shell_window());
}

void promote(WindowManager& m) {
    auto* f = managed_foreground(m);
    if (f == nullptr) {
        return;
    }
    // Copied before the erase, after which f would point at another element or past the end.
    const ManagedWindow entry = *f;
    m.windows.erase(m.windows.begin() + (f - m.windows.data()));
    auto at = std::find_if(m.windows.begin(), m.windows.end(),
                           [&](const ManagedWindow& w) { return w.workspace == m.current; });
    // Lands before the first window of the current workspace and keeps the order of the rest: A,
    // B, C with C in front becomes C, A, B. With no other window there, it goes to the end of the
    // list.
    m.windows.insert(at, entry);
    m.layout_dirty = true;
}

// cycle_layout replaces the whole stored section with this one, so a field left out here would be
// saved with its default value.
settings::WmSettings wm_section(const WmConfigCommand& c) {
    settings::WmSettings s;
    s.layout = c.layout;
    s.terminal = c.terminal;
    s.floatRules = c.floatRules;
    s.gapInner = c.gapInner;
    s.gapOuter = c.gapOuter;
    s.masterRatio = c.masterRatio;
    s.workspaces = c.workspaces;
    s.tiling = c.tiling;
    s.focusBorder = c.focusBorder;
    return s;
}

void step_ratio(WindowManager& m, float delta) {
    // Keeps the ratio between 0.2 and 0.8: from 0.78, a step of 0.05 gives 0.8 and not 0.83.
    m.config.masterRatio = std::min(0.8f, std::max(0.2f, m.config.masterRatio + delta));
    const float ratio = m.config.masterRatio;
    auto stored = settings::update_settings_file([ratio](settings::Settings& s) {
        s.wm.masterRatio = ratio;
        return true;
    });
    // The settings window writes back what it shows: it must hear the new ratio, or its next
    // save would put the old one back.
    if (stored.ok()) {
        call(m.host.emit_settings_changed);
    }
    m.layout_dirty = true;
}

// Steps from master-stack to grid, then to tiling off, then back to master-stack. With tiling on,
// a layout name other than master-stack also leads to off.
void cycle_layout(WindowManager& m) {
    if (!m.config.tiling) {
        m.config.tiling = true;
        m.config.layout = "master-stack";
    } else if (m.config.layout == "master-stack") {
        m.config.layout = "grid";
    } else {
        m.config.tiling = false;
        m.config.layout = "master-stack";
    }
    const settings::WmSettings section = wm_section(m.config);
    (void)settings::update_settings_file([&section](settings::Settings& s) {
        s.wm = section;
        return true;
    });
    // The tiling rows exist only while tiling is on, so the table has to be rebuilt after each
    // step for their keys to come and go with it.
    replace_hotkey_bindings(build_hotkey_bindings(m.config.workspaces, m.config.tiling,
                                                  settings::load_settings().launcher.hotkey));
    call(m.host.emit_settings_changed);
    m.layout_dirty = m.state_dirty = true;
}

}  // namespace

// Most codes come from the rows of build_hotkey_bindings; 1 to 3 are posted by the keyboard hook
// for a tap or a lone Windows key. Only 6 and 7 read arg, a workspace counted from 0. An unknown
// code does nothing.
void run_wm_action(WindowManager& m, uint64_t code, uint64_t arg) {
    switch (code) {
        case 0:
            call(m.host.toggle_launcher);
            break;
        case 1:
            if (settings::load_settings().launcher.tapOpens == "launcher") {
                call(m.host.toggle_launcher);
            } else {
                toggle_settings(m);
            }
            break;
        case 2:
            if (m.host.spawn && m.host.toggle_start_menu) {
                (void)m.host.spawn("vyre-start", m.host.toggle_start_menu);
            }
            break;
        // The hook posts this for a lone Windows key press when that key is not set to open the
        // start menu; otherwise it posts 2.
        case 3: {
            const auto s = settings::load_settings();
            if (s.dock.enabled && s.dock.winKey) {
                call(m.host.reveal_dock);
            }
            break;
        }
        case 4:
            // PowerShell is tried only when the host reports that the configured terminal did not
            // open.
            if (m.host.shell_open && !m.host.shell_open(m.config.terminal)) {
                (void)m.host.shell_open("powershell.exe");
            }
            break;
        case 5: {
            const Hwnd f = win::get_foreground_window();
            // The shell's own windows and the excluded classes stay open. Others get a posted
            // close message, which the program handles in its own time and may answer with a
            // prompt.
            if (f != 0 && window_pid(f) != m.own_pid && !is_excluded_class(window_class_name(f))) {
                (void)win::post_message(f, win::k_wm_close, 0, 0);
            }
            break;
        }
        case 6:
            switch_workspace(m, arg);
            break;
        case 7:
            move_to(m, arg);
            break;
        case 8:
            if (auto* f = managed_foreground(m)) {
                f->floating = !f->floating;
                m.layout_dirty = true;
            }
            break;
        case 9:
            cycle_layout(m);
            break;
        case 10:
            promote(m);
            break;
        case 11:
            focus_cycle(m, 1);
            break;
        case 12:
            focus_cycle(m, -1);
            break;
        case 13:
            step_ratio(m, 0.05f);
            break;
        case 14:
            step_ratio(m, -0.05f);
            break;
        case 15:
            call(m.host.quit_shell);
            break;
        case 16: {
            auto w = m.host.window ? m.host.window("presets") : std::nullopt;
            // A window that exists but is not visible takes the open branch, as does one whose
            // visibility can't be read.
            if (w && w->visible.ok() && *w->visible) {
                if (m.host.close_window) {
                    m.host.close_window("presets");
                }
            } else {
                call(m.host.open_presets_window);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace shell::wm
