#pragma once
// The one place the shell changes or reads the static desktop wallpaper: one picture on every
// monitor, always filling it, through the desktop-wallpaper object and, when that fails, the
// older system-parameters call. The first change is remembered once in the change journal.
#include <cstdint>
#include <string>

#include "base/result.h"

namespace shell::wallpaper {

// DESKTOP_WALLPAPER_POSITION: 0 centre, 1 tile, 2 stretch, 3 fit, 4 fill, 5 span.
struct CurrentWallpaper {
    std::string path;  // "" when nothing could be read
    int32_t position = 0;
    bool operator==(const CurrentWallpaper&) const = default;
};

// Shows the file on every monitor with the fill position, then stops Wallpaper Engine. Blocks
// while a thread of its own does the object's work.
base::Status set_wallpaper(const std::string& path);
// Never fails: an empty path (and position 0 when the object cannot be had) when unreadable.
CurrentWallpaper current_wallpaper();
// The system-parameters route alone, written to the profile and broadcast.
base::Status spi_set_wallpaper(const std::string& path);
// Repaints the file Windows has on record; 0 or the Win32 error code.
uint32_t refresh_desktop_wallpaper();

// Puts a remembered wallpaper back: the picture (when the file exists) and the position through
// the object on a thread of its own, the system-parameters route when that fails. A missing file
// only sets the position and succeeds.
base::Status apply_wallpaper_on_thread(const std::string& path, int32_t position);
// Reopens the Wallpaper Engine project an earlier change closed; nothing for "" or a missing
// file.
base::Status restore_wallpaper_engine(const std::string& previous);

}  // namespace shell::wallpaper
