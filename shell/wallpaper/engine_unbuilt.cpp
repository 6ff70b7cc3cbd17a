#include "base/unbuilt.h"
#include "shell/wallpaper/engine.h"

namespace shell::wallpaper {

base::Result<std::optional<std::string>> wallpaper_engine_exe() {
    return base::not_available_yet("Wallpaper Engine control");
}

base::Status apply_look_engine_wallpaper(const std::string&) {
    return base::not_available_yet("Wallpaper Engine projects");
}

base::Status close_wallpaper_engine() {
    return base::not_available_yet("Wallpaper Engine control");
}

}  // namespace shell::wallpaper
