#pragma once
// Neighbours that record each operation they are asked for, in order, with a clock the test
// advances by hand.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/settings/apply.h"
#include "shell/surface/effects.h"

namespace settings_test {

struct Recorder {
    std::vector<std::string> calls;
    bool started = true;
    bool bar_exists = true;
    bool cursors_open = false;
    bool eq_installed = false;
    std::map<std::string, std::string> fail;  // operation name -> its error text
    struct Timer {
        int64_t due;
        std::function<void()> fn;
    };
    std::vector<Timer> timers;
    int64_t now = 0;

    base::Status op(const std::string& name) {
        calls.push_back(name);
        auto f = fail.find(name.substr(0, name.find('(')));
        if (f != fail.end()) {
            return base::err(f->second);
        }
        return {};
    }

    // Runs every timer that is due by now + ms, in order of their due times.
    void advance(int64_t ms) {
        now += ms;
        for (;;) {
            size_t best = timers.size();
            for (size_t k = 0; k < timers.size(); ++k) {
                if (timers[k].due <= now &&
                    (best == timers.size() || timers[k].due < timers[best].due)) {
                    best = k;
                }
            }
            if (best == timers.size()) {
                return;
            }
            auto fn = std::move(timers[best].fn);
            timers.erase(timers.begin() + static_cast<long>(best));
            fn();
        }
    }

    shell::settings::Neighbours neighbours() {
        shell::settings::Neighbours n;
        n.emit = [this](std::string_view name, const std::string&) {
            return op("emit(" + std::string(name) + ")");
        };
        n.emit_to = [this](std::string_view label, std::string_view name, const std::string& p) {
            return op("emit_to(" + std::string(label) + "," + std::string(name) + "," + p + ")");
        };
        n.set_start_with_windows = [this](bool on) {
            return op(std::string("set_start_with_windows(") + (on ? "true" : "false") + ")");
        };
        n.close_bar_window = [this] { return op("close_bar_window"); };
        n.open_bar_window = [this] { return op("open_bar_window"); };
        n.bar_window_exists = [this]() -> base::Result<bool> { return bar_exists; };
        n.reserve_bar_space = [this](uint32_t h) {
            return op("reserve_bar_space(" + std::to_string(h) + ")");
        };
        n.spawn_bar_autohide_watcher = [this] { return op("spawn_bar_autohide_watcher"); };
        n.hide_windows_taskbar = [this] { return op("hide_windows_taskbar"); };
        n.give_taskbar_back = [this] { return op("give_taskbar_back"); };
        n.post_wm_config = [this](const shell::settings::WmConfig& c) {
            return op("post_wm_config(" + c.accent + "," + c.hotkey + ")");
        };
        n.set_start_win_key = [this](bool on) {
            return op(std::string("set_start_win_key(") + (on ? "true" : "false") + ")");
        };
        n.shell_started = [this]() -> base::Result<bool> { return started; };
        n.has_open_change = [this](std::string_view kind) -> base::Result<bool> {
            return kind == "cursors" && cursors_open;
        };
        n.apply_cursor_scheme = [this] { return op("apply_cursor_scheme@" + std::to_string(now)); };
        n.emit_effects_changed = [this] { return op("emit_effects_changed"); };
        n.open_dock_window = [this] { return op("open_dock_window"); };
        n.sync_widget_windows = [this] { return op("sync_widget_windows"); };
        n.eq_apo_config_dir = [this]() -> base::Result<std::filesystem::path> {
            if (!eq_installed) {
                return base::err("Equalizer APO is not installed");
            }
            return std::filesystem::path("/eq");
        };
        n.write_eq_file = [this](const std::filesystem::path&, const std::vector<float>& g, bool) {
            return op("write_eq_file(" + std::to_string(g.size()) + ")");
        };
        n.close_livewall = [this] { return op("close_livewall"); };
        n.open_livewall = [this] { return op("open_livewall"); };
        n.run_after = [this](int64_t ms, std::function<void()> fn) {
            timers.push_back({now + ms, std::move(fn)});
        };
        return n;
    }
};

}  // namespace settings_test
