/*
 * Fills in the callbacks through which the window manager reaches the running shell. They forward
 * to the window openers, the settings store, the session and the system facts. Results of the
 * openers are dropped, so the window manager is not told of a failed opening. The app is held by
 * plain pointer and has to outlive the returned host.
 */
#include "shell/core/wm_host.h"

#include <thread>

#include "base/threads.h"
#include "framework/window.h"
#include "shell/core/foreground.h"
#include "shell/core/lifecycle.h"
#include "shell/core/windows.h"
#include "shell/platform/platform.h"
#include "shell/services/colour.h"
#include "shell/services/system_facts.h"
#include "shell/session/shell.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/windows.h"

namespace shell::core {

// Red goes lowest: #112233 gives 0x00332211. A parsed colour leaves the top byte zero, so it
// cannot be mistaken for the 0xFFFFFFFF of unreadable text.
uint32_t wm_color_value(std::string_view text) {
    auto c = services::parse_hex_color(text);
    if (!c) {
        return 0xFFFFFFFF;
    }
    return static_cast<uint32_t>(c->r) | (static_cast<uint32_t>(c->g) << 8) |
           (static_cast<uint32_t>(c->b) << 16);
}

wm::WmHost wm_host(fw::App& app) {
    fw::App* a = &app;
    wm::WmHost h;
    h.emit = [a](const std::string& name, const std::string& payload) {
        a->emit_json_text(name, payload);
    };
    h.toggle_launcher = [a] { (void)toggle_launcher(*a); };
    h.toggle_start_menu = [a] { (void)toggle_start_menu(*a); };
    h.open_presets_window = [a] { (void)open_presets_window(*a); };
    h.quit_shell = [a] { quit_shell(*a, 0); };
    h.shell_open = [](const std::string& target) {
        return platform::shell_open(target, std::nullopt);
    };
    h.window = [a](const std::string& label) -> std::optional<wm::ShellWindow> {
        auto w = a->window(label);
        // No value means no such window, which differs from one that exists but is hidden or
        // minimised.
        if (!w) {
            return std::nullopt;
        }
        const auto st = w->state();
        return wm::ShellWindow{surface::window_hwnd(*w), st.visible, st.minimized};
    };
    h.close_window = [a](const std::string& label) {
        if (auto w = a->window(label)) {
            w->destroy();
        }
    };
    h.open_settings_window = [a] { (void)open_settings_window(*a, std::nullopt); };
    h.hide_settings_window = [a] { hide_settings_window(*a); };
    // Showing an existing settings window cancels its pending hide and un-minimises it.
    h.show_settings_window = [a] { (void)open_settings_window(*a, std::nullopt); };
    h.focus_settings_window = [a] {
        // Unlike show_settings_window, this acts only on an existing window and builds none.
        if (auto w = a->window("settings")) {
            w->set_focus();
        }
    };
    h.emit_settings_changed = [a] {
        (void)settings::emit_settings_changed(settings_neighbours(*a), settings::settings_store());
    };
    h.sync_session = [](const std::vector<int64_t>& hidden, const std::vector<int64_t>& bordered) {
        update_session([&](Session& s) {
            s.hidden_windows = hidden;
            s.bordered_windows = bordered;
        });
    };
    // Answered by the game-mode check, not by the foreground_fills_screen check that the covered
    // widgets use.
    h.full_screen = &surface::game_mode_active;
    h.windows_build = [] { return services::windows_version().build; };
    h.color_value = [](const std::string& text) { return wm_color_value(text); };
    h.spawn = [](const std::string& name, std::function<void()> fn) {
        // Starting a thread can throw; false then tells the caller that fn did not run. The thread
        // is detached, so nothing waits for fn to finish.
        try {
            base::start_thread(std::move(fn), name).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    return h;
}

}  // namespace shell::core
