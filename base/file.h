#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// The whole file, or the reason it could not be read.
Result<std::string> read_file(const std::filesystem::path& path);

// Writes a temporary file beside the target (target name + tmp_suffix), flushes it to disk and
// renames it over the target. One lock per target path keeps two writers of the same file apart.
// On failure the target is untouched and the temporary file is removed.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view tmp_suffix = ".tmp");

}  // namespace base
