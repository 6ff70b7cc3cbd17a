/*
 * Turns encoded picture bytes into packed 8-bit RGBA and then shrinks, enlarges, cuts or
 * re-encodes such pictures in memory. The entry point compares the first bytes with known
 * signatures and hands the data to one decoder, which checks the size in the header before it
 * allocates the pixel buffer. Whatever the source format, the result has rows from top to bottom,
 * four bytes a pixel and no padding, and the later steps index it on that basis. Resizing runs in
 * two passes over weight tables worked out beforehand. Decoding and encoding report failure
 * through the returned result, with the format's name before most messages.
 */
#include "base/image.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs the standard types declared first.
#include <jpeglib.h>

namespace base::image {
namespace {

// Data shorter than the magic compares unequal, because substr cuts at the end of the data and
// does not throw when it starts at 0.
bool starts(std::string_view bytes, std::string_view magic) {
    return bytes.substr(0, magic.size()) == magic;
}

// A picture of exactly max_pixels is accepted. The arguments are 64-bit so that the product of two
// 32-bit sides can't wrap: 65536 × 65536 would be 0 in 32 bits and pass.
Status check_size(uint64_t w, uint64_t h, uint64_t max_pixels) {
    if (w == 0 || h == 0)
        return err("The image has no pixels.");
    if (w * h > max_pixels)
        return err("The image is larger than " + std::to_string(max_pixels) + " pixels.");
    return {};
}

// Uses libpng's simplified API in two steps: the first call reads only the header, which lets the
// size be checked, and the second converts whatever the file holds to RGBA.
Result<Rgba> decode_png(std::string_view bytes, uint64_t max_pixels) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
        return err(std::string("PNG: ") + img.message);
    if (auto ok = check_size(img.width, img.height, max_pixels); !ok) {
        // Stopping between the two steps leaves libpng's read state allocated, so it has to be
        // freed here. A completed png_image_finish_read releases it by itself.
        png_image_free(&img);
        return err(ok.error());
    }
    // PNG_IMAGE_SIZE below derives the bytes per pixel from this field, so it must be set first:
    // 100 × 50 as RGBA gives 20,000 bytes.
    img.format = PNG_FORMAT_RGBA;
    Rgba out{img.width, img.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(img))};
    if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
        std::string why = img.message;
        png_image_free(&img);
        return err("PNG: " + why);
    }
    return out;
}

// mgr must stay the first member: libjpeg keeps only a pointer to it, and jpeg_fail casts that
// pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return. The text is formatted into the struct first, then
// the jump lands at the setjmp in decode_jpeg, which reports it.
void jpeg_fail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->message);
    std::longjmp(e->jump, 1);
}

Result<Rgba> decode_jpeg(std::string_view bytes, uint64_t max_pixels) {
    jpeg_decompress_struct info{};
    JpegError e{};
    // The error manager has to be in place before jpeg_create_decompress, which reports its own
    // failures through it. jpeg_std_error fills in every handler, so error_exit is replaced after
    // it.
    info.err = jpeg_std_error(&e.mgr);
    e.mgr.error_exit = jpeg_fail;
    Rgba out;
    // Nothing with a destructor lives between here and the jump.
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&info);
        return err(std::string("JPEG: ") + e.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (auto ok = check_size(info.image_width, info.image_height, max_pixels); !ok) {
        jpeg_destroy_decompress(&info);
        return err(ok.error());
    }
    // jpeg_read_header picks a default output colour space, so this choice comes after it. The
    // RGBA variant is a libjpeg-turbo extension that writes four bytes a pixel, with opaque alpha.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the target row is worked out afresh
        // each time. For a picture 200 pixels wide, scanline 3 starts at byte 3 × 200 × 4 = 2400.
        JSAMPROW row =
            out.pixels.data() + static_cast<size_t>(info.output_scanline) * out.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

Result<Rgba> decode_webp(std::string_view bytes, uint64_t max_pixels) {
    int w = 0, h = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!WebPGetInfo(data, bytes.size(), &w, &h))
        return err("WebP: the header can't be read.");
    if (auto ok = check_size(static_cast<uint64_t>(w), static_cast<uint64_t>(h), max_pixels); !ok)
        return err(ok.error());
    Rgba out{static_cast<uint32_t>(w), static_cast<uint32_t>(h),
             std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    // The last argument is the row stride in bytes. libwebp checks it and the buffer size against
    // the picture and returns null if either is too small or the data can't be decoded.
    if (!WebPDecodeRGBAInto(data, bytes.size(), out.pixels.data(), out.pixels.size(), w * 4))
        return err("WebP: the image data is damaged.");
    return out;
}

// The read position of gif_read in the caller's bytes. It holds a view, so the bytes must outlive
// the GIF handle.
struct GifSource {
    std::string_view bytes;
    size_t at = 0;
};

// giflib's input callback. `at` never passes the end, so the subtraction can't wrap; a request
// past the end gets fewer bytes than asked, which giflib treats as a read error.
int gif_read(GifFileType* gif, GifByteType* buf, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n), src->bytes.size() - src->at);
    std::memcpy(buf, src->bytes.data() + src->at, take);
    src->at += take;
    return static_cast<int>(take);
}

