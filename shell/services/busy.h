#pragma once
// Whether the user is busy enough for the shell to hold still: no wallpaper change, no update, no
// notification sound while a game or a presentation fills the screen.
#include "base/result.h"

namespace shell::services {

// Whether Windows reports the user as busy (full screen, presenting) or the foreground window
// covers its monitor.
base::Result<bool> user_busy();

}  // namespace shell::services
