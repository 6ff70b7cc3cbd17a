#pragma once
// Still images: decoding (PNG, JPEG, WebP, GIF's first frame, BMP) to 8-bit RGBA, by content or
// by the file name's extension, with big pictures decoded reduced when the caller will shrink
// them anyway; a separable Lanczos resize and an area-averaging one, cropping, PNG and JPEG
// encoding.
#include <cstdint>
#include <filesystem>
#include <optional>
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
// The largest picture file read: one of k_max_pixels uncompressed, with room for its header.
inline constexpr uint64_t k_max_image_file_bytes = k_max_pixels * 4 + (1ull << 20);
// The decoder's memory budget for pictures the user picks (wallpapers, look pictures): 512 MiB
// of decoded RGBA, and the same cap for the JPEG decoder's own work memory.
inline constexpr uint64_t k_decode_memory = 512ull * 1024 * 1024;
inline constexpr uint64_t k_max_decoded_pixels = k_decode_memory / 4;

enum class Format { png, jpeg, webp, gif, bmp };

// "jpg", "jpeg", "png", "webp", "gif" or "bmp" after the name's last dot, in any ASCII case; a
// name that starts with its only dot has no extension.
std::optional<Format> format_from_extension(std::string_view name);

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct DecodeOptions {
    // Refused before any pixel buffer is allocated when the decoded size would be larger.
    uint64_t max_pixels = k_max_pixels;
    // When both are set, the caller fits the picture into this box (`fit_size`): a big JPEG or
    // WebP is then decoded reduced, to the smallest size the decoder offers that is still at
    // least twice the fitted size on each side. Never enlarged.
    uint32_t fit_width = 0;
    uint32_t fit_height = 0;
    // The caller fills the box instead (scales by the larger factor and cuts the rest off), so
    // the reduced picture stays at least twice that filled size.
    bool cover = false;
    // decode_file refuses a larger file, and whatever is not a regular file, before reading.
    uint64_t max_file_bytes = k_max_image_file_bytes;
};

// The format is read from the first bytes, never from a name. Anything else, a damaged file or
// one over the pixel cap fails with the decoder's reason.
Result<Rgba> decode(std::string_view bytes, uint64_t max_pixels = k_max_pixels);
Result<Rgba> decode(std::string_view bytes, const DecodeOptions& options);
// The size a picture's header gives, read without decoding its pixels: what `decode` with these
// options would refuse for its format or its size is refused alike; damage past the header is
// not seen.
Result<Size> probe(std::string_view bytes, const DecodeOptions& options = {});
// Decodes as the given format whatever the bytes begin with: content of another format fails.
Result<Rgba> decode_as(Format format, std::string_view bytes, const DecodeOptions& options = {});
// Reads the file and decodes it in the format its extension names. A missing or unreadable file
// answers the system's text.
Result<Rgba> decode_file(const std::filesystem::path& path, const DecodeOptions& options = {});

// The largest size that fits into box_width × box_height with the aspect ratio kept: each side
// the nearest integer (halves up) to side × min(box_width / width, box_height / height), at least
// 1, so a smaller picture is enlarged to touch the box.
Size fit_size(uint32_t width, uint32_t height, uint32_t box_width, uint32_t box_height);
// What a JPEG or WebP of this size decodes to under `options` (the size itself when no reduction
// applies).
Size reduced_decode_size(Format format, uint32_t width, uint32_t height,
                         const DecodeOptions& options);

// Lanczos with radius 3, horizontal then vertical, on premultiplied alpha; sides of at least 1.
Rgba resize_lanczos3(const Rgba& image, uint32_t width, uint32_t height);
// Area averaging: each target pixel is the mean of the source area it covers, every source pixel
// weighted by the share of it that falls inside (also when enlarging), on premultiplied alpha;
// sides of at least 1.
Rgba resize_area(const Rgba& image, uint32_t width, uint32_t height);
// A tent filter (bilinear when reducing by less than half, widened with the reduction so every
// source pixel counts), on premultiplied alpha; sides of at least 1.
Rgba resize_triangle(const Rgba& image, uint32_t width, uint32_t height);
// A Gaussian of standard deviation sigma pixels, in place, approximated by three box averages
// along each axis on the 8-bit channels (edges repeated): its cost does not grow with sigma.
void blur_gaussian(Rgba& image, double sigma);
// The rectangle at x, y of width by height, clipped to the image.
Rgba crop(const Rgba& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

Result<std::string> encode_png(const Rgba& image);
// Baseline JPEG with 4:2:0 chroma, quality 1 to 100; alpha is dropped.
Result<std::string> encode_jpeg(const Rgba& image, int quality);

}  // namespace base::image
