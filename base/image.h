#pragma once
// Still images: decoding by content (PNG, JPEG, WebP, GIF's first frame, BMP) to 8-bit RGBA, a
// separable Lanczos resize, cropping and PNG encoding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base::image {

struct Rgba {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, rows top to bottom, not premultiplied
};

// Larger images are refused before their pixels are decoded.
inline constexpr uint64_t k_max_pixels = 64ull * 1024 * 1024;

// The format is read from the first bytes, never from a name. Anything else, a damaged file or
// one over the pixel cap fails with the decoder's reason.
Result<Rgba> decode(std::string_view bytes, uint64_t max_pixels = k_max_pixels);

// Lanczos with radius 3, horizontal then vertical, on premultiplied alpha; sides of at least 1.
Rgba resize_lanczos3(const Rgba& image, uint32_t width, uint32_t height);
// The rectangle at x, y of width by height, clipped to the image.
Rgba crop(const Rgba& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

Result<std::string> encode_png(const Rgba& image);

}  // namespace base::image
