/*
 * Encodes a pixel buffer as a PNG held in a string. Once the size is checked, libpng reads the
 * pixels through a table of row pointers into the caller's buffer and hands the encoded bytes
 * piece by piece to a callback that appends them to the result.
 */
#include "base/png.h"

#include <png.h>

namespace base {
namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// A string needs no flushing, but with a null here libpng would use its default, which takes the
// io pointer for a FILE*.
void flush(png_structp) {}

}  // namespace

std::optional<std::string> encode_png_rgba(int width, int height,
                                           const std::vector<uint8_t>& rgba) {
    // The signs are tested first, since a negative size would turn huge in the casts. A 2 by 3
    // picture needs exactly 24 bytes.
    if (width < 1 || height < 1 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        return std::nullopt;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    std::string out;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // libpng reports errors by a long jump back here; nothing with a destructor is made after it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, &append, &flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < height; ++y) {
        // Rows point into rgba without copying; the cast only satisfies libpng's non-const type.
        // At width 2, row 1 starts at byte 8.
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(rgba.data()) + static_cast<size_t>(y) * width * 4;
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace base
