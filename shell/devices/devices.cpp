#include "shell/devices/devices.h"

#include "base/unbuilt.h"

namespace shell::devices {

base::Status game_display_watcher() {
    return base::not_available_yet("The game display watcher");
}
base::Status media_session_watcher() {
    return base::not_available_yet("The media session watcher");
}

}  // namespace shell::devices
