#pragma once
// The shell's platform library, the lowest of its own that every subsystem builds on: the log, the
// data sub-folders, process names, registry strings and opening things through the Windows shell.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace shell::platform {

std::filesystem::path data_subdir(std::string_view name);
std::filesystem::path logs_dir();
std::filesystem::path log_file_path();

// Appends one line to vyreshell.log; never fails towards the caller.
void write_log(std::string_view kind, std::string_view message);
// The crash path: waits for the log lock at most briefly and never for a lock the calling thread
// holds itself.
void write_log_from_crash(std::string_view kind, std::string_view message);
// Hands the log file to the fatal-fault handler, which keeps it open from then on.
void open_crash_log();
// The page command: kind becomes "<label>:<kind>".
void log_page(std::string_view label, std::string_view kind, std::string_view msg);

// The cleaning rules of a log line, exposed for tests.
std::string clean_log_kind(std::string_view kind);
std::string clean_log_message(std::string_view message);
std::string format_log_line(int64_t unix_secs, std::string_view kind, std::string_view message);

// Every program this project installs, by the lower-cased file name of its image: the shell, the
// watchdog that restores the desktop after a crash, the browser, the setup program and the
// browser's installer. None of them is the user's to end from the shell's own lists.
inline constexpr std::array<std::string_view, 5> k_own_program_images = {
    "vyreshell.exe", "vyrewatchdog.exe", "vyrebrowser.exe", "vyresetup.exe",
    "vyrebrowser-setup.exe"};
bool is_own_program_image(std::string_view lower_name);

std::optional<std::string> process_exe_name(uint32_t pid);
// The image file names of the running processes, in their own case.
std::set<std::string> running_exe_names();
std::optional<std::string> reg_get_string(uintptr_t root, std::string_view subkey,
                                          std::string_view value);
std::optional<uint32_t> reg_get_dword(uintptr_t root, std::string_view subkey,
                                      std::string_view value);
bool shell_open(std::string_view target, std::optional<std::string_view> parameters);

}  // namespace shell::platform
