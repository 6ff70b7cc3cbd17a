#pragma once
// The processes of the user's session: what uses memory, ending them by name, and running games.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::apps {

// One executable name with the processes that carry it.
struct RunningApp {
    std::string name;  // as the snapshot names the first process met, its case kept
    uint32_t count = 0;
    uint64_t memory = 0;  // the sum of their working sets, in bytes
    std::string path;     // the first process's image path; empty when unreadable
    bool operator==(const RunningApp&) const = default;
};

// Lower-cased names never listed and never ended: Windows', security and our own processes.
bool is_protected_process_name(std::string_view lower_name);

// The session's processes by executable name, largest memory first, at most 40 names.
std::vector<RunningApp> apps_running();
std::string running_apps_json(const std::vector<RunningApp>& apps);

// Ends every process of the session with this executable name (any case) but our own; answers
// how many ended, or the user's error text.
base::Result<uint32_t> app_end(std::string_view name);

// The game test of running_games.
bool is_game_exe(std::string_view lower_name);
// The lower-cased names of running executables that look like games, in byte order.
std::vector<std::string> running_games();

}  // namespace shell::apps