// Slurps the whole file but paints only the first frame, at its offset, onto a transparent canvas
// of the logical screen's size.
Result<Rgba> decode_gif(std::string_view bytes, uint64_t max_pixels) {
    GifSource src{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, gif_read, &error);
    if (!gif)
        return err(std::string("GIF: ") + GifErrorString(error));
    // Closes the handle on every return below, including the early failures.
    struct Closer {
        GifFileType* g;
        ~Closer() {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } closer{gif};
    if (auto ok = check_size(static_cast<uint64_t>(std::max(0, gif->SWidth)),
                             static_cast<uint64_t>(std::max(0, gif->SHeight)), max_pixels);
        !ok)
        return err(ok.error());
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
        return err(std::string("GIF: ") + GifErrorString(gif->Error));
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    if (!map)
        return err("GIF: the image has no colour table.");
    GraphicsControlBlock gcb{};
    // Stays in force when the first frame has no graphics control block, as the call below then
    // leaves gcb alone. The value is negative, so no pixel index can equal it.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    const uint32_t w = static_cast<uint32_t>(gif->SWidth), h = static_cast<uint32_t>(gif->SHeight);
    Rgba out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)};
    const auto& d = frame.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
            const int px = d.Left + x, py = d.Top + y;
            // A frame may reach past the logical screen. Those pixels are dropped, since their
            // offset would fall outside `out`.
            if (px < 0 || py < 0 || px >= gif->SWidth || py >= gif->SHeight)
                continue;
            const int index = frame.RasterBits[static_cast<size_t>(y) * d.Width + x];
            // Transparent pixels and indexes beyond the colour table leave the canvas as it was:
            // all zero, so fully transparent.
            if (index == gcb.TransparentColor || index >= map->ColorCount)
                continue;
            // On a screen 100 wide, a frame at Left 10, Top 5 puts its pixel x = 2, y = 1 at
            // column 12, row 6, so at byte (600 + 12) × 4 = 2448.
            uint8_t* o = &out.pixels[(static_cast<size_t>(py) * w + px) * 4];
            o[0] = map->Colors[index].Red;
            o[1] = map->Colors[index].Green;
            o[2] = map->Colors[index].Blue;
            o[3] = 255;
        }
    }
    return out;
}

