#pragma once
// The setup program's probes of the machine and its two operations on the carried installer.
// Every one blocks its caller, may run on any thread and keeps no state between calls.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace setup {

// The shell version of the carried installer package.
inline constexpr std::string_view CARRIED_VERSION = "0.3.20";

struct SetupArgs {
    std::optional<uint32_t> wait_pid;
    bool update = false;
};

struct UninstallEntry {
    std::string display_version;   // exactly as stored
    std::string install_location;  // without surrounding double quotes
};

// The process's argument list, the program's path first; main stores it once.
void set_process_args(std::vector<std::string> args);
SetupArgs parse_setup_args();
SetupArgs parse_setup_args_from(const std::vector<std::string>& args);

std::optional<UninstallEntry> read_uninstall_entry();
std::filesystem::path shell_exe_path();
std::optional<std::string> installed_file_version();

std::vector<uint64_t> parse_version(std::string_view text);
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// tasklist with the filter, restricted to this user's session.
bool process_running(const std::string& filter);

// The carried installer package as compiled into the program.
std::string_view carried_package();
// Writes the carried package (or the given bytes) to the path; the system's error on failure.
base::Status write_payload(const std::filesystem::path& destination);
base::Status write_payload_bytes(const std::filesystem::path& destination, std::string_view bytes);
base::Status run_classic_installer();
base::Status run_classic_installer_with(std::string_view package);

// The PowerShell command text of the product-version query for a path.
std::string product_version_command(const std::string& path);
// The session filter every tasklist and taskkill query carries.
std::string session_filter();

}  // namespace setup
