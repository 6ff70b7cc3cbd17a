#pragma once
// The foreground watcher: on each window event of another process, and in a slow round for what
// no event announces, it decides whether a full-screen application of
// another process is in front (game mode) and whether the island bar gives way to the companion
// browser, publishes both in the window services' process-wide flags (shell/surface/foreground.h)
// and tells the pages.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace fw {
class App;
}

namespace shell::core {

// What the watcher reaches beyond the window table, so tests can record it.
struct ForegroundOps {
    // The window manager's image name of a process; empty when it cannot be read. Asked once a
    // tick, for the window in front, and used by both tests.
    std::function<base::Result<std::string>(uint32_t pid)> pid_exe_name;
    // GWL_STYLE of a window, for the sizing-frame and caption bits; none when it cannot be read.
    std::function<std::optional<int64_t>(int64_t hwnd)> window_style;
    // Their failures are not the watcher's to report.
    std::function<base::Status()> close_start_menu;
    std::function<base::Status()> hide_launcher_window;
    // The bar window hidden natively, and shown again without activation.
    std::function<void(int64_t hwnd)> hide_bar;
    std::function<void(int64_t hwnd)> show_bar;
};
ForegroundOps foreground_ops(fw::App& app);

// One tick of the watcher: settings, both tests, the flags and what follows a change.
void foreground_tick(fw::App& app, const ForegroundOps& ops);
// Runs the tick every 2 s on the timer service, and four times a second while game mode or the
// browser keeps the bar away; makes it the tick foreground_changed asks for.
uint64_t schedule_foreground_ticks(fw::App& app, ForegroundOps ops);
// A window changed (came to the front, was shown, hidden, moved or minimised): the tick runs on
// the timer service at once. Any thread; nothing before the ticks are scheduled.
void foreground_changed();
// The watcher's start: schedules the ticks with the production operations, once per process, and
// returns. The window manager's window events reach foreground_changed through
// events::window_events, subscribed at the core's registration.
void foreground_watcher(fw::App& app);

}  // namespace shell::core
