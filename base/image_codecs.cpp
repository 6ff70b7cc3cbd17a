// The image codecs: which format a file holds, its decoders (reduced in the decoder where the
// format allows) and the PNG and JPEG encoders.
#include "base/image.h"

#include "base/file.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs the standard types declared first.
#include <jpeglib.h>

namespace base::image {
namespace {

// Short data is simply unequal to the magic, so callers need no length check of their own.
bool starts(std::string_view bytes, std::string_view magic) {
    return bytes.substr(0, magic.size()) == magic;
}

// The cap is inclusive. Callers pass sides that fit 32 bits, so the 64-bit product can't overflow.
// The JPEG and WebP decoders pass the size after reduction, not the one in the header.
Status check_size(uint64_t w, uint64_t h, uint64_t max_pixels) {
    if (w == 0 || h == 0)
        return err("The image has no pixels.");
    if (w * h > max_pixels)
        return err("The image is larger than " + std::to_string(max_pixels) + " pixels.");
    return {};
}

// Both sides of the box must be set; with only one, the picture is decoded at full size.
bool reducing(const DecodeOptions& o) {
    return o.fit_width > 0 && o.fit_height > 0;
}

// The size the caller will scale the picture to: fitted into the box, or filling it.
Size target_size(uint32_t w, uint32_t h, const DecodeOptions& o) {
    if (!o.cover)
        return fit_size(w, h, o.fit_width, o.fit_height);
    // Filling takes the larger factor. For 4000 × 3000 and a box of 1000 × 1000 the factors are
    // 0.25 and 0.333, so the target is 1333 × 1000, where fitting would give 1000 × 750.
    const double scale =
        std::max(static_cast<double>(o.fit_width) / w, static_cast<double>(o.fit_height) / h);
    // A very thin picture could round to 0 on its short side, so each side is kept at 1 or more.
    const auto side = [&](uint32_t v) {
        return static_cast<uint32_t>(std::max(1.0, std::round(v * scale)));
    };
    return {side(w), side(h)};
}

// Smallest M in 1..8 whose M/8 DCT-scaled output is still at least twice the target size on
// both sides; 8 (no reduction) when none is.
unsigned jpeg_scale_eighths(uint32_t w, uint32_t h, const DecodeOptions& o) {
    if (!reducing(o))
        return 8;
    const Size target = target_size(w, h, o);
    for (unsigned m = 1; m < 8; ++m) {
        // Rounded up, as libjpeg rounds its scaled output. For 4000 × 3000 and a target of 1000 ×
        // 750, m = 3 gives 1500 × 1125, too small; m = 4 gives 2000 × 1500, exactly twice the
        // target, and is returned.
        const uint64_t sw = (static_cast<uint64_t>(w) * m + 7) / 8;
        const uint64_t sh = (static_cast<uint64_t>(h) * m + 7) / 8;
        if (sw >= 2ull * target.width && sh >= 2ull * target.height)
            return m;
    }
    return 8;
}

// libwebp can scale to any size, so the result is exactly twice the target and not a step in
// eighths. When that would not be smaller than the original on both sides, the picture stays as it
// is: 4000 × 3000 for a target of 1000 × 750 becomes 2000 × 1500, but 1500 × 1125 is left alone.
Size webp_scaled(uint32_t w, uint32_t h, const DecodeOptions& o) {
    if (!reducing(o))
        return {w, h};
    const Size target = target_size(w, h, o);
    const uint64_t tw = 2ull * target.width, th = 2ull * target.height;
    if (tw >= w || th >= h)
        return {w, h};
    return {static_cast<uint32_t>(tw), static_cast<uint32_t>(th)};
}

// Reads the header, checks the cap, then converts to RGBA. PNG has no reduced decode here, so the
// cap applies to the full size.
Result<Rgba> decode_png(std::string_view bytes, uint64_t max_pixels) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
        return err(std::string("PNG: ") + img.message);
    if (auto ok = check_size(img.width, img.height, max_pixels); !ok) {
        // Needed only when stopping before png_image_finish_read, which otherwise releases the
        // state itself.
        png_image_free(&img);
        return err(ok.error());
    }
    // Must come before PNG_IMAGE_SIZE, which takes the bytes per pixel from it.
    img.format = PNG_FORMAT_RGBA;
    Rgba out{img.width, img.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(img))};
    if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
        std::string why = img.message;
        png_image_free(&img);
        return err("PNG: " + why);
    }
    return out;
}

