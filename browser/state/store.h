#pragma once
// The browser's own state: one small JSON file per key in its data folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace browser {

// LOCALAPPDATA joined with "Vyrebrowser", or "." when the variable is not set; created (with its
// parents) on every call, a failure to create it left to the following read or write.
std::filesystem::path browser_data_dir();
// The largest data file read back (history, bookmarks, lists and the like).
inline constexpr uint64_t k_max_data_file_bytes = 64u << 20;

// The value of <key>.json; none when the file is missing, unreadable, not UTF-8 or not JSON.
// Leading byte-order marks are ignored.
std::optional<base::Json> kv_read(const std::string& key);

// Replaces <key>.json with the value written compactly, through <key>.json.tmp and a rename.
// One lock per key spans the write, the flush and the rename, so two writers of a key never
// share the temporary file. On failure the old file stays as it was.
base::Status kv_write(const std::string& key, const base::Json& value);

}  // namespace browser
