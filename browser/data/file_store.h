#pragma once
// The browser's list files (history.json, downloads.json) as text: read for the strict codec,
// kept aside when undecodable, written whole.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace browser::data {

// The text of <key>.json without its leading byte-order marks; none when the file is missing or
// unreadable.
std::optional<std::string> read_list_file(const std::string& key);

// Keeps an undecodable <key>.json as <key>.json.bad (replacing an older one), so the next write
// does not lose what the user had.
void keep_bad_file(const std::string& key);

// Replaces <key>.json with the JSON text our own writer made (so the file keeps its key order),
// through <key>.json.tmp and a rename, as kv_write does for a value.
base::Status write_key_text(const std::string& key, std::string_view text);

}  // namespace browser::data