// Shared by reading, probing and writing. mgr has to remain the first member, because the handlers
// get back from libjpeg's pointer to it to the whole struct by a cast.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Stands in for libjpeg's error_exit, which must not return. It takes the common part of the two
// libjpeg structs, so it serves compressor and decompressor alike; the run_ function that called
// setjmp must still be active.
void jpeg_fail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings (a file cut short, junk between markers) go unreported: the picture still decodes.
void jpeg_quiet(j_common_ptr) {}

// A progressive file may hold any number of scans, each a pass over the whole picture; a few
// hundred bytes can then cost minutes. No encoder writes more than a few dozen.
constexpr int k_max_scans = 500;

// libjpeg calls this as it works, so it can stop a decode midway. It ends the same way as
// jpeg_fail, with the text in place before the jump. Scan 500 still passes and scan 501 does not;
// files that are not progressive are not counted. The cast holds because the monitor is installed
// only on decompressors.
void jpeg_progress(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->progressive_mode && d->input_scan_number > k_max_scans) {
        auto* e = reinterpret_cast<JpegError*>(info->err);
        std::snprintf(e->message, sizeof e->message, "the file holds more than %d scans",
                      k_max_scans);
        std::longjmp(e->jump, 1);
    }
}

// Everything the decoder changes lives here, outside the frame that calls setjmp, so nothing is
// clobbered by the jump and nothing with a destructor is skipped by it.
struct JpegRead {
    jpeg_decompress_struct info{};
    JpegError e{};
    jpeg_progress_mgr progress{};
    // run_jpeg_header uses only the width and height and leaves the pixels empty.
    Rgba out;
    // Filled only when the pixel cap stops the read. decode_jpeg tells a refusal from a library
    // error by it, and returns the text without the JPEG prefix.
    std::string refused;
};

// Does everything that may jump, and answers false both for a library error and for a refused
// size. The caller must have set info.err beforehand and must destroy info afterwards, whatever
// the answer.
bool run_jpeg_read(JpegRead& r, std::string_view bytes, const DecodeOptions& options) {
    // The first pass returns 0 and goes on; a jump from one of the handlers comes back here with
    // 1.
    if (setjmp(r.e.jump))
        return false;
    // Creating clears the struct apart from the error manager and client data and makes the memory
    // manager, so the progress monitor and the memory limit can only be set after it.
    jpeg_create_decompress(&r.info);
    r.progress.progress_monitor = jpeg_progress;
    r.info.progress = &r.progress;
    r.info.mem->max_memory_to_use = static_cast<long>(k_decode_memory);
    // libjpeg reads straight from these bytes, so they must stay in place until the decode ends.
    jpeg_mem_src(&r.info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&r.info, TRUE);
    // After the header, because reading it sets the default colour space and scale.
    r.info.out_color_space = JCS_EXT_RGBA;
    r.info.scale_num = jpeg_scale_eighths(r.info.image_width, r.info.image_height, options);
    r.info.scale_denom = 8;
    // A reduced decode keeps about one sample of each block: the smoothing that fancy upsampling
    // gives the colour planes is lost in it anyway, and it costs as much as the rest of the decode.
    if (r.info.scale_num < r.info.scale_denom)
        r.info.do_fancy_upsampling = FALSE;
    // Works out the scaled size without starting the decode, so the cap is held against the pixels
    // really produced. A 20000 × 10000 JPEG is over the default cap, but at 4/8 it is 10000 × 5000
    // and passes.
    jpeg_calc_output_dimensions(&r.info);
    if (auto ok = check_size(r.info.output_width, r.info.output_height, options.max_pixels); !ok) {
        r.refused = ok.error();
        return false;
    }
    jpeg_start_decompress(&r.info);
    r.out.width = r.info.output_width;
    r.out.height = r.info.output_height;
    r.out.pixels.resize(static_cast<size_t>(r.out.width) * r.out.height * 4);
    while (r.info.output_scanline < r.info.output_height) {
        // Each call advances output_scanline, which gives the place of the next row in the packed
        // buffer.
        JSAMPROW row =
            r.out.pixels.data() + static_cast<size_t>(r.info.output_scanline) * r.out.width * 4;
        jpeg_read_scanlines(&r.info, &row, 1);
    }
    jpeg_finish_decompress(&r.info);
    return true;
}

