#pragma once
// Wallpapers made rather than downloaded: a screen-sized solid colour or two-colour gradient
// blended in L*a*b*, and colour-treated copies of a photo kept on disk by a hash of their inputs.
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/settings/look.h"
#include "shell/settings/settings.h"

namespace shell::wallpaper {

// The picture of a gradient (or, with no second colour, a solid colour) as PNG bytes, W x H at
// least 800 x 600. "bad colour" when from is not a colour; a to that is not one repeats from.
base::Result<std::string> render_gradient_png(const std::string& from,
                                              const std::optional<std::string>& to, float angle,
                                              int width, int height);
// Renders for the primary screen into the wallpapers folder ("generated-gradient.png" when a
// second colour was given, else "generated-solid.png") and sets it; answers its path.
base::Result<std::string> generate_wallpaper_png(const std::string& from,
                                                 const std::optional<std::string>& to, float angle);
// The theme's own picture: its background to its accent at 135 degrees, then shown as an image.
base::Status generate_art_wallpaper(settings::Theme& theme);

// The name of the filtered copy, "filtered-<16 hex digits>.jpg", for its inputs.
std::string filtered_file_name(const std::string& source, const std::string& kind, float strength,
                               const settings::Theme& theme);
// The path to show for a look's filter over the source: the source itself without a filter, a
// kept copy when one exists, else a new copy reduced to twice the screen.
base::Result<std::string> filter_wallpaper_image(const settings::LookWallpaper& wall,
                                                 const std::string& source,
                                                 const settings::Theme& theme);

// The owner of `set_wallpaper_image` and `set_wallpaper_generated`.
base::Status register_setter_owners();

}  // namespace shell::wallpaper
