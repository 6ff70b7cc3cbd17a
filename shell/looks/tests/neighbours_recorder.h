/*
 * Stands in for the desktop, the windows and the settings side, so that code driving them can be
 * tested by the trace it leaves. A test sets the public fields, hands table() to the code under
 * test and then inspects calls(). Operations that act pass through step(), which records them and
 * decides on failure; plain queries such as livewall_open, user_busy and clock_now answer from the
 * fields and leave no trace. The two free functions bound the waiting in tests that use threads or
 * a manual clock.
 */
#pragma once
// A neighbours table for tests: every operation notes its name (and the arguments that matter) in
// call order, answers from the fields below, and fails when its name is in `failing`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/threads.h"
#include "shell/looks/neighbours.h"

namespace looks_test {

// lock_ guards calls_ and fade_open_, which the callbacks may reach from several threads. The
// callbacks read the public fields without it, so change those while no other thread is using the
// table.
class Recorder {
  public:
    // What the desktop shows; a real file unless a test says otherwise.
    std::string wallpaper;
    uint32_t position = 2;
    bool live_open = false;
    std::optional<std::string> engine_exe;
    std::optional<std::string> engine_selected;
    bool busy = false;
    shell::looks::ClockReading clock{100, 12 * 60, 0};
    // Holds the first word of a recorded entry, which isn't in each case the name of the table's
    // member: "attach", "destroy" and "apply_lighting" are the keys for attach_to_desktop_workerw,
    // destroy_window and apply_lighting_if_running.
    std::set<std::string> failing;

    std::vector<std::string> calls() const {
        std::lock_guard g(lock_);
        return calls_;
    }
    // Compares whole entries, arguments included: "attach" doesn't match a recorded "attach fade".
    bool called(const std::string& what) const {
        auto c = calls();
        return std::find(c.begin(), c.end(), what) != c.end();
    }
    void forget() {
        std::lock_guard g(lock_);
        calls_.clear();
    }
    // Back to a fresh recorder, but for what the desktop shows.
    void reset() {
        // The clock keeps its value too, as do wallpaper and position.
        std::lock_guard g(lock_);
        calls_.clear();
        fade_open_ = false;
        live_open = false;
        engine_exe.reset();
        engine_selected.reset();
        busy = false;
        failing.clear();
    }
    bool fade_window_open() const {
        std::lock_guard g(lock_);
        return fade_open_;
    }

    // The callbacks capture this, so the recorder must outlive the table and its copies.
    shell::looks::Neighbours table() {
        shell::looks::Neighbours n;
        n.apply_look_wallpaper = [this](const shell::settings::Look& look,
                                        const shell::settings::LookWallpaper&,
                                        const shell::settings::Theme& theme) {
            return step("apply_look_wallpaper " + look.id + " " + theme.name);
        };
        n.current_wallpaper = [this]() -> base::Result<shell::looks::CurrentWallpaper> {
            // The call is recorded even when it is set to fail; in that case the wallpaper and
            // position are withheld.
            if (auto s = step("current_wallpaper"); !s) {
                return base::err(s.error());
            }
            return shell::looks::CurrentWallpaper{wallpaper, position};
        };
        n.apply_wallpaper_on_thread = [this](const std::string& path, uint32_t pos) {
            return step("apply_wallpaper_on_thread " + path + " " + std::to_string(pos));
        };
        n.close_livewall = [this] {
            // Cleared before step(), so live_open is false even when the close is set to fail.
            // open_livewall, in contrast, never sets it; a test does that itself.
            live_open = false;
            return step("close_livewall");
        };
        n.open_livewall = [this] { return step("open_livewall"); };
        n.livewall_open = [this]() -> base::Result<bool> { return live_open; };
        n.attach_to_desktop_workerw = [this](std::string_view label) {
            return step("attach " + std::string(label));
        };
        n.running_wallpaper_engine_exe = [this]() -> base::Result<std::optional<std::string>> {
            return engine_exe;
        };
        n.we_selected_wallpaper = [this]() -> base::Result<std::optional<std::string>> {
            return engine_selected;
        };
        n.restore_wallpaper_engine = [this](const std::string& path) {
            return step("restore_wallpaper_engine " + path);
        };
        n.set_lockscreen_image = [this](const std::string& path) {
            return step("set_lockscreen_image " + path);
        };
        n.apply_lighting_if_running = [this](const std::string& effect,
                                             const std::map<std::string, std::string>&) {
            return step("apply_lighting " + effect);
        };
        n.user_busy = [this]() -> base::Result<bool> { return busy; };
        n.build_fade_window = [this]() -> base::Status {
            {
                // The lock is confined to this inner block because step() takes the same
                // non-recursive mutex, and calling it with the lock held would deadlock. A second
                // build gets an entry of its own, "build_fade_window (exists)", which
                // called("build_fade_window") doesn't match.
                std::lock_guard g(lock_);
                if (fade_open_) {
                    calls_.push_back("build_fade_window (exists)");
                    return base::err("a window labelled fade exists");
                }
            }
            auto s = step("build_fade_window");
            // A build that is set to fail leaves the window closed, so a later attempt can
            // succeed.
            if (s) {
                std::lock_guard g(lock_);
                fade_open_ = true;
            }
            return s;
        };
        n.window_exists = [this](std::string_view label) -> base::Result<bool> {
            std::lock_guard g(lock_);
            // Any label other than "fade" counts as a window that doesn't exist.
            return label == "fade" && fade_open_;
        };
        n.destroy_window = [this](std::string_view label) {
            {
                std::lock_guard g(lock_);
                // The window counts as gone even if step() then reports a failure, and destroying
                // one that was never built is recorded as well.
                if (label == "fade") {
                    fade_open_ = false;
                }
            }
            return step("destroy " + std::string(label));
        };
        n.emit_to = [this](std::string_view label, std::string_view name,
                           const std::string& payload) {
            return step("emit_to " + std::string(label) + " " + std::string(name) + " " + payload);
        };
        n.apply_settings = [this](const shell::settings::Settings&,
                                  const shell::settings::Settings&) {
            return step("apply_settings");
        };
        n.emit_settings_changed = [this] { return step("emit_settings_changed"); };
        n.clock_now = [this]() -> base::Result<shell::looks::ClockReading> { return clock; };
        return n;
    }

  private:
    base::Status step(const std::string& what) {
        std::lock_guard g(lock_);
        calls_.push_back(what);
        // Takes the text up to the first space: "destroy fade" gives "destroy" and the error
        // "destroy failed". Without a space, find returns npos and substr keeps the whole entry.
        const std::string name = what.substr(0, what.find(' '));
        if (failing.count(name)) {
            return base::err(name + " failed");
        }
        return {};
    }

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    bool fade_open_ = false;
};

// Waits, at most a few seconds of real time, until `n` jobs or sleepers wait on the clock.
inline bool wait_pending(const base::ManualClock& clock, size_t n) {
    // Uses the steady clock because the manual one moves only when a test advances it and so could
    // never end this wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clock.pending() < n) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits for the work at most a few seconds of real time. A hang is a failure that ends the test
// program at once: the work's thread can't be joined, and waiting for it would hang the run.
template <class T>
bool finished(std::future<T>& f) {
    // Start the work with std::launch::async: a deferred future reports deferred here, not ready,
    // and would be taken for a hang.
    if (f.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        return true;
    }
    std::fprintf(stderr, "the work under test hangs\n");
    // Skips destructors and exit handlers, among them that of a std::async future, which would
    // block on the stuck thread. The function therefore never returns false.
    std::_Exit(1);
}

}  // namespace looks_test
