#pragma once
// The wallpapers' one registration.
#include "base/result.h"
#include "shell/settings/apply.h"

namespace shell::wallpaper {

// Fills the wallpapers' rows of the command table: the backdrops, the photo and live searches, the
// live library, the thumbnails, the setter, the lock screen, Wallpaper Engine's projects and the
// live wallpaper. Applying a live wallpaper from the library reaches the running shell through the
// settings' neighbours handed over.
base::Status register_wallpaper(const settings::NeighboursFor& settings_neighbours);

}  // namespace shell::wallpaper
