#pragma once
// Devices and media: the display switch of game profiles and the system's media sessions, each
// followed on a thread of its own.
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::devices {

// The thread that switches the display for game profiles; returns only when it gives up.
base::Status game_display_watcher(fw::App& app);
// The thread that follows the system's media sessions; returns only when it gives up.
base::Status media_session_watcher();

}  // namespace shell::devices
