#pragma once
// The facts about the window in front that features and the shell's watchers share: the flags the
// foreground watcher publishes (game mode, the bar away for the companion browser), the image
// name of the foreground process and whether another process's window fills its monitor.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "base/given.h"
#include "win/types.h"

namespace shell::surface {

// Written by the watcher only; read lock-free from any thread.
struct ForegroundFlags {
    std::atomic<bool> game_mode_active{false};
    std::atomic<bool> bar_away_for_browser{false};
    std::atomic<bool> taskbar_keeper_game_mode{false};
    std::atomic<bool> wm_game_mode{false};
};
ForegroundFlags& foreground_flags();
bool game_mode_active();
bool bar_away_for_browser();

// Whether a full-screen game or application is in front, as the bar's and the dock's watchers
// see it: the foreground watcher's game mode, given as the source at the shell's set-up, while
// its lease lives. Until then nothing counts as game mode. Any thread.
[[nodiscard]] base::Lease give_game_mode_source(std::function<bool()> source);
bool watchers_see_game_mode();

// The image name (lower case) of the foreground window's process; none when it cannot be read.
std::optional<std::string> foreground_exe_name();
// Whether another process's ordinary window fills its monitor; a maximised one always does.
bool foreground_fills_screen();
// Whether the window rectangle w covers the monitor rectangle m.
bool covers(const win::Rect& w, const win::Rect& m);

}  // namespace shell::surface
