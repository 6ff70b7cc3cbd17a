#pragma once
// The change journal: changes.json in the data folder, one entry for every change the shell made
// to Windows outside its own files, so that each can be listed and undone. Every read-change-write
// of the file by this process goes through one lock, so threads recording at once lose nothing.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace shell::services {

std::filesystem::path changes_path();

// The journal's entries, never an error: a missing, unreadable or unparsable file reads as none,
// a single value that is not an array as a journal of that one entry.
std::vector<base::Json> load_changes();

// Writes the entries as the whole journal (pretty JSON, keys in byte order, "[]" when empty). A
// file that held something this process could not read is first kept as changes.json.bad, so a
// journal damaged by hand or by a script loses nothing that could still be mended.
base::Status save_changes(const std::vector<base::Json>& entries);

// Sets "id", "ts" and "undone": false in the entry and appends it; the error is the write's.
base::Status record_change(base::Json entry);

// The same, but only while the journal holds no open entry of the entry's "kind": the first
// "before" state is the one an undo must restore. Answers whether it recorded.
base::Result<bool> record_change_unless_open(base::Json entry);

// True when an entry is an object whose "kind" is this text and whose "undone" is not true.
bool has_open_change(std::string_view kind);
// The same test on one entry.
bool is_open_change(const base::Json& entry, std::string_view kind);

// One read-change-write of the journal under its lock. change edits the entries and answers true
// to have them written, false to leave the file as it is, or an error that is answered unchanged
// with nothing written.
base::Status update_changes(
    const std::function<base::Result<bool>(std::vector<base::Json>& entries)>& change);

// Completes the newest open "cursors" entry written before the scheme managed the base size: when
// its "previous" is an object without "CursorBaseSize", that member is added with current (null
// when the value is absent) and the journal written. Nothing else changes.
base::Status complete_cursor_base_size(std::optional<uint32_t> current);

// What PowerShell prints for one -Command, decoded as UTF-8 (invalid bytes replaced) without
// surrounding white space; none when PowerShell cannot be started. Its exit code does not matter.
std::optional<std::string> powershell_output(std::string_view command);

// The entry's "id" for a moment given as time since 1970 (earlier moments count as 1970): "app-",
// the whole seconds, "-", the nanoseconds in the 100 ns steps of the system clock.
std::string change_id(std::chrono::nanoseconds since_epoch);

}  // namespace shell::services
