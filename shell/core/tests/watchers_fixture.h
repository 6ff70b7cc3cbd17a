/*
 * Gives a test a headless shell app on simulated Windows calls, with a clock that the test moves
 * by hand. SetUp clears the flags and notes an earlier test may have left, starts a fresh settings
 * store and builds the app, which TearDown drops. A test puts a window in front with front_window,
 * runs a tick with the operations from ops, advances the clock, drains the main queue and then
 * reads events and calls. The operations answer from the maps images and styles, which
 * front_window fills, and record what the watcher asks for.
 */
#pragma once
// The fixture the watchers' tests share: the foreground watcher, the notifications, the
// on-screen display and the guided tour.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/core/foreground.h"
#include "shell/core/owners.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/notifications.h"
#include "tests/support/shell_app.h"
#include "win/processes.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace shell::core::testing {

inline constexpr const char* k_url = "vyre://localhost/index.html";

// A fresh stand-in, a headless shell app with the command interface and the watchers' owners,
// and the timer service on a manual clock.
struct Watchers : ::testing::Test {
    win::sim::TestRoot root;
    base::ManualClock clock;
    std::unique_ptr<fw::App> app;
    std::vector<std::string> calls;
    // Executable name by process id. A process without an entry counts as unreadable, which a test
    // brings about by erasing the entry.
    std::map<uint32_t, std::string> images;
    std::vector<uint32_t> image_reads;
    std::map<int64_t, int64_t> styles;

    void SetUp() override {
        base::mark_main_thread();
        // Work still queued by an earlier test would otherwise run inside this one.
        base::drain_main_queue();
        // The flags live outside the app and outlast it. A test that ended in game mode would
        // leave the next one without the change of state it waits for.
        auto& flags = surface::foreground_flags();
        flags.game_mode_active = false;
        flags.bar_away_for_browser = false;
        flags.taskbar_keeper_game_mode = false;
        flags.wm_game_mode = false;
        surface::do_not_disturb() = false;
        surface::notes_clear();
        shell::settings::start_fresh_settings_store();
        std::filesystem::create_directories(shell::settings::settings_store().path().parent_path());
        shell::app::testing::build_app(register_watcher_owners, app);
    }
    void TearDown() override { shell::app::testing::drop_app(app); }

    void drain() { base::drain_main_queue(); }
    void settings(const std::function<void(shell::settings::Settings&)>& change) {
        // On a failed write ASSERT_TRUE leaves only this helper; the test body runs on with the
        // failure recorded.
        ASSERT_TRUE(shell::settings::update_settings_file([&](shell::settings::Settings& s) {
                        change(s);
                        return true;
                    }).ok());
    }
    std::shared_ptr<fw::Window> build(const std::string& label) {
        fw::WindowOptions o;
        o.label = label;
        o.focused = false;
        auto w = app->build_window(o);
        EXPECT_TRUE(w.ok());
        drain();
        return w.ok() ? w.value() : nullptr;
    }
    // Events by target and name, payload as the page receives it.
    std::vector<std::string> events(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& e : fw::headless::events(*app)) {
            if (e.name == name)
                out.push_back(e.target + " " + e.payload_text);
        }
        return out;
    }

    ForegroundOps ops() {
        ForegroundOps o;
        o.pid_exe_name = [this](uint32_t pid) -> base::Result<std::string> {
            image_reads.push_back(pid);
            auto it = images.find(pid);
            if (it == images.end())
                return base::err("no such process");
            return it->second;
        };
        o.window_style = [this](int64_t hwnd) -> std::optional<int64_t> {
            auto it = styles.find(hwnd);
            return it == styles.end() ? std::nullopt : std::optional<int64_t>(it->second);
        };
        // Answers with an error, yet the game-mode tests expect hide_launcher_window after it: the
        // watcher has to go on past the failure.
        o.close_start_menu = [this]() -> base::Status {
            calls.push_back("close_start_menu");
            return base::err("The start menu is not available yet.");
        };
        o.hide_launcher_window = [this]() -> base::Status {
            calls.push_back("hide_launcher_window");
            return {};
        };
        o.hide_bar = [this](int64_t) { calls.push_back("hide_bar"); };
        o.show_bar = [this](int64_t) { calls.push_back("show_bar"); };
        return o;
    }
    // Puts a new window in front and returns its handle. An empty image keeps the shell's own
    // process id; any other name starts a process and enters it in images. The style goes into
    // styles and not into the window, so it is seen only through the operations from ops.
    int64_t front_window(const std::string& cls, const std::string& image, win::Rect rect,
                         int64_t style, bool maximized = false) {
        uint32_t pid = win::current_pid();
        if (!image.empty()) {
            pid = win::sim::start_process("C:\\Games\\" + image);
            images[pid] = image;
        }
        const int64_t hwnd =
            win::sim::add_window({cls, "front", pid, true, rect, false, maximized});
        styles[hwnd] = style;
        win::sim::set_foreground(hwnd);
        return hwnd;
    }
    fw::headless::Answer call(const std::string& name, const std::string& args = "{}",
                              const std::string& label = "bar") {
        return fw::headless::call(*app, name, args, label, k_url);
    }
};

}  // namespace shell::core::testing
