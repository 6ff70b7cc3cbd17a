#pragma once
// Shared fixtures of the setup program's tests.
#include <filesystem>
#include <string>
#include <vector>

namespace setup::test {

// The shell's uninstall entry below the current user's hive.
inline constexpr const char* k_uninstall_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vyreshell";

void set_carried_package(std::string bytes);

// The stand-in installer carrying the fake shell with that product version.
std::string standin_package(const std::string& shell_version = "0.3.20");
// An installer that is only this shell script.
std::string script_package(const std::string& body);

std::filesystem::path default_install_dir();
// The lines the fake shell logged: "start", "--quit", "--restore-shell".
std::vector<std::string> fake_shell_log();
// Starts the installed fake shell and waits until it runs; answers its pid.
uint32_t start_installed_shell(bool stubborn = false);
// Waits (with a generous ceiling) until no fake shell runs any more.
bool wait_until_no_shell();
std::vector<std::string> launched_args(const std::string& exe_suffix);

}  // namespace setup::test
