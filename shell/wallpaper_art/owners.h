#pragma once
// The wallpapers' one registration.
#include "base/result.h"

namespace shell::wallpaper {

// Fills the wallpapers' rows of the command table: the backdrops, the photo and live searches, the
// live library, the thumbnails, the setter, the lock screen, Wallpaper Engine's projects and the
// live wallpaper.
base::Status register_wallpaper();

}  // namespace shell::wallpaper
