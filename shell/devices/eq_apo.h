#pragma once
// The system-wide equaliser, driven through Equalizer APO: its configuration folder, the one
// include file the shell owns there, the set-up that lets the shell write that file, and status.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::devices {

inline constexpr const char* k_eq_file_name = "vyreshell-eq.txt";
inline constexpr const char* k_eq_include_line = "Include: vyreshell-eq.txt";
inline constexpr const char* k_eq_not_installed = "Equalizer APO isn't installed.";

// The folder holding config.txt (a Windows path), or none when Equalizer APO isn't installed.
std::optional<std::string> eq_apo_config_dir();
// That folder's include file.
std::optional<std::string> eq_file_path();

// The include file's text for these gains (any length; ten bands) and switch.
std::string eq_file_text(const std::vector<float>& gains, bool enabled);
// Writes the include file of the folder in place; "could not write <path>: <system text>".
base::Status write_eq_file(const std::filesystem::path& dir, const std::vector<float>& gains,
                           bool enabled);

// {installed, ready}: ready once the set-up made the file writable and config.txt includes it.
base::Json eq_status();
// The command's work: write_eq_file in the folder that is found.
base::Status eq_apply(const std::vector<float>& gains, bool enabled);
// Runs eq-apo.ps1 Setup elevated, for the signed-in user; the script's result or its error.
base::Result<base::Json> eq_setup(fw::App& app);

// eq_status, eq_apply and eq_setup.
base::Status register_eq_owners();

}  // namespace shell::devices
