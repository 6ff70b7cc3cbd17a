#include "shell/devices/devices.h"

#include "base/unbuilt.h"

namespace shell::devices {

base::Status game_display_watcher() {
    return base::not_available_yet("The game display watcher");
}

}  // namespace shell::devices
