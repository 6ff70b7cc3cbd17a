/*
 * Runs the game display watch on the calling thread with its default operations.
 */
#include "shell/devices/devices.h"

#include "base/unbuilt.h"
#include "shell/devices/games.h"

namespace shell::devices {

base::Status game_display_watcher(fw::App& app) {
    game_watch_loop(app, default_game_watch_ops());
    return {};
}

}  // namespace shell::devices
