#pragma once
// Devices and media.
#include "base/result.h"

namespace shell::devices {

// The thread that switches the display for game profiles; returns only when it gives up.
base::Status game_display_watcher();
// The thread that follows the system's media sessions; returns only when it gives up.
base::Status media_session_watcher();

}  // namespace shell::devices
