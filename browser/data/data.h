#pragma once
// The browser's history, downloads, blocker, shell look and weather, as the core calls them.
#include <span>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "browser/state/args.h"
#include "browser/data/blocker.h"
#include "browser/data/downloads.h"
#include "browser/data/history.h"
#include "browser/data/theme.h"
#include "browser/data/url_host.h"
#include "browser/data/weather.h"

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

// The page commands of these stores (history_search, suggest, downloads_list, blocker_update,
// weather, ...), rows of the browser's command table. They read their arguments strictly.
std::span<const CommandRow> command_table();

}  // namespace browser::data
