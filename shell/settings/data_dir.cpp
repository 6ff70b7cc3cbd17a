/*
 * Finds the shell's data folder and makes sure it exists, keeping nothing between calls.
 */
#include "shell/settings/data_dir.h"

#include <system_error>

#include "win/shell.h"

namespace shell::settings {

std::filesystem::path data_dir() {
    std::filesystem::path base;
    if (auto local = win::get_env("LOCALAPPDATA")) {
        base = *local;
    } else {
        // With no temporary folder either, base is empty and the answer is the relative path
        // "Vyreshell".
        base = win::temp_path().value_or(std::filesystem::path());
    }
    std::filesystem::path dir = base / "Vyreshell";
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace shell::settings
