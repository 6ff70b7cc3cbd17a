#pragma once
// The browser's history, downloads, blocker, shell look and weather, as the core calls them.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "browser/data/blocker.h"
#include "browser/data/downloads.h"
#include "browser/data/history.h"
#include "browser/data/theme.h"
#include "browser/data/url_host.h"
#include "browser/data/weather.h"

namespace fw {
class App;
}

namespace browser::data {

// {rules, listsUpdated} of the current rule set.
base::Result<base::Json> blocker_counts();
// The shell-look object {installed, theme, weatherCity, fahrenheit, effectsAllowed, windowsLight}.
base::Result<base::Json> vyre_theme();
// downloads.folder when set, else the user's Downloads folder.
base::Result<std::string> download_folder();
// Opens the target with the Windows shell's "open" verb; "Couldn't open <target>" when refused.
base::Status open_with_shell(const std::string& target);

// The history flush, the theme watcher, the download events and the engine's downloads.
void start_services(fw::App& app);

// Whether the name is one of the page commands of these stores (history_search, suggest,
// downloads_list, blocker_update, weather, ...).
bool is_data_command(std::string_view name);
// Those that run on the blocking pool (network work).
bool is_blocking_data_command(std::string_view name);
// Every such command's name, in ascending order.
std::vector<std::string_view> data_command_names();
// Runs such a command with the page's JSON argument text; the answer as JSON text.
base::Result<std::string> run_data_command(std::string_view name, const std::string& args);

}  // namespace browser::data
