#pragma once
// The browser's history, downloads, blocker, shell look and weather, as the core calls them.
// Not built yet beyond opening with the shell: every other call answers "... is not available
// yet." and changes nothing.
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace browser::data {

// Rebuilds the process-wide blocking rules for "off", "basic", "balanced" or "strict".
base::Status rebuild_blocker(const std::string& level);
// {rules, listsUpdated} of the current rule set.
base::Result<base::Json> blocker_counts();
// The shell-look object {installed, theme, weatherCity, fahrenheit, effectsAllowed, windowsLight}.
base::Result<base::Json> vyre_theme();
// downloads.folder when set, else the user's Downloads folder.
base::Result<std::string> download_folder();
// Writes the visit list when it changed.
base::Status flush_history();
base::Status clear_history();
// Removes every download entry that is not running, paused or waiting for a place.
base::Status clear_finished_downloads();
// Opens the target with the Windows shell's "open" verb; "Couldn't open <target>" when refused.
base::Status open_with_shell(const std::string& target);

// Whether the name is one of the page commands of these stores (history_search, suggest,
// downloads_list, blocker_update, weather, ...).
bool is_data_command(std::string_view name);
// Runs such a command with its JSON arguments.
base::Result<base::Json> run_data_command(std::string_view name, const base::Json& args);

}  // namespace browser::data
