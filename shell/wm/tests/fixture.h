#pragma once
// A fresh stand-in machine with a taskbar and a desktop and no application windows, a fresh
// settings store, and the window manager's process-wide state as a new process has it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/settings/store.h"
#include "shell/wm/internal.h"
#include "win/sim/sim.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"

namespace shell::wm::tests {

inline constexpr int64_t k_app_style =
    win::k_ws_caption | win::k_ws_thickframe | win::k_ws_maximizebox;

inline base::Json bare_machine() {
    auto m = win::sim::default_machine();
    base::Json kept = base::Json::array();
    for (const auto& w : m["windows"]) {
        if (w.value("class", "") == "Shell_TrayWnd" || w.value("class", "") == "Progman") {
            kept.push_back(w);
        }
    }
    m["windows"] = kept;
    return m;
}

class WmTest : public ::testing::Test {
  public:
    void SetUp() override {
        root_.emplace(bare_machine());
        settings::start_fresh_settings_store();
        wm_thread_id() = 0;
        while (take_wm_command()) {
        }
        reset_keyboard_state();
        reset_published_state();
        reset_window_list_caches();
        replace_hotkey_bindings({});
        win_key_opens_start() = false;
        win::sim::clear_keys_seen();
    }
    void TearDown() override { root_.reset(); }

    uint32_t process(const std::string& exe) {
        return win::sim::start_process("C:\\Program Files\\Apps\\" + exe);
    }
    // An application window: visible, framed, at the top of the z-order.
    win::Hwnd app(const std::string& title, uint32_t pid, win::Rect rect = {100, 100, 900, 700},
                  int64_t style = k_app_style, const std::string& cls = "AppWindow") {
        win::sim::WindowSpec s{cls, title, pid, true, rect};
        s.style = style;
        return win::sim::add_window(s);
    }

    std::optional<win::sim::TestRoot> root_;
};

}  // namespace shell::wm::tests
