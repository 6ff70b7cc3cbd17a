#pragma once
// What the stand-in's desktop window shows on one monitor: the wallpaper in its position over the
// background colour. Pure picture work, apart from the window that shows it.
#include <cstdint>
#include <optional>
#include <string>

#include "base/image.h"
#include "win/types.h"

namespace win::sim::desktop {

// Where the picture lands on the monitor, in the monitor's own coordinates (it may reach past
// the monitor's edges, which crop it). For the tiled position, the first tile.
struct Placement {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The picture's place for a position (centre 0, tile 1, stretch 2, fit 3, fill 4, span 5; any
// other counts as fill). Span fills the box of every monitor, so a monitor gets its part of it.
Placement place_picture(int32_t position, uint32_t picture_width, uint32_t picture_height,
                        const Rect& monitor, const Rect& all_monitors);

// The monitor's whole image (its size, opaque), background RGB 0xRRGGBB behind the picture. With
// no picture (width 0) it is the background alone.
base::image::Rgba compose(const base::image::Rgba& picture, int32_t position, const Rect& monitor,
                          const Rect& all_monitors, uint32_t background);

// The background colour from its registry text "R G B" (each 0 to 255); none when malformed.
std::optional<uint32_t> parse_background(const std::string& text);

// The picture a new machine's desktop shows: one of the stand-in's own, at width × height.
base::image::Rgba first_wallpaper(uint32_t width, uint32_t height);

}  // namespace win::sim::desktop
