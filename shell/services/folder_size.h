#pragma once
#include <cstdint>
#include <filesystem>

namespace shell::services {

// The bytes of the files directly inside folder (sub-folders and links left out); 0 when the
// folder can't be read.
uint64_t dir_files_size(const std::filesystem::path& folder);

}  // namespace shell::services
