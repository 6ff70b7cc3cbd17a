#pragma once
// Wallpaper Engine as the wallpaper setter and the undo reach it: its executable and the stop of
// a running wallpaper.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::wallpaper {

// The Wallpaper Engine executable in the Steam libraries; none when it is not installed.
base::Result<std::optional<std::string>> wallpaper_engine_exe();
// Shows the project of this id in the Wallpaper Engine library as a look's wallpaper.
base::Status apply_look_engine_wallpaper(const std::string& engine_id);
// Closes a running Wallpaper Engine wallpaper, remembering its project once in the journal.
base::Status close_wallpaper_engine();

// A Windows folder and a name below it, with one backslash between.
std::string join_windows_path(const std::string& folder, std::string_view rest);
// A file read as UTF-8 text; anything else counts as unreadable.
std::optional<std::string> read_utf8_text(const std::string& path);

}  // namespace shell::wallpaper
