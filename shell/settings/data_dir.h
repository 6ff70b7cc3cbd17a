#pragma once
#include <filesystem>

namespace shell::settings {

// The shell's data folder: LOCALAPPDATA (or the temporary folder) plus "Vyreshell", created on
// every call; a creation error is dropped and the path still answered.
std::filesystem::path data_dir();

}  // namespace shell::settings
