#pragma once
// Wallpaper Engine as the wallpaper setter and the undo reach it: its executable and the stop of
// a running wallpaper.
#include <optional>
#include <string>

#include "base/result.h"

namespace shell::wallpaper {

// The Wallpaper Engine executable in the Steam libraries; none when it is not installed.
base::Result<std::optional<std::string>> wallpaper_engine_exe();
// Shows the project of this id in the Wallpaper Engine library as a look's wallpaper.
base::Status apply_look_engine_wallpaper(const std::string& engine_id);
// Closes a running Wallpaper Engine wallpaper, remembering its project once in the journal.
base::Status close_wallpaper_engine();

}  // namespace shell::wallpaper
