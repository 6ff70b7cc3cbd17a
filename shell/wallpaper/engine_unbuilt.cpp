/*
 * Answers that Wallpaper Engine projects are not available yet, whatever id is given.
 */
#include "base/unbuilt.h"
#include "shell/wallpaper/engine.h"

namespace shell::wallpaper {

base::Status apply_look_engine_wallpaper(const std::string&) {
    return base::not_available_yet("Wallpaper Engine projects");
}

}  // namespace shell::wallpaper