// Sets up the error handlers, runs the read and destroys the decompressor once for every outcome.
// The error text lives in r, not in libjpeg's memory, so it can still be used after that.
Result<Rgba> decode_jpeg(std::string_view bytes, const DecodeOptions& options) {
    JpegRead r;
    r.info.err = jpeg_std_error(&r.e.mgr);
    // jpeg_std_error fills in all handlers, so these replacements have to follow it.
    r.e.mgr.error_exit = jpeg_fail;
    r.e.mgr.output_message = jpeg_quiet;
    const bool ok = run_jpeg_read(r, bytes, options);
    jpeg_destroy_decompress(&r.info);
    if (!ok)
        return err(r.refused.empty() ? std::string("JPEG: ") + r.e.message : r.refused);
    // out is a member and not a local of its own, so it would be copied without the move.
    return std::move(r.out);
}

// The header alone: the size the picture says it has, before anything is decoded.
bool run_jpeg_header(JpegRead& r, std::string_view bytes) {
    // A new jump target for this call, as the frame that called setjmp must still be running when
    // the handler jumps.
    if (setjmp(r.e.jump))
        return false;
    jpeg_create_decompress(&r.info);
    jpeg_mem_src(&r.info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&r.info, TRUE);
    // The size as stored, before any scaling; probe_format applies the reduction itself.
    r.out.width = r.info.image_width;
    r.out.height = r.info.image_height;
    return true;
}

// Prepares and cleans up as decode_jpeg does, but stops after the header, so no memory is taken
// for pixels.
Result<Size> probe_jpeg(std::string_view bytes) {
    JpegRead r;
    r.info.err = jpeg_std_error(&r.e.mgr);
    r.e.mgr.error_exit = jpeg_fail;
    r.e.mgr.output_message = jpeg_quiet;
    const bool ok = run_jpeg_header(r, bytes);
    jpeg_destroy_decompress(&r.info);
    if (!ok)
        return err(std::string("JPEG: ") + r.e.message);
    return Size{r.out.width, r.out.height};
}

struct JpegWrite {
    jpeg_compress_struct info{};
    JpegError e{};
    // jpeg_mem_dest allocates the output with malloc because this starts out null. The memory
    // belongs to the caller, not to the compressor, so destroying info does not release it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// The writing counterpart of run_jpeg_read: the caller sets info.err first and cleans up after.
// The pixels must already match the width and height, since rows are addressed from those alone.
bool run_jpeg_write(JpegWrite& w, const Rgba& image, int quality) {
    if (setjmp(w.e.jump))
        return false;
    jpeg_create_compress(&w.info);
    jpeg_mem_dest(&w.info, &w.buffer, &w.size);
    w.info.image_width = image.width;
    w.info.image_height = image.height;
    // Four bytes a pixel matches the RGBA layout; the conversion skips the alpha byte.
    w.info.input_components = 4;
    w.info.in_color_space = JCS_EXT_RGBA;
    // Reads the input colour space to choose the file's, so that must be set before. It also sets
    // a default quality, so jpeg_set_quality has to come after.
    jpeg_set_defaults(&w.info);
    jpeg_set_quality(&w.info, quality, TRUE);
    jpeg_start_compress(&w.info, TRUE);
    while (w.info.next_scanline < w.info.image_height) {
        // The library never writes through the row pointers it is given.
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data()) +
                       static_cast<size_t>(w.info.next_scanline) * image.width * 4;
        jpeg_write_scanlines(&w.info, &row, 1);
    }
    jpeg_finish_compress(&w.info);
    return true;
}

