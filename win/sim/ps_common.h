#pragma once
// What the stand-in PowerShell's script emulations share: a stopping error, PowerShell's time
// stamps, the shell's data folder as a script finds it, and the change journal as a script reads
// and rewrites it.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"

namespace win::sim::ps {

// A stopping error of a script: written as its error object.
struct ScriptStop {
    std::string message;
};

int64_t now_ns();
// (Get-Date).ToString('o') and Get-Date -Format yyyyMMdd-HHmmss of a moment.
std::string iso_local(int64_t ns);
std::string stamp_local(int64_t ns);

// A Windows path as this machine's; a path on no drive stops the script.
std::filesystem::path native_or_throw(const std::string& windows);
// A folder from the environment; unset stops the script.
std::filesystem::path env_folder(const char* name);
// %LOCALAPPDATA%\Vyreshell, created when missing.
std::filesystem::path data_root();

// The whole journal: an array gives its entries, one object one entry, no file none.
std::vector<base::Json> read_journal(const std::filesystem::path& file);
// Writes the journal as it is now, read again just before the write so that entries others added
// meanwhile stay: the marks (by id) applied and the new entries appended, through a temporary
// file. hold: the call name tests hold the write at.
void save_journal(const std::filesystem::path& file, const std::vector<base::Json>& read_at_start,
                  const std::vector<base::Json>& added, const std::set<std::string>& marked,
                  const char* hold);

}  // namespace win::sim::ps