// Reads four bytes, lowest first: 36 04 00 00 in hex gives 0x436 = 1078. Going through uint8_t
// stops a signed char above 0x7F from spreading its sign bit, and the top byte is widened before
// the shift for the same reason. The caller must make sure that at + 4 lies within b.
uint32_t le32(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t le16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

// Uncompressed BMPs of 8, 24 or 32 bits (32 with or without the standard bit masks).
Result<Rgba> decode_bmp(std::string_view b, uint64_t max_pixels) {
    // 14 bytes of file header and 40 of the shortest info header accepted. The fixed fields read
    // below all lie inside them.
    if (b.size() < 54)
        return err("BMP: the header is cut short.");
    const uint32_t offset = le32(b, 10);
    const uint32_t header = le32(b, 14);
    if (header < 40 || 14 + static_cast<uint64_t>(header) > b.size())
        return err("BMP: the header is not one this reader knows.");
    const int32_t width = static_cast<int32_t>(le32(b, 18));
    const int32_t height = static_cast<int32_t>(le32(b, 22));
    const uint16_t bits = le16(b, 28);
    const uint32_t compression = le32(b, 30);
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return err("BMP: the image has no pixels.");
    // A negative height marks rows stored top to bottom; otherwise the bottom row comes first.
    const bool top_down = height < 0;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(top_down ? -static_cast<int64_t>(height) : height);
    if (auto ok = check_size(w, h, max_pixels); !ok)
        return err(ok.error());
    if (!((bits == 24 && compression == 0) ||
          (bits == 32 && (compression == 0 || compression == 3)) ||
          (bits == 8 && compression == 0)))
        return err("BMP: only uncompressed 8, 24 and 32-bit images are read.");
    // Rows are padded to a multiple of four bytes. At 5 pixels of 24 bits, (120 + 31) / 32 × 4 =
    // 16 bytes for 15 of data.
    const uint64_t stride = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
    // The offset is compared first so that the subtraction can't wrap below zero.
    if (offset > b.size() || stride * h > b.size() - offset)
        return err("BMP: the pixel data is cut short.");
    std::vector<uint8_t> palette;
    if (bits == 8) {
        uint32_t colours = le32(b, 46);
        // Zero stands for the full table of 256 colours.
        if (colours == 0 || colours > 256)
            colours = 256;
        const uint64_t at = 14 + static_cast<uint64_t>(header);
        // The table sits between the header and the pixel data. The offset is already known to lie
        // within the file, so a table that ends before it does too.
        if (at + colours * 4ull > offset)
            return err("BMP: the colour table is cut short.");
        palette.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + colours * 4ull));
    }
    // A 32-bit image has alpha only when its header names the alpha mask.
    const bool alpha = bits == 32 && header >= 56 && le32(b, 66) == 0xFF000000u;
    Rgba out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y) {
        // In a bottom-up picture of 4 rows, output row 0 comes from stored row 3.
        const uint32_t src_row = top_down ? y : h - 1 - y;
        const auto* row = reinterpret_cast<const uint8_t*>(b.data()) + offset + src_row * stride;
        uint8_t* o = &out.pixels[static_cast<size_t>(y) * w * 4];
        for (uint32_t x = 0; x < w; ++x, o += 4) {
            if (bits == 8) {
                const size_t i = row[x] * 4u;
                // An index past a short colour table becomes opaque black.
                if (i + 4 > palette.size()) {
                    o[0] = o[1] = o[2] = 0;
                } else {
                    // Table entries are stored as blue, green, red and an unused byte, hence the
                    // reversed order.
                    o[0] = palette[i + 2];
                    o[1] = palette[i + 1];
                    o[2] = palette[i];
                }
                o[3] = 255;
            } else {
                const uint8_t* p = row + x * (bits / 8);
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                o[3] = alpha ? p[3] : 255;
            }
        }
    }
    return out;
}

// The normalised sinc, sin(πx) / (πx). Zero is handled apart because the formula would divide 0 by
// 0 there.
double sinc(double x) {
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

// 1 at the centre and practically 0 at the other whole numbers, so a resize to the same size gives
// each pixel its own value back.
double lanczos3(double x) {
    return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// For each output position i, the source positions first[i] up to first[i] + count[i] - 1
// contribute, with weights that begin at weights[start[i]]. One flat array serves all positions.
struct Taps {
    std::vector<uint32_t> first;
    std::vector<uint32_t> count;
    std::vector<float> weights;  // per output, `count` of them, from its start
    std::vector<size_t> start;
};

// Works out the weights along one axis. When shrinking, the kernel widens with the scale so that
// source pixels are not skipped. From 100 to 50, scale is 2 and support 6: output 0 has its centre
// at 1.0 and takes source pixels 0 to 7. `out` must be at least 1, as it divides.
Taps taps(uint32_t in, uint32_t out) {
    Taps t;
    const double scale = static_cast<double>(in) / out;
    const double support = 3.0 * std::max(1.0, scale);
    const double stretch = std::max(1.0, scale);
    for (uint32_t i = 0; i < out; ++i) {
        // Pixel centres lie at half positions, which keeps the picture from shifting when its size
        // changes.
        const double centre = (i + 0.5) * scale;
        const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(centre - support)));
        const int64_t hi =
            std::min<int64_t>(in - 1, static_cast<int64_t>(std::ceil(centre + support)));
        t.first.push_back(static_cast<uint32_t>(lo));
        t.start.push_back(t.weights.size());
        double sum = 0;
        const size_t from = t.weights.size();
        for (int64_t j = lo; j <= hi; ++j) {
            const double wgt = lanczos3((j + 0.5 - centre) / stretch);
            t.weights.push_back(static_cast<float>(wgt));
            sum += wgt;
        }
        // Scales the weights to add up to 1. Near the border part of the kernel is cut off, and
        // without this the edges would change in brightness.
        for (size_t k = from; k < t.weights.size(); ++k)
            t.weights[k] = static_cast<float>(t.weights[k] / (sum == 0 ? 1 : sum));
        t.count.push_back(static_cast<uint32_t>(t.weights.size() - from));
    }
    return t;
}

// Lanczos weights can be negative, so sums may leave the byte range: -4.2 becomes 0, 300 becomes
// 255 and 12.6 becomes 13.
uint8_t clamp_byte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
}

}  // namespace

