/*
 * Answers each call defined here with base::not_available_yet, given the name of the feature asked
 * for. No window, thread or stored state is touched, and calls may come in any order.
 */
#include "shell/wallpaper/wallpaper.h"

#include "base/unbuilt.h"

namespace shell::wallpaper {

base::Status close_livewall() {
    return base::not_available_yet("The live wallpaper");
}

base::Status wallpaper_rotation_thread() {
    return base::not_available_yet("The wallpaper rotation");
}
base::Status open_livewall() {
    return base::not_available_yet("The live wallpaper");
}
base::Result<bool> livewall_open() {
    return base::not_available_yet("The live wallpaper");
}
base::Result<bool> user_busy() {
    return base::not_available_yet("The wallpaper's busy check");
}

}  // namespace shell::wallpaper