// Reads the header into config.input, settles the output size, then lets libwebp scale while it
// decodes, straight into out's own buffer.
Result<Rgba> decode_webp(std::string_view bytes, const DecodeOptions& options) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    WebPDecoderConfig config;
    // Fails when the library's interface version differs from the one of the header compiled
    // against.
    if (!WebPInitDecoderConfig(&config))
        return err("WebP: the decoder does not match its header.");
    if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK)
        return err("WebP: the header can't be read.");
    const auto w = static_cast<uint32_t>(std::max(0, config.input.width));
    const auto h = static_cast<uint32_t>(std::max(0, config.input.height));
    // The reduction is settled before the cap is checked, so a large WebP that will be shrunk can
    // still pass.
    const Size size = webp_scaled(w, h, options);
    if (auto ok = check_size(size.width, size.height, options.max_pixels); !ok)
        return err(ok.error());
    Rgba out{size.width, size.height,
             std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 4)};
    // Scaling is turned on only when the size differs, so a full-size decode does no resampling.
    if (size.width != w || size.height != h) {
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(size.width);
        config.options.scaled_height = static_cast<int>(size.height);
    }
    config.output.colorspace = MODE_RGBA;
    // Tells libwebp to write into the memory given below and not to allocate its own. The stride
    // and size must describe that buffer exactly, and the vector must not be resized until the
    // decode is over.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(size.width * 4);
    config.output.u.RGBA.size = out.pixels.size();
    const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
    // Releases only what libwebp allocated itself; external memory stays untouched, so the pixels
    // remain in out.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return err("WebP: the image data is damaged.");
    return out;
}

// giflib has no text for some of the codes it leaves behind (none at all for 0).
std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "the file is damaged");
}

// The bytes given to giflib and how far it has read. It does not own them.
struct GifSource {
    std::string_view bytes;
    size_t at = 0;
};

// Copies at most what is left, so `at` never exceeds the size. At the end of the data it returns
// fewer bytes than asked, and giflib reports the read as failed.
int gif_read(GifFileType* gif, GifByteType* buf, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n), src->bytes.size() - src->at);
    std::memcpy(buf, src->bytes.data() + src->at, take);
    src->at += take;
    return static_cast<int>(take);
}