Result<Rgba> decode(std::string_view bytes, uint64_t max_pixels) {
    if (starts(bytes, "\x89PNG\r\n\x1a\n"))
        return decode_png(bytes, max_pixels);
    if (starts(bytes, "\xFF\xD8\xFF"))
        return decode_jpeg(bytes, max_pixels);
    // Bytes 4 to 7 hold the RIFF size and are not compared. The length check must come first, as
    // substr throws when its start lies past the end.
    if (bytes.size() >= 12 && starts(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
        return decode_webp(bytes, max_pixels);
    if (starts(bytes, "GIF87a") || starts(bytes, "GIF89a"))
        return decode_gif(bytes, max_pixels);
    if (starts(bytes, "BM"))
        return decode_bmp(bytes, max_pixels);
    return err("The data is not in an image format this reader knows.");
}

// Resizes rows into `mid`, which has the new width and the old height, then columns into `out`.
// `mid` stays in floats, so overshoot from the first pass is neither rounded nor clamped before
// the second.
Rgba resize_lanczos3(const Rgba& image, uint32_t width, uint32_t height) {
    width = std::max(1u, width);
    height = std::max(1u, height);
    const uint32_t iw = image.width, ih = image.height;
    // Premultiplied floats, so transparent pixels lend no colour to their neighbours.
    const Taps tx = taps(iw, width);
    std::vector<float> mid(static_cast<size_t>(width) * ih * 4);
    for (uint32_t y = 0; y < ih; ++y) {
        const uint8_t* row = &image.pixels[static_cast<size_t>(y) * iw * 4];
        float* o = &mid[static_cast<size_t>(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x, o += 4) {
            float r = 0, g = 0, b = 0, a = 0;
            const float* wgt = &tx.weights[tx.start[x]];
            const uint8_t* p = row + static_cast<size_t>(tx.first[x]) * 4;
            for (uint32_t k = 0; k < tx.count[x]; ++k, p += 4) {
                // Colour is weighted by alpha too: 200 at alpha 128 with weight 1 adds about
                // 100.4. Alpha itself is summed on the 0 to 255 scale.
                const float pa = p[3] * (1.0f / 255.0f) * wgt[k];
                r += p[0] * pa;
                g += p[1] * pa;
                b += p[2] * pa;
                a += p[3] * wgt[k];
            }
            o[0] = r;
            o[1] = g;
            o[2] = b;
            o[3] = a;
        }
    }
    const Taps ty = taps(ih, height);
    Rgba out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    std::vector<float> acc(static_cast<size_t>(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* wgt = &ty.weights[ty.start[y]];
        // Adds whole rows of `mid`, each times its weight, into one output row, so memory is
        // walked in order and not down columns.
        for (uint32_t k = 0; k < ty.count[y]; ++k) {
            const float* src = &mid[static_cast<size_t>(ty.first[y] + k) * width * 4];
            const float w = wgt[k];
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += src[i] * w;
        }
        uint8_t* o = &out.pixels[static_cast<size_t>(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x) {
            const float a = acc[x * 4 + 3];
            // Undoes the premultiplication: 100.4 × 255 / 128 is 200 again. An alpha of 0.5 or
            // less gives colour 0, which avoids dividing by zero, a tiny value or a negative one.
            const float unmul = a > 0.5f ? 255.0f / a : 0.0f;
            o[x * 4 + 0] = clamp_byte(acc[x * 4 + 0] * unmul);
            o[x * 4 + 1] = clamp_byte(acc[x * 4 + 1] * unmul);
            o[x * 4 + 2] = clamp_byte(acc[x * 4 + 2] * unmul);
            o[x * 4 + 3] = clamp_byte(a);
        }
    }
    return out;
}

Rgba crop(const Rgba& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    // The origin is clamped before the size, so the subtractions below can't wrap. In a picture
    // 100 wide, x = 90 with width 20 leaves 10 columns.
    x = std::min(x, image.width);
    y = std::min(y, image.height);
    width = std::min(width, image.width - x);
    height = std::min(height, image.height - y);
    Rgba out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(&out.pixels[static_cast<size_t>(r) * width * 4],
                    &image.pixels[(static_cast<size_t>(y + r) * image.width + x) * 4],
                    static_cast<size_t>(width) * 4);
    return out;
}

Result<std::string> encode_png(const Rgba& image) {
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != static_cast<uint64_t>(image.width) * image.height * 4)
        return err("PNG: the pixels do not match the size");
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = image.width;
    img.height = image.height;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only works out how many bytes the file needs; the second call
    // writes them.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return err(std::string("PNG: ") + img.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return err(std::string("PNG: ") + img.message);
    // Keeps just the bytes that the second call reports as written.
    out.resize(size);
    return out;
}

}  // namespace base::image
