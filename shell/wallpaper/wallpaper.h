#pragma once
#include "base/result.h"

namespace shell::wallpaper {

// Closes the live video wallpaper window, if one is open.
base::Status close_livewall();
// Whether Windows reports the user as busy (full screen, presenting) or the foreground window
// covers its monitor.
base::Result<bool> user_busy();

}  // namespace shell::wallpaper