// Reads records only up to the first frame, so the frames after it cost nothing and a frame
// larger than the cap is refused before its raster exists.
Result<Rgba> decode_gif(std::string_view bytes, uint64_t max_pixels) {
    GifSource src{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, gif_read, &error);
    if (!gif)
        return err(gif_error(error));
    // Closes the GIF on each way out of the function. Error texts are built before it runs, while
    // the handle is still valid.
    struct Closer {
        GifFileType* g;
        ~Closer() {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } closer{gif};
    // Reads the error code when it is called, so it reports the failure that has just happened.
    const auto fail = [&] { return err(gif_error(gif->Error)); };
    if (auto ok = check_size(static_cast<uint64_t>(std::max(0, gif->SWidth)),
                             static_cast<uint64_t>(std::max(0, gif->SHeight)), max_pixels);
        !ok)
        return err(ok.error());
    GraphicsControlBlock gcb{};
    // Keeps every index visible unless a graphics control extension names a transparent one. It is
    // negative, and pixel indexes are not.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    // Walks the records up to the first image. The graphics control extension for a frame comes
    // before its image descriptor, so gcb is complete when the loop ends.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return fail();
        if (type == TERMINATE_RECORD_TYPE)
            return err("GIF: the file holds no frame.");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return fail();
            // giflib puts the block's length in ext[0] and the data after it. A graphics control
            // block has 4 bytes; other lengths are ignored.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // An extension is a chain of blocks ended by an empty one, for which ext becomes null.
            // All must be read, or the next record type would be taken from the middle of the
            // extension.
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    return fail();
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return fail();
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0)
        return err("GIF: the first frame has no pixels.");
    // The frame's size is independent of the screen's checked above. A 10 × 10 screen may come
    // with a frame of 65535 × 65535, which would need a raster of over 4 billion bytes.
    if (auto ok =
            check_size(static_cast<uint64_t>(d.Width), static_cast<uint64_t>(d.Height), max_pixels);
        !ok)
        return err(ok.error());
    // The frame's own table wins over the file's shared one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map)
        return err("GIF: the image has no colour table.");
    std::vector<GifPixelType> raster(static_cast<size_t>(d.Width) * d.Height);
    if (d.Interlace) {
        // Interlaced rows arrive in four passes. With a height of 10: rows 0 and 8, then 4, then 2
        // and 6, then 1, 3, 5, 7 and 9. Each line goes straight to its final row, so the code
        // below needn't know about interlacing.
        static constexpr int k_first[] = {0, 4, 2, 1}, k_step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = k_first[pass]; y < d.Height; y += k_step[pass])
                if (DGifGetLine(gif, &raster[static_cast<size_t>(y) * d.Width], d.Width) ==
                    GIF_ERROR)
                    return fail();
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (DGifGetLine(gif, &raster[static_cast<size_t>(y) * d.Width], d.Width) == GIF_ERROR)
                return fail();
    }
    const uint32_t w = static_cast<uint32_t>(gif->SWidth), h = static_cast<uint32_t>(gif->SHeight);
    // Zeroed, hence transparent, so whatever the frame does not cover stays transparent.
    Rgba out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)};
    for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
            // The frame's position is added in 64 bits, and pixels that fall outside the screen
            // are skipped below, before the offset into out is formed.
            const int64_t px = static_cast<int64_t>(d.Left) + x,
                          py = static_cast<int64_t>(d.Top) + y;
            if (px < 0 || py < 0 || px >= gif->SWidth || py >= gif->SHeight)
                continue;
            const int index = raster[static_cast<size_t>(y) * d.Width + x];
            // A transparent pixel or an index the table lacks leaves the canvas untouched.
            if (index == gcb.TransparentColor || index >= map->ColorCount)
                continue;
            uint8_t* o = &out.pixels[(static_cast<size_t>(py) * w + static_cast<size_t>(px)) * 4];
            o[0] = map->Colors[index].Red;
            o[1] = map->Colors[index].Green;
            o[2] = map->Colors[index].Blue;
            o[3] = 255;
        }
    }
    return out;
}

