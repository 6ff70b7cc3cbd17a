#pragma once
// The crash-recovery session record and the Windows taskbar: what the running shell changed in
// Windows, and the three ways of putting it back.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace shell::core {

struct Session {
    uint32_t pid = 0;
    bool clean_exit = false;
    bool taskbar_hidden = false;
    std::optional<uint32_t> prev_taskbar_state;
    std::vector<int64_t> hidden_windows;
    std::vector<int64_t> bordered_windows;
    bool live_wallpaper = false;
    bool display_temp = false;
    // The boot the record was written in; window handles of another boot name other windows.
    std::optional<std::string> boot_id;

    bool operator==(const Session&) const = default;
};

std::filesystem::path session_path();
// The compact one-line form, keys in declaration order.
std::string session_json(const Session& s);
std::optional<Session> parse_session(std::string_view text);
std::optional<Session> load_session();
// Writes through the atomic writer; a failure leaves the previous file in place.
base::Status write_session_file(const Session& s);

// The one way for the running shell to change its record; the file is written under the
// session lock.
void update_session(const std::function<void(Session&)>& change);
std::optional<Session> current_session();
// Drops the record this process holds, so that the next change starts a fresh one: for a process
// that moves to another machine root (the tests, each on a root of its own).
void forget_current_session();
// The crash path: never waits for a session lock the calling thread holds.
void restore_shell_from_crash();

void restore_from_session(const Session& record);
void restore_shell();

// Starts a copy of the program with exactly the switch and the pid.
void spawn_watchdog(const std::string& switch_text, uint32_t pid);
// The start's part: starts the watchdog for pid through a launcher copy of exe (the running
// program when not given) and waits until the watchdog says that it waits on pid. False when it
// could not be started or did not say so in time.
bool start_watchdog(uint32_t pid, const std::optional<std::string>& exe = std::nullopt);
// The same start off the calling thread, for a start that hides nothing before it needs the
// watchdog: the login window paints while the two copies start. Once per process.
void start_watchdog_in_background(uint32_t pid,
                                  const std::optional<std::string>& exe = std::nullopt);
// Waits for the start begun in the background (at most as long as start_watchdog would) and tells
// whether the watchdog waits on us; false at once when none was begun. Call it before hiding
// anything.
bool watchdog_started();
// The event by which the watchdog of pid says that it waits.
std::string watchdog_ready_event(uint32_t pid);
// The watchdog role: waits for pid to end, restores when its record shows no clean exit; a pid
// that has ended already is restored at once.
void run_watchdog(const std::string& pid_text);
// The start-up step: restores an unclean record unless its shell still runs.
void restore_previous_session();

// Unsigned 32-bit decimal with an optional leading "+".
std::optional<uint32_t> parse_u32(std::string_view text);
std::optional<uint64_t> parse_u64(std::string_view text);

// Taskbar.
std::optional<int64_t> find_taskbar_window();
std::vector<int64_t> taskbar_windows();
std::filesystem::path taskbar_original_path();
std::optional<uint32_t> read_taskbar_original();
bool bottom_edge_is_taskbar();
void hide_windows_taskbar();
void restore_windows_taskbar(std::optional<uint32_t> saved);
void peek_windows_taskbar(uint32_t seconds);
// Restores the taskbar with the record's saved state and clears that state from the record.
void give_taskbar_back();
// The instant (the timer service's clock, ms) until which a peek keeps the taskbar up, if one runs.
std::optional<int64_t> taskbar_peek_until();
// Ends a peek whose time has passed once the pointer is above the primary screen's bottom 80
// pixels; true when it ended one.
bool end_taskbar_peek_if_due();
// Hides the visible taskbar windows again while the session record says the shell keeps them
// hidden, unless a peek runs or the bottom edge slides the taskbar in outside game mode.
void taskbar_keeper(bool game_mode);

}  // namespace shell::core
