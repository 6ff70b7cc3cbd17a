#pragma once
// The wallpaper: its rotation thread, the live video wallpaper window and whether the user is
// busy enough for both to hold still.
#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace shell::wallpaper {

// Closes the live video wallpaper window, if one is open.
base::Status close_livewall();
// Whether Windows reports the user as busy (full screen, presenting) or the foreground window
// covers its monitor.
base::Result<bool> user_busy();
// The bytes of the files directly inside folder (sub-folders and links left out); 0 when the
// folder can't be read.
uint64_t dir_files_size(const std::filesystem::path& folder);

// The wallpaper rotation's thread body; returns only when it gives up.
base::Status wallpaper_rotation_thread();
// Opens the live wallpaper window for the stored live path.
base::Status open_livewall();
base::Result<bool> livewall_open();

}  // namespace shell::wallpaper