// Lowest byte first: 36 04 00 00 in hex reads as 1078. Each char goes through uint8_t so that a
// negative one does not fill the higher bits. There is no bounds check here; the caller's header
// checks must cover at to at + 3.
uint32_t le32(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
// The two-byte form of le32, with the same duty on the caller to check the bounds.
uint16_t le16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

// Uncompressed BMPs of 8, 24 or 32 bits (32 with or without the standard bit masks).
Result<Rgba> decode_bmp(std::string_view b, uint64_t max_pixels) {
    // The file header's 14 bytes plus the smallest accepted info header of 40, which covers the
    // fixed fields read next.
    if (b.size() < 54)
        return err("BMP: the header is cut short.");
    const uint32_t offset = le32(b, 10);
    const uint32_t header = le32(b, 14);
    // The sum is made in 64 bits, so a huge header length can't wrap and pass.
    if (header < 40 || 14 + static_cast<uint64_t>(header) > b.size())
        return err("BMP: the header is not one this reader knows.");
    const int32_t width = static_cast<int32_t>(le32(b, 18));
    const int32_t height = static_cast<int32_t>(le32(b, 22));
    const uint16_t bits = le16(b, 28);
    const uint32_t compression = le32(b, 30);
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return err("BMP: the image has no pixels.");
    const bool top_down = height < 0;
    const uint32_t w = static_cast<uint32_t>(width);
    // Negated in 64 bits; -480 becomes 480 rows stored top to bottom.
    const uint32_t h = static_cast<uint32_t>(top_down ? -static_cast<int64_t>(height) : height);
    if (auto ok = check_size(w, h, max_pixels); !ok)
        return err(ok.error());
    if (!((bits == 24 && compression == 0) ||
          (bits == 32 && (compression == 0 || compression == 3)) ||
          (bits == 8 && compression == 0)))
        return err("BMP: only uncompressed 8, 24 and 32-bit images are read.");
    // Each row fills whole groups of 32 bits: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 ×
    // 4 = 12 bytes.
    const uint64_t stride = (static_cast<uint64_t>(w) * bits + 31) / 32 * 4;
    // Once this holds, every row the loop reads lies inside b. Testing offset first keeps the
    // subtraction from wrapping.
    if (offset > b.size() || stride * h > b.size() - offset)
        return err("BMP: the pixel data is cut short.");
    std::vector<uint8_t> palette;
    if (bits == 8) {
        uint32_t colours = le32(b, 46);
        if (colours == 0 || colours > 256)
            colours = 256;
        const uint64_t at = 14 + static_cast<uint64_t>(header);
        // The colours lie between the header and the pixels. With a 40-byte header and 256 colours
        // they end at 54 + 1024 = 1078, so offset must be at least that.
        if (at + colours * 4ull > offset)
            return err("BMP: the colour table is cut short.");
        palette.assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + colours * 4ull));
    }
    // A 32-bit image has alpha only when its header names the alpha mask.
    const bool alpha = bits == 32 && header >= 56 && le32(b, 66) == 0xFF000000u;
    Rgba out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y) {
        // Turns bottom-up storage into top-down output: with h = 4, output row 1 is read from
        // stored row 2.
        const uint32_t src_row = top_down ? y : h - 1 - y;
        const auto* row = reinterpret_cast<const uint8_t*>(b.data()) + offset + src_row * stride;
        uint8_t* o = &out.pixels[static_cast<size_t>(y) * w * 4];
        for (uint32_t x = 0; x < w; ++x, o += 4) {
            if (bits == 8) {
                const size_t i = row[x] * 4u;
                // Happens when the file declares fewer colours than its pixels use; such pixels
                // turn opaque black.
                if (i + 4 > palette.size()) {
                    o[0] = o[1] = o[2] = 0;
                } else {
                    o[0] = palette[i + 2];
                    o[1] = palette[i + 1];
                    o[2] = palette[i];
                }
                o[3] = 255;
            } else {
                // Pixels are stored as blue, green, red and, at 32 bits, a fourth byte that counts
                // as alpha only when the header says so.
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

// The name for error texts. The last return covers a value that is none of the enumerators.
const char* format_name(Format f) {
    switch (f) {
        case Format::png:
            return "PNG";
        case Format::jpeg:
            return "JPEG";
        case Format::webp:
            return "WebP";
        case Format::gif:
            return "GIF";
        case Format::bmp:
            return "BMP";
    }
    return "image";
}

// Goes by content alone. The WebP test needs its length check first, since substr(8, 4) throws on
// data shorter than 8 bytes; bytes 4 to 7 are the RIFF size and may be anything.
std::optional<Format> sniff(std::string_view bytes) {
    if (starts(bytes, "\x89PNG\r\n\x1a\n"))
        return Format::png;
    if (starts(bytes, "\xFF\xD8\xFF"))
        return Format::jpeg;
    if (bytes.size() >= 12 && starts(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
        return Format::webp;
    if (starts(bytes, "GIF87a") || starts(bytes, "GIF89a"))
        return Format::gif;
    if (starts(bytes, "BM"))
        return Format::bmp;
    return std::nullopt;
}

// Gets the size in each format's own way, then applies the reduction and the cap together at the
// end. The size returned is the picture's own, not the reduced one.
Result<Size> probe_format(Format format, std::string_view bytes, const DecodeOptions& options) {
    Size size;
    switch (format) {
        case Format::png: {
            png_image img{};
            img.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
                return err(std::string("PNG: ") + img.message);
            size = {img.width, img.height};
            // No finishing read follows, so the state that the header read allocated is released
            // here.
            png_image_free(&img);
            break;
        }
        case Format::jpeg: {
            auto read = probe_jpeg(bytes);
            if (!read)
                return err(read.error());
            size = *read;
            break;
        }
        case Format::webp: {
            WebPBitstreamFeatures features;
            if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                &features) != VP8_STATUS_OK)
                return err("WebP: the header can't be read.");
            size = {static_cast<uint32_t>(std::max(0, features.width)),
                    static_cast<uint32_t>(std::max(0, features.height))};
            break;
        }
        case Format::gif: {
            GifSource src{bytes};
            int error = 0;
            // Opening already reads the logical screen's size, which is also the size of the
            // decoded picture.
            GifFileType* gif = DGifOpen(&src, gif_read, &error);
            if (!gif)
                return err(gif_error(error));
            size = {static_cast<uint32_t>(std::max(0, gif->SWidth)),
                    static_cast<uint32_t>(std::max(0, gif->SHeight))};
            DGifCloseFile(gif, &error);
            break;
        }
        case Format::bmp: {
            // Its checks of the header and the pixel data's length are the decode's own, and an
            // uncompressed picture costs no more to decode than to copy.
            auto image = decode_bmp(bytes, options.max_pixels);
            if (!image)
                return err(image.error());
            size = {image->width, image->height};
            break;
        }
    }
    // Checked as the decode checks it: a JPEG or WebP the caller would shrink by the size it is
    // decoded to.
    if (size.width == 0 || size.height == 0)
        return err(check_size(size.width, size.height, options.max_pixels).error());
    // For a 20000 × 10000 JPEG and a box of 5000 × 2500, the cap is checked against 10000 × 5000,
    // while the caller still gets 20000 × 10000.
    const Size decoded = reduced_decode_size(format, size.width, size.height, options);
    if (auto ok = check_size(decoded.width, decoded.height, options.max_pixels); !ok)
        return err(ok.error());
    return size;
}

// Only JPEG and WebP can decode reduced, so they get all the options and the rest just the cap. It
// trusts the given format, so callers sniff the bytes first.
Result<Rgba> decode_format(Format format, std::string_view bytes, const DecodeOptions& options) {
    switch (format) {
        case Format::png:
            return decode_png(bytes, options.max_pixels);
        case Format::jpeg:
            return decode_jpeg(bytes, options);
        case Format::webp:
            return decode_webp(bytes, options);
        case Format::gif:
            return decode_gif(bytes, options.max_pixels);
        case Format::bmp:
            return decode_bmp(bytes, options.max_pixels);
    }
    return err("The data is not in an image format this reader knows.");
}

}  // namespace

std::optional<Format> format_from_extension(std::string_view name) {
    // Directories go first, with either separator, so a dot in a folder name is not taken for the
    // extension's.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    // "photo.PNG" gives png, while ".png" and "photo" have no extension. "photo." passes here with
    // an empty one and matches nothing below.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string ext(name.substr(dot + 1));
    // Lowered by hand so that the locale has no say in it.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == "jpg" || ext == "jpeg")
        return Format::jpeg;
    if (ext == "png")
        return Format::png;
    if (ext == "webp")
        return Format::webp;
    if (ext == "gif")
        return Format::gif;
    if (ext == "bmp")
        return Format::bmp;
    return std::nullopt;
}

// Sets no box, so the picture is decoded at its full size.
Result<Rgba> decode(std::string_view bytes, uint64_t max_pixels) {
    DecodeOptions options;
    options.max_pixels = max_pixels;
    return decode(bytes, options);
}

// Picks the format by content and passes it on; a file name plays no part here.
Result<Rgba> decode(std::string_view bytes, const DecodeOptions& options) {
    const auto format = sniff(bytes);
    if (!format)
        return err("The data is not in an image format this reader knows.");
    return decode_format(*format, bytes, options);
}

Result<Size> probe(std::string_view bytes, const DecodeOptions& options) {
    const auto format = sniff(bytes);
    if (!format)
        return err("The data is not in an image format this reader knows.");
    return probe_format(*format, bytes, options);
}

// An unknown signature gives no format and so differs from any format asked for; both cases end in
// the same message.
Result<Rgba> decode_as(Format format, std::string_view bytes, const DecodeOptions& options) {
    if (sniff(bytes) != format)
        return err(std::string(format_name(format)) + ": the data is not a " + format_name(format) +
                   " picture.");
    return decode_format(format, bytes, options);
}

Result<Rgba> decode_file(const std::filesystem::path& path, const DecodeOptions& options) {
    // The name is checked before the file is opened, so a wrong extension costs no read. The
    // content must then match it: a JPEG named .png fails in decode_as.
    const auto format = format_from_extension(path.filename().string());
    if (!format)
        return err("The file name " + path.filename().string() +
                   " has no extension of an image format this reader knows.");
    auto bytes = read_regular_file(path, options.max_file_bytes);
    if (!bytes)
        return err(bytes.error());
    return decode_as(*format, *bytes, options);
}

Size reduced_decode_size(Format format, uint32_t width, uint32_t height,
                         const DecodeOptions& options) {
    if (format == Format::jpeg) {
        // Uses the same function as the decoder and rounds up the same way, so it agrees with the
        // size decoded: 1001 wide at m = 4 gives (4004 + 7) / 8 = 501. With m = 8 the size comes
        // back unchanged.
        const unsigned m = jpeg_scale_eighths(width, height, options);
        return {static_cast<uint32_t>((static_cast<uint64_t>(width) * m + 7) / 8),
                static_cast<uint32_t>((static_cast<uint64_t>(height) * m + 7) / 8)};
    }
    if (format == Format::webp)
        return webp_scaled(width, height, options);
    return {width, height};
}

namespace {
// Both encoders hand libraries a bare pointer and a size, so a short pixel buffer would be read
// past its end. The product is taken in 64 bits, as 65536 × 65536 would wrap to 0 in 32.
bool pixels_match(const Rgba& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<uint64_t>(image.width) * image.height * 4;
}
}  // namespace

// Calls libpng twice, first without a buffer to learn the size, then to write into a string of
// that size.
Result<std::string> encode_png(const Rgba& image) {
    if (!pixels_match(image))
        return err("PNG: the pixels do not match the size");
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = image.width;
    img.height = image.height;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        return err(std::string("PNG: ") + img.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return err(std::string("PNG: ") + img.message);
    // Cuts the string to the length that the writing call reports.
    out.resize(size);
    return out;
}

// Checks the input first, so the usual mistakes get their own messages, then sets up the handlers
// and lets run_jpeg_write do the work.
Result<std::string> encode_jpeg(const Rgba& image, int quality) {
    if (!pixels_match(image))
        return err("JPEG: the pixels do not match the size");
    if (quality < 1 || quality > 100)
        return err("JPEG: the quality must be 1 to 100, not " + std::to_string(quality));
    // The library's own limit on a side, tested before any compressor exists.
    if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
        return err("JPEG: a side is longer than " + std::to_string(JPEG_MAX_DIMENSION) + " pixels");
    JpegWrite w;
    w.info.err = jpeg_std_error(&w.e.mgr);
    w.e.mgr.error_exit = jpeg_fail;
    w.e.mgr.output_message = jpeg_quiet;
    const bool ok = run_jpeg_write(w, image, quality);
    std::string out;
    // The finished bytes are copied while the library's buffer is still there. The size is
    // meaningful only after a complete write, hence the test.
    if (ok)
        out.assign(reinterpret_cast<const char*>(w.buffer), w.size);
    jpeg_destroy_compress(&w.info);
    std::free(w.buffer);
    if (!ok)
        return err(std::string("JPEG: ") + w.e.message);
    return out;
}

}  // namespace base::image
