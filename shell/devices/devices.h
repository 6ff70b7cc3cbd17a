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
// The thread that follows the system's media sessions: it subscribes to the session manager's
// and the current session's events and then only keeps them alive; it returns at once when the
// session manager cannot be obtained.
base::Status media_session_watcher(fw::App& app);

}  // namespace shell::devices
