#pragma once
// Where the shell's resources lie (apps\, scripts\ and the rest of what ships beside it).
#include <filesystem>

namespace shell::core {

// Beside the program once installed; for a shell run where the build made it, the folder the
// build gathers them in, as the folders beside it are the build's own. Empty for an empty
// program folder.
std::filesystem::path resource_dir(const std::filesystem::path& program_dir);
// The same for the running program; empty when its path is unknown.
std::filesystem::path own_resource_dir();

}  // namespace shell::core
