#pragma once
// Per-game display profiles: a loop that compares the enabled profiles with the running programs
// and switches the primary display to the first matching profile's mode while that game runs,
// returning every display to its saved mode when none matches any more.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/settings/settings.h"

namespace fw {
class App;
}

namespace shell::devices {

inline constexpr int64_t k_game_poll_ms = 2000;
inline constexpr int64_t k_game_idle_poll_ms = 5000;

// What the loop reads of the shell and how it waits; the shell's own read the settings store,
// the process list and the foreground window, wait on the timer service's clock and never stop.
struct GameWatchOps {
    std::function<settings::Settings()> load_settings;
    std::function<std::set<std::string>()> running_exe_names;  // lower case
    std::function<std::optional<std::string>()> foreground_exe_name;
    std::function<void(int64_t ms)> sleep;
    std::function<bool()> stop;  // asked after each wait
};
GameWatchOps default_game_watch_ops();

// The profiles the loop may use: enabled, with a width and an executable name, in stored order.
std::vector<settings::GameProfile> usable_profiles(const std::vector<settings::GameProfile>& games);
// The first usable profile whose game runs (and, for a foreground-only one, owns the foreground).
std::optional<settings::GameProfile> matching_profile(
    const std::vector<settings::GameProfile>& usable, const std::set<std::string>& running,
    const std::optional<std::string>& foreground);

// Polls until ops.stop answers true; in the shell that is never.
void game_watch_loop(fw::App& app, const GameWatchOps& ops);

}  // namespace shell::devices
