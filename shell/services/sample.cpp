/*
 * Shrinks an image to fit a square of the given side and lists the result's pixels by their first
 * three bytes, dropping the fourth.
 */
#include "shell/services/sample.h"

namespace shell::services {

std::vector<Pixel> sample_image_pixels(const base::image::Rgba& image, uint32_t longest_side) {
    // The cast makes the product 64 bits wide; in 32 bits 65536 by 65536 would wrap to 0.
    if (image.width == 0 || image.height == 0 || longest_side == 0 ||
        image.pixels.size() != static_cast<uint64_t>(image.width) * image.height * 4)
        return {};
    const base::image::Size size =
        base::image::fit_size(image.width, image.height, longest_side, longest_side);
    const base::image::Rgba small = base::image::resize_area(image, size.width, size.height);
    std::vector<Pixel> out;
    out.reserve(static_cast<size_t>(small.width) * small.height);
    for (size_t i = 0; i < small.pixels.size(); i += 4)
        out.push_back({small.pixels[i], small.pixels[i + 1], small.pixels[i + 2]});
    return out;
}

}  // namespace shell::services
