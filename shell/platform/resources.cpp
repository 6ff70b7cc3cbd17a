/*
 * Picks the folder that resources are read from: the program's own, unless both build paths are
 * compiled in and the program runs from the build's folder.
 */
#include "shell/platform/resources.h"

#include <system_error>

#include "win/processes.h"

namespace shell::core {

std::filesystem::path resource_dir(const std::filesystem::path& program_dir) {
#if defined(VYRE_SHELL_BUILD_DIR) && defined(VYRE_SHELL_RESOURCE_DIR)
    std::error_code ec;
    // Compares the folders themselves, whatever their spelling; an error counts as different.
    if (!program_dir.empty() &&
        std::filesystem::equivalent(program_dir, VYRE_SHELL_BUILD_DIR, ec)) {
        return VYRE_SHELL_RESOURCE_DIR;
    }
#endif
    return program_dir;
}

std::filesystem::path own_resource_dir() {
    std::filesystem::path program_dir;
    if (auto exe = win::current_exe_native_path()) {
        program_dir = std::filesystem::path(*exe).parent_path();
    }
    return resource_dir(program_dir);
}

}  // namespace shell::core
