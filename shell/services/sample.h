#pragma once
// The small colour sample of a picture that palettes and colour matching work on.
#include <array>
#include <cstdint>
#include <vector>

#include "base/image.h"

namespace shell::services {

using Pixel = std::array<uint8_t, 3>;

// The picture fitted into longest_side × longest_side with its aspect ratio kept (a smaller one
// is enlarged), by area averaging, as 8-bit RGB triples row by row; alpha is dropped. Empty for
// a picture without pixels or a longest side of 0.
std::vector<Pixel> sample_image_pixels(const base::image::Rgba& image, uint32_t longest_side);

}  // namespace shell::services
