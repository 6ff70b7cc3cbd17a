/*
 * Checks decoding, probing, encoding, resizing, cropping and blurring of 8-bit RGBA pictures.
 * Small builders make the inputs in memory, calling libjpeg, libwebp and giflib directly or
 * writing the bytes by hand, so decoders also meet files that the tested encoders did not make.
 * Other helpers patch the size in a finished file's header, so that a tiny file claims a huge
 * picture. The tests mostly run a table of cases and stop with ASSERT before reading a result that
 * failed. They share only constant strings, and one of them writes files, in a temporary directory
 * of its own.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <webp/encode.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/image.h"

using base::image::Rgba;

namespace {

// Fills the buffer four bytes at a time, so i is the offset of a pixel's red byte. Width is
// widened to size_t before multiplying, which keeps the byte count from wrapping in 32 bits.
Rgba solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    Rgba img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = r;
        img.pixels[i + 1] = g;
        img.pixels[i + 2] = b;
        img.pixels[i + 3] = a;
    }
    return img;
}

// Compresses straight through libjpeg at quality 95. The RGBA rows go in as they are, and their
// fourth byte is ignored. With progressive set, the file holds several scans, which the
// endless-scan test needs.
std::string jpeg_of(const Rgba& img, bool progressive = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    // Starting from null and zero makes jpeg_mem_dest allocate the buffer itself. It belongs to
    // the caller, so it is released with free after the copy.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = img.width;
    c.image_height = img.height;
    // The component count and input colour space must be set before jpeg_set_defaults, which picks
    // the file's colour space from them. Quality and progression come after it, because it would
    // reset them.
    c.input_components = 4;
    c.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines advances next_scanline, which both selects the row here and ends
        // the loop. The cast is needed because JSAMPROW is not const; the compressor only reads
        // the row.
        JSAMPROW row = const_cast<uint8_t*>(&img.pixels[c.next_scanline * img.width * 4]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing flushes the last bytes and stores the final address and length in buf and size, so
    // the copy must come after it.
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(buf), size);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

// Encodes without loss, so flat test colours come back exact. The fourth argument is the row
// stride in bytes, width × 4. The library allocates the output, hence WebPFree after the copy.
std::string webp_of(const Rgba& img) {
    uint8_t* out = nullptr;
    const size_t n =
        WebPEncodeLosslessRGBA(img.pixels.data(), static_cast<int>(img.width),
                               static_cast<int>(img.height), static_cast<int>(img.width * 4), &out);
    std::string s(reinterpret_cast<char*>(out), n);
    WebPFree(out);
    return s;
}

// Appends the low byte first, as BMP stores its numbers: 0x1234 becomes 34 12.
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
// Writes the low half, then the high half, so 54 becomes 36 00 00 00.
void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// A 2 x 2 BMP: 24-bit rows bottom-up with padding, or 32-bit rows top-down.
std::string bmp_2x2(int bits) {
    // A row takes 8 bytes at both depths: 2 × 3 = 6 is padded to a multiple of four, and 2 × 4 = 8
    // already is one.
    const uint32_t stride = bits == 24 ? 8 : 8;
    std::string s = "BM";
    // The pixels start after a 14-byte file header and a 40-byte info header, at 54, and the whole
    // file is 54 + 16 = 70 bytes.
    put32(s, 54 + stride * 2);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);
    put32(s, 2);
    // A positive height means the bottom row is stored first, a negative one the top row. The -2
    // is written as its two's complement, 0xFFFFFFFE.
    put32(s, bits == 24 ? 2u : static_cast<uint32_t>(-2));
    put16(s, 1);
    put16(s, static_cast<uint16_t>(bits));
    put32(s, 0);
    put32(s, stride * 2);
    // Resolution and palette counts stay zero; these 16 bytes complete the 40-byte info header.
    for (int i = 0; i < 4; ++i)
        put32(s, 0);
    // Stored first: the bottom row for 24 bits, the top row for 32 bits; blue then green.
    const std::string px_blue =
        bits == 24 ? std::string("\xFF\x00\x00", 3) : std::string("\xFF\x00\x00\x00", 4);
    // The lengths are spelled out because the pixels contain zero bytes. Built from the pointer
    // alone, this string would end at its first byte and be empty.
    const std::string px_green =
        bits == 24 ? std::string("\x00\xFF\x00", 3) : std::string("\x00\xFF\x00\x00", 4);
    const std::string pad = bits == 24 ? std::string(2, '\0') : std::string();
    s += px_blue + px_blue + pad;
    s += px_green + px_green + pad;
    return s;
}

// The length is passed for the sake of the zero bytes inside, at the first of which a plain
// literal conversion would stop.
const std::string k_red_gif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    36);

// Its frame header is cut off, which leaves an error code giflib has no text for.
const std::string k_cut_gif(
    "GIF89a\x08\x00\x06\x00\xb1\x00\xff\xfa\x00\x00\xff\x00\x00\x04\xff\x00"
    "\x00\x00\xff\x2c\x01\x00\x47\x49\x01\x00\x00\x46\x38",
    35);

}  // namespace

// Passes only the bytes to decode, with no hint of their format, then compares the size and the
// first pixel. The case name serves only the failure messages.
TEST(Image, DecodesEachFormatByItsContent) {
    const Rgba teal = solid(20, 10, 0, 128, 128);
    struct Case {
        std::string name;
        std::string bytes;
        uint32_t w, h;
        int r, g, b;
    };
    const Case cases[] = {
        {"png", *base::image::encode_png(teal), 20, 10, 0, 128, 128},
        {"jpeg", jpeg_of(teal), 20, 10, 0, 128, 128},
        {"webp", webp_of(teal), 20, 10, 0, 128, 128},
        {"gif", k_red_gif, 1, 1, 255, 0, 0},
    };
    for (const auto& c : cases) {
        auto img = base::image::decode(c.bytes);
        ASSERT_TRUE(img) << c.name << ": " << img.error();
        EXPECT_EQ(img->width, c.w) << c.name;
        EXPECT_EQ(img->height, c.h) << c.name;
        // JPEG is lossy, so colours may be off by up to 3. Alpha has to be exactly 255, since
        // every source here is opaque.
        EXPECT_NEAR(img->pixels[0], c.r, 3) << c.name;
        EXPECT_NEAR(img->pixels[1], c.g, 3) << c.name;
        EXPECT_NEAR(img->pixels[2], c.b, 3) << c.name;
        EXPECT_EQ(img->pixels[3], 255) << c.name;
    }
    for (int bits : {24, 32}) {
        auto img = base::image::decode(bmp_2x2(bits));
        ASSERT_TRUE(img) << bits << ": " << img.error();
        ASSERT_EQ(img->width, 2u);
        // The top row is green for the bottom-up file and blue for the top-down one.
        EXPECT_EQ(img->pixels[1], bits == 24 ? 255 : 0) << bits;
        EXPECT_EQ(img->pixels[2], bits == 24 ? 0 : 255) << bits;
    }
}

TEST(Image, RefusesWhatIsNotAWholeImageOrTooLarge) {
    const std::string png = *base::image::encode_png(solid(40, 40, 1, 2, 3));
    // The inputs fail at different depths: no known signature, nothing at all, a PNG cut at 40
    // bytes, a JPEG and a WebP with only their opening bytes, and a BMP cut to 60 of its 70 bytes,
    // which has its headers but not its second row.
    for (const std::string& bytes :
         {std::string("hello"), std::string(), png.substr(0, 40),
          std::string("\xFF\xD8\xFF\xE0 broken"), std::string("RIFF\0\0\0\0WEBPVP8 ", 16),
          bmp_2x2(24).substr(0, 60), k_cut_gif})
        EXPECT_FALSE(base::image::decode(bytes)) << bytes.size();
    // rfind with position 0 can match only at the start, so this is a prefix test. It proves the
    // message is still well formed when the library supplies no text.
    EXPECT_EQ(base::image::decode(k_cut_gif).error().rfind("GIF: ", 0), 0u);
    // The second argument caps the pixel count, not the bytes: 40 × 40 = 1600 is over 1000.
    auto big = base::image::decode(png, 1000);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "The image is larger than 1000 pixels.");
    // Pixels that do not fill the size are never read past their end.
    EXPECT_FALSE(base::image::encode_png({2, 2, std::vector<uint8_t>(12)}));
    // Here the empty buffer does match the size, 0 × 2 × 4 = 0 bytes, so the zero width alone must
    // cause the refusal.
    EXPECT_FALSE(base::image::encode_png({0, 2, {}}));
}

TEST(Image, ResizeKeepsFlatColourAndTransparencyAndCropClips) {
    const Rgba half_clear = solid(30, 20, 200, 100, 50, 128);
    // Shrinking, enlarging by factors that are not whole, and collapsing to one pixel. Filter
    // weights that did not sum to one would shift the flat colour or alpha.
    for (auto [w, h] : {std::pair{7u, 5u}, std::pair{90u, 61u}, std::pair{1u, 1u}}) {
        const Rgba out = base::image::resize_lanczos3(half_clear, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        for (size_t i = 0; i < out.pixels.size(); i += 4) {
            EXPECT_NEAR(out.pixels[i], 200, 1);
            EXPECT_NEAR(out.pixels[i + 3], 128, 1);
        }
    }
    // A 5 × 5 area starting at (8, 8) reaches past a 10 × 10 picture, so only columns and rows 8
    // and 9 remain.
    const Rgba c = base::image::crop(solid(10, 10, 0, 0, 0), 8, 8, 5, 5);
    EXPECT_EQ(c.width, 2u);
    EXPECT_EQ(c.height, 2u);
    // PNG keeps colour and alpha apart, so half-transparent pixels must return byte for byte.
    // Multiplying by alpha and back on the way would lose precision.
    auto back = base::image::decode(*base::image::encode_png(half_clear));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, half_clear.pixels);
}

namespace {

// Makes an opaque picture one pixel high, as wide as the list, so expected results can be worked
// out by hand along one axis.
Rgba grey_row(std::initializer_list<uint8_t> values) {
    Rgba img{static_cast<uint32_t>(values.size()), 1, {}};
    for (uint8_t v : values)
        img.pixels.insert(img.pixels.end(), {v, v, v, 255});
    return img;
}

// One channel is enough to compare grey pictures, since their red, green and blue are equal.
std::vector<int> reds(const Rgba& img) {
    std::vector<int> out;
    for (size_t i = 0; i < img.pixels.size(); i += 4)
        out.push_back(img.pixels[i]);
    return out;
}

// A picture with detail in both directions, so scaled decodes and resizes have work to do.
Rgba pattern(uint32_t w, uint32_t h) {
    // Red rises from 0 at the left edge to 255 at the right, green likewise from top to bottom,
    // and blue is a checkerboard of 8-pixel squares. The max keeps a side of one pixel from
    // dividing by zero.
    Rgba img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1u, w - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1u, h - 1));
            p[2] = static_cast<uint8_t>((x / 8 + y / 8) % 2 ? 200 : 40);
            p[3] = 255;
        }
    return img;
}

// Reads two bytes, high byte first. Each passes through uint8_t because a negative char would
// otherwise spread its sign over the upper bits.
uint16_t be16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 |
                                 static_cast<uint8_t>(s[at + 1]));
}

// The JPEG's frame header claims another size; the scan data stays that of the real picture.
uint32_t crc32(std::string_view bytes) {
    // The bitwise form of the CRC-32 that PNG uses: start from all ones, take each byte's low bit
    // first, and invert at the end. It needs no table, and speed does not matter for 17 bytes.
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Overwrites four existing bytes, highest first, so at + 4 must not exceed the length. For
// example, 100000 becomes 00 01 86 A0.
void put_be32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// The PNG's header chunk claims another size, with its checksum mended.
std::string png_claiming(std::string png, uint32_t w, uint32_t h) {
    // After the 8-byte signature come the chunk length, the type at 12, width at 16 and height at
    // 20. The checksum at 29 covers the type and 13 data bytes, 17 in all, so it has to be
    // computed after both sizes are written. With a stale checksum the file could be refused for
    // that instead of its size.
    put_be32(png, 16, w);
    put_be32(png, 20, h);
    put_be32(png, 29, crc32(std::string_view(png).substr(12, 17)));
    return png;
}

// Walks the segments from just after the two-byte start marker until it meets a baseline (0xC0) or
// progressive (0xC2) frame header. There the height comes before the width, at offsets 5 and 7
// from the marker. The loop bound keeps every patched byte inside the string, and a file without
// such a header is returned unchanged.
std::string jpeg_claiming(std::string jpeg, uint16_t w, uint16_t h) {
    for (size_t i = 2; i + 9 < jpeg.size();) {
        const auto marker = static_cast<uint8_t>(jpeg[i + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[i + 5] = static_cast<char>(h >> 8);
            jpeg[i + 6] = static_cast<char>(h & 0xFF);
            jpeg[i + 7] = static_cast<char>(w >> 8);
            jpeg[i + 8] = static_cast<char>(w & 0xFF);
            return jpeg;
        }
        // A segment's length counts its own two bytes but not the marker's, so the next marker is
        // 2 + length further on.
        i += 2 + be16(jpeg, i + 2);
    }
    return jpeg;
}

}  // namespace

TEST(Image, JpegRoundTripsAsBaseline) {
    struct Case {
        uint32_t w, h;
        int quality;
    };
    // The sizes include a single pixel and sides that are not multiples of 8, so the encoder has
    // to fill out partial blocks at the edges.
    for (const Case c :
         {Case{1, 1, 82}, Case{17, 9, 84}, Case{64, 48, 92}, Case{3, 200, 10}, Case{200, 3, 100}}) {
        // The alpha of 40 is deliberate: if it were multiplied in, red 23 would drop to about 4,
        // and green and blue would miss by far more.
        const Rgba source = solid(c.w, c.h, 23, 147, 209, 40);
        auto jpeg = base::image::encode_jpeg(source, c.quality);
        ASSERT_TRUE(jpeg) << jpeg.error();
        ASSERT_EQ(jpeg->substr(0, 3), "\xFF\xD8\xFF");
        // Baseline: a SOF0 frame header and no progressive one.
        EXPECT_NE(jpeg->find("\xFF\xC0"), std::string::npos) << c.w << "x" << c.h;
        // Searching for a marker's bytes works because inside scan data an 0xFF is followed by a
        // zero or a restart marker.
        EXPECT_EQ(jpeg->find("\xFF\xC2"), std::string::npos) << c.w << "x" << c.h;
        auto back = base::image::decode(*jpeg);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->width, c.w);
        EXPECT_EQ(back->height, c.h);
        // Alpha is dropped, never multiplied into the colour.
        const int tolerance = c.quality <= 10 ? 16 : 4;
        EXPECT_NEAR(back->pixels[0], 23, tolerance);
        EXPECT_NEAR(back->pixels[1], 147, tolerance);
        EXPECT_NEAR(back->pixels[2], 209, tolerance);
        EXPECT_EQ(back->pixels[3], 255);
        // Encoding the same picture twice must give identical bytes.
        EXPECT_EQ(*jpeg, *base::image::encode_jpeg(source, c.quality));
    }
    const Rgba fine = pattern(40, 30);
    // Uses a detailed picture, so that quality has something to discard; this shows that the
    // argument reaches the encoder.
    EXPECT_LT(base::image::encode_jpeg(fine, 20)->size(),
              base::image::encode_jpeg(fine, 95)->size());
    struct Bad {
        Rgba image;
        int quality;
    };
    // The first two have good pixels and a quality just outside 1 to 100. The last has a full
    // buffer, 70000 × 4 = 280000 bytes, but JPEG stores each side in 16 bits, which end at 65535.
    for (const Bad& b : {Bad{solid(4, 4, 0, 0, 0), 0}, Bad{solid(4, 4, 0, 0, 0), 101},
                         Bad{{2, 2, std::vector<uint8_t>(12)}, 80}, Bad{{0, 2, {}}, 80},
                         Bad{{70000, 1, std::vector<uint8_t>(280000)}, 80}})
        EXPECT_FALSE(base::image::encode_jpeg(b.image, b.quality)) << b.image.width;
}

TEST(Image, AreaResizeWeighsEachSourcePixelByItsCoverage) {
    struct Case {
        Rgba source;
        uint32_t w, h;
        std::vector<int> expected;
    };
    // Four pixels into one gives 510 / 4 = 127.5, rounded up to 128. From three into two, each
    // output spans 1.5 source pixels: (0 + 90 × 0.5) / 1.5 = 30 and (90 × 0.5 + 180) / 1.5 = 150.
    // The last case shrinks across while stretching one row into two.
    const Case cases[] = {
        {grey_row({0, 0, 255, 255}), 2, 1, {0, 255}},
        {grey_row({0, 0, 255, 255}), 1, 1, {128}},
        // Output pixels straddle the middle source pixel: half of it goes to each.
        {grey_row({0, 90, 180}), 2, 1, {30, 150}},
        // Enlarging: outputs inside one source pixel copy it, one across the edge mixes.
        {grey_row({0, 200}), 4, 1, {0, 0, 200, 200}},
        {grey_row({0, 200}), 3, 1, {0, 100, 200}},
        {grey_row({10, 20, 30}), 3, 1, {10, 20, 30}},
        {grey_row({0, 255, 0, 255}), 1, 2, {128, 128}},
    };
    for (const auto& c : cases) {
        const Rgba out = base::image::resize_area(c.source, c.w, c.h);
        ASSERT_EQ(out.width, c.w);
        ASSERT_EQ(out.height, c.h);
        EXPECT_EQ(reds(out), c.expected) << c.source.width << " -> " << c.w << "x" << c.h;
    }
    // A transparent pixel lends no colour, only its share of the alpha.
    Rgba mixed = solid(2, 1, 255, 0, 0);
    // Turns the second pixel into fully transparent green. Colours are averaged by alpha, so red
    // stays 255 and green adds nothing, while alpha is (255 + 0) / 2, rounded to 128. A plain
    // average would give a muddy 128, 128, 0.
    mixed.pixels[4] = 0;
    mixed.pixels[5] = 255;
    mixed.pixels[7] = 0;
    const Rgba one = base::image::resize_area(mixed, 1, 1);
    EXPECT_EQ(std::vector<int>(one.pixels.begin(), one.pixels.end()),
              (std::vector<int>{255, 0, 0, 128}));
    // A flat colour stays flat at any size and aspect.
    for (auto [w, h] : {std::pair{7u, 5u}, std::pair{90u, 61u}, std::pair{1u, 1u}}) {
        const Rgba out = base::image::resize_area(solid(30, 20, 200, 100, 50, 128), w, h);
        for (size_t i = 0; i < out.pixels.size(); i += 4) {
            // Exact equality is demanded here, where the Lanczos test allows a difference of 1.
            ASSERT_EQ(out.pixels[i], 200);
            ASSERT_EQ(out.pixels[i + 3], 128);
        }
    }
}

TEST(Image, TriangleResizeBlendsNeighboursAndCoversEverySourcePixel) {
    struct Case {
        Rgba source;
        uint32_t w;
        std::vector<int> expected;
    };
    // When shrinking, the triangle widens with the scale. For four into two its radius is 2 and
    // the first output is centred at 1, so the source pixels weigh 0.75, 0.75, 0.25 and 0: 255 ×
    // 0.25 / 1.75 = 36. At equal size the radius is 1 and each pixel sees only itself. For twelve
    // into two the radius is 6, so the bright pixel reaches both outputs, 28 in the nearer and 20
    // in the farther.
    const Case cases[] = {
        {grey_row({0, 0, 255, 255}), 2, {36, 219}},
        {grey_row({10, 20, 30}), 3, {10, 20, 30}},
        // A thin bright line is never skipped, however far the reduction goes.
        {grey_row({0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}), 2, {28, 20}},
        {grey_row({0, 255}), 1, {128}},
    };
    for (const auto& c : cases) {
        const Rgba out = base::image::resize_triangle(c.source, c.w, 1);
        EXPECT_EQ(reds(out), c.expected) << c.source.width << " -> " << c.w;
    }
}

TEST(Image, GaussianBlurSpreadsAPointLikeItsSigmaAndKeepsFlatColour) {
    // One white pixel in black: the spread grows with sigma, stays symmetric, keeps the
    // overall brightness and leaves far pixels dark.
    for (double sigma : {2.0, 5.0, 11.0}) {
        // With 101 pixels the point at 50 has as many neighbours on either side, so mirrored
        // positions can be compared exactly.
        Rgba img = solid(101, 1, 0, 0, 0);
        img.pixels[50 * 4] = img.pixels[50 * 4 + 1] = img.pixels[50 * 4 + 2] = 255;
        base::image::blur_gaussian(img, sigma);
        const auto r = reds(img);
        double sum = 0, var = 0;
        for (int x = 0; x < 101; ++x) {
            sum += r[x];
            // Adds up squared distance from the centre weighted by brightness; divided by the sum,
            // its root is the standard deviation actually reached, to compare with sigma.
            var += r[x] * (x - 50.0) * (x - 50.0);
            EXPECT_EQ(r[x], r[100 - x]) << sigma << " at " << x;
        }
        // The margins allow for rounding to whole bytes. At sigma 11 the peak is only about 255 /
        // (11 × 2.5) = 9, so the faint tails round to zero and take some brightness with them.
        EXPECT_NEAR(sum, 255, 255 * 0.1) << sigma;
        EXPECT_NEAR(std::sqrt(var / sum), sigma, sigma * 0.2) << sigma;
        EXPECT_EQ(r[0], 0) << sigma;
    }
    // Both axes spread alike, up to the rounding of each pass.
    Rgba dot = solid(41, 41, 0, 0, 0);
    dot.pixels[(20 * 41 + 20) * 4] = 255;
    base::image::blur_gaussian(dot, 3.0);
    const auto at = [&](int x, int y) { return dot.pixels[(y * 41 + x) * 4]; };
    // Walks from the centre to the edge, as 20 + 20 = 40 is the last index. Opposite sides of one
    // axis must match exactly, and the two axes may differ by 1.
    for (int d = 0; d <= 20; ++d) {
        EXPECT_NEAR(at(20 + d, 20), at(20, 20 + d), 1) << d;
        EXPECT_NEAR(at(20 - d, 20), at(20, 20 - d), 1) << d;
        EXPECT_EQ(at(20 + d, 20), at(20 - d, 20)) << d;
        EXPECT_EQ(at(20, 20 + d), at(20, 20 - d)) << d;
    }
    EXPECT_GT(at(20, 20), at(23, 20));
    EXPECT_GT(at(23, 20), 0);
    EXPECT_EQ(at(0, 0), 0);
    Rgba flat = solid(40, 30, 12, 200, 99);
    const Rgba before = flat;
    // With sigma 20 on a 40 × 30 picture the filter reaches beyond the edges almost everywhere.
    // Counting the outside as black would darken the border, so nothing may change, alpha
    // included.
    base::image::blur_gaussian(flat, 20.0);
    EXPECT_EQ(flat.pixels, before.pixels);
}

TEST(Image, FitSizeKeepsAspectAndEnlargesSmallPictures) {
    struct Case {
        uint32_t w, h, box_w, box_h;
        base::image::Size expected;
    };
    // The smaller of the two ratios decides: 3840 / 6000 = 0.64 and 2160 / 4000 = 0.54 give 3240 ×
    // 2160. For 1 × 1000 the width would be 0.096, and a side never falls below 1.
    for (const Case c : {Case{6000, 4000, 3840, 2160, {3240, 2160}},
                         Case{100, 50, 400, 250, {400, 200}}, Case{7680, 4320, 96, 96, {96, 54}},
                         Case{3, 2, 96, 96, {96, 64}}, Case{1, 1000, 96, 96, {1, 96}},
                         Case{1000, 1, 480, 300, {480, 1}}, Case{1920, 1200, 480, 300, {480, 300}},
                         // 333 × (96 / 500) = 63.936, and 250 × 0.192 = 48 exactly.
                         Case{500, 250, 96, 96, {96, 48}}, Case{500, 333, 96, 96, {96, 64}}})
        EXPECT_EQ(base::image::fit_size(c.w, c.h, c.box_w, c.box_h), c.expected)
            << c.w << "x" << c.h << " in " << c.box_w << "x" << c.box_h;
}

TEST(Image, BigPicturesDecodeReducedToTwiceTheFittedSize) {
    using base::image::Format;
    struct Case {
        Format format;
        uint32_t w, h, box_w, box_h;
        base::image::Size expected;
        bool cover = false;
    };
    // JPEG sizes go in eighths, rounded up, taking the fewest that still reach twice the fitted
    // size. For 1000 × 1000 in 480 × 300 that is 600, so five eighths, 625. For 300 × 200 it is
    // 192 × 128, which five eighths miss at 188, so six give 225 × 150. WebP scales freely and
    // hits twice the size exactly, 192 × 144. A zero on either side of the box turns reduction
    // off.
    const Case cases[] = {
        // Filling 64 × 64 takes 96 × 64, twice that 192 × 128: two eighths, where fitting
        // (64 × 43) would take one.
        {Format::jpeg, 1200, 800, 64, 64, {300, 200}, true},
        {Format::webp, 800, 600, 96, 96, {256, 192}, true},
        // Fitted 96 × 72, twice that 192 × 144: one eighth (200 × 150) is enough.
        {Format::jpeg, 1600, 1200, 96, 96, {200, 150}},
        // Fitted 96 × 96, twice 192: two eighths give 251 × 250, one eighth would be too small.
        {Format::jpeg, 1001, 999, 96, 96, {251, 250}},
        {Format::jpeg, 1000, 1000, 480, 300, {625, 625}},
        {Format::jpeg, 300, 200, 96, 96, {225, 150}},
        // Twice the fitted size is more than the picture: decoded whole, never enlarged.
        {Format::jpeg, 150, 100, 96, 96, {150, 100}},
        {Format::jpeg, 1600, 1200, 0, 0, {1600, 1200}},
        {Format::webp, 800, 600, 96, 96, {192, 144}},
        {Format::webp, 150, 100, 96, 96, {150, 100}},
        {Format::webp, 800, 600, 0, 96, {800, 600}},
    };
    for (const auto& c : cases) {
        base::image::DecodeOptions options;
        options.fit_width = c.box_w;
        options.fit_height = c.box_h;
        options.cover = c.cover;
        // The size is first predicted without any data; the real decode below must then arrive at
        // the same one.
        EXPECT_EQ(base::image::reduced_decode_size(c.format, c.w, c.h, options), c.expected)
            << c.w << "x" << c.h;
        const Rgba source = solid(c.w, c.h, 30, 160, 90);
        const std::string bytes =
            c.format == Format::jpeg ? *base::image::encode_jpeg(source, 90) : webp_of(source);
        auto img = base::image::decode(bytes, options);
        ASSERT_TRUE(img) << img.error();
        EXPECT_EQ((base::image::Size{img->width, img->height}), c.expected) << c.w << "x" << c.h;
        // Dividing the byte count by 8 gives half the number of pixels, and times 4 gives the
        // offset of that middle pixel's red byte.
        EXPECT_NEAR(img->pixels[4 * (img->pixels.size() / 8)], 30, 4);
        EXPECT_NEAR(img->pixels[4 * (img->pixels.size() / 8) + 1], 160, 4);
        EXPECT_EQ(img->pixels, base::image::decode(bytes, options)->pixels);
    }
    // A reduced decode still shows the picture: its left edge dark red, its right edge bright.
    auto reduced =
        base::image::decode(jpeg_of(pattern(1600, 1200)),
                            base::image::DecodeOptions{base::image::k_max_pixels, 96, 96});
    ASSERT_TRUE(reduced);
    EXPECT_LT(reduced->pixels[0], 20);
    // This is the last pixel of the first row, where the pattern's red is close to 255.
    EXPECT_GT(reduced->pixels[(reduced->width - 1) * 4], 235);
}

TEST(Image, PixelCapRefusesFromTheHeaderAtTheDecodedSize) {
    const std::string small_jpeg = *base::image::encode_jpeg(pattern(64, 64), 80);
    const std::string huge_jpeg = jpeg_claiming(small_jpeg, 60000, 60000);
    const std::string k_refused = "The image is larger than 134217728 pixels.";
    base::image::DecodeOptions capped;
    capped.max_pixels = base::image::k_max_decoded_pixels;
    auto bmp = bmp_2x2(24);
    // Width sits at offset 18 and height at 22, low byte first. Each becomes 0x00FFFFFF, 16777215;
    // the zero top byte keeps the signed numbers positive.
    bmp[18] = bmp[19] = bmp[20] = '\xFF';
    bmp[21] = '\x00';
    bmp[22] = bmp[23] = bmp[24] = '\xFF';
    bmp[25] = '\x00';
    std::string gif = k_red_gif;
    // Sets the screen size to 65535 × 65535 and leaves the frame at 1 × 1, so the cap must be held
    // against the screen.
    gif[6] = gif[7] = gif[8] = gif[9] = '\xFF';
    // Lossless WebP keeps width - 1 and height - 1 in 14 bits each after its signature byte.
    std::string webp = webp_of(solid(4, 4, 0, 0, 0));
    // The patched offsets hold only if the lossless chunk comes first: 12 bytes of RIFF header and
    // 8 of chunk header put its signature at 20.
    ASSERT_EQ(webp[20], '\x2f');
    webp[21] = webp[22] = webp[23] = '\xFF';
    // The 28 size bits fill bytes 21 to 23 and the low half of 24, so the upper half is preserved.
    // Both sides become 16384, and 2^28 pixels are twice the cap of 2^27.
    webp[24] = static_cast<char>((webp[24] & 0xF0) | 0x0F);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each header claims far more than the cap and is followed by a few bytes of data: a decoder
    // that allocated first would ask for gigabytes.
    const Case cases[] = {
        {"jpeg", huge_jpeg},
        {"png", png_claiming(*base::image::encode_png(solid(4, 4, 0, 0, 0)), 100000, 100000)},
        {"webp", webp},
        {"gif", gif},
        {"bmp", bmp},
    };
    for (const auto& c : cases) {
        auto refused = base::image::decode(c.bytes, capped);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), k_refused) << c.name;
        auto probed = base::image::probe(c.bytes, capped);
        ASSERT_FALSE(probed) << c.name;
        EXPECT_EQ(probed.error(), k_refused) << c.name;
    }

    // The cap counts the pixels the decoder hands out: a reduced decode of a picture too big
    // for it whole fits.
    base::image::DecodeOptions one_mp;
    // Whole, the picture has 1,920,000 pixels and is refused. Fitted to 96 it decodes at 200 ×
    // 150, only 30,000.
    one_mp.max_pixels = 1'000'000;
    auto whole =
        base::image::decode(*base::image::encode_jpeg(solid(1600, 1200, 9, 9, 9), 80), one_mp);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), "The image is larger than 1000000 pixels.");
    one_mp.fit_width = one_mp.fit_height = 96;
    auto reduced =
        base::image::decode(*base::image::encode_jpeg(solid(1600, 1200, 9, 9, 9), 80), one_mp);
    ASSERT_TRUE(reduced) << reduced.error();
    EXPECT_EQ(reduced->width, 200u);
    // With a box set, probe holds the reduced size against the cap but still reports the picture's
    // full size.
    auto probed =
        base::image::probe(*base::image::encode_jpeg(solid(1600, 1200, 9, 9, 9), 80), one_mp);
    ASSERT_TRUE(probed) << probed.error();
    EXPECT_EQ(*probed, (base::image::Size{1600, 1200}));
    // Without the box the full 1,920,000 pixels count again, so probe refuses just as decode does.
    one_mp.fit_width = one_mp.fit_height = 0;
    EXPECT_FALSE(
        base::image::probe(*base::image::encode_jpeg(solid(1600, 1200, 9, 9, 9), 80), one_mp));
}

// The header alone answers: the size of each format, no format or no header refused, and the
// pixels past a whole header not looked at.
TEST(Image, ProbeGivesTheHeadersSizeWithoutThePixels) {
    const Rgba teal = solid(20, 10, 0, 128, 128);
    const std::string png = *base::image::encode_png(teal);
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t w, h;
    };
    // The last case drops the 12 bytes of the closing chunk, which probe must not miss.
    const Case cases[] = {
        {"png", png, 20, 10},
        {"jpeg", jpeg_of(teal), 20, 10},
        {"webp", webp_of(teal), 20, 10},
        {"gif", k_red_gif, 1, 1},
        {"bmp", bmp_2x2(24), 2, 2},
        {"png without its end", png.substr(0, png.size() - 12), 20, 10},
    };
    for (const auto& c : cases) {
        auto size = base::image::probe(c.bytes);
        ASSERT_TRUE(size) << c.name << ": " << size.error();
        EXPECT_EQ(*size, (base::image::Size{c.w, c.h})) << c.name;
    }
    // The PNG is cut after its width and before its height, the GIF within its screen width. The
    // BMP has its full 54 bytes of headers but only 6 of its 16 pixel bytes, and is expected to be
    // refused as well.
    for (const std::string& bytes :
         {std::string("hello"), std::string(), png.substr(0, 20),
          std::string("\xFF\xD8\xFF\xE0 broken"), std::string("RIFF\0\0\0\0WEBPVP8 ", 16),
          bmp_2x2(24).substr(0, 60), std::string("GIF89a\x01", 7)})
        EXPECT_FALSE(base::image::probe(bytes)) << bytes.size();
}

TEST(Image, DecodeFileChoosesTheFormatByExtension) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("vyre-image-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = *base::image::encode_png(solid(5, 4, 1, 2, 3));
    const std::string jpeg = *base::image::encode_jpeg(solid(6, 3, 200, 10, 10), 90);
    struct Case {
        std::string name;
        std::string bytes;
        bool ok;
        std::string error_has;
    };
    // Upper and mixed case extensions count. A name that is only ".png" has none, because nothing
    // stands before the dot.
    const Case cases[] = {
        {"a.png", png, true, ""},
        {"b.JPG", jpeg, true, ""},
        {"c.Jpeg", jpeg, true, ""},
        {"d.bmp", bmp_2x2(24), true, ""},
        {"e.webp", webp_of(solid(2, 2, 0, 0, 0)), true, ""},
        // The extension decides: content of another format is not guessed.
        {"f.jpg", png, false, "JPEG"},
        {"g.txt", png, false, "has no extension of an image format"},
        {".png", png, false, "has no extension of an image format"},
        {"h", png, false, "has no extension of an image format"},
    };
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        // Closing flushes the buffered bytes to disk, so it must come before the file is decoded.
        std::fclose(f);
        auto img = base::image::decode_file(path);
        EXPECT_EQ(img.ok(), c.ok) << c.name << ": " << (img ? "" : img.error());
        if (!c.ok) {
            EXPECT_NE(img.error().find(c.error_has), std::string::npos)
                << c.name << ": " << img.error();
        }
    }
    // The extension is known here, so the error must concern the file and not mention the
    // extension.
    auto missing = base::image::decode_file(dir / "missing.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().find("extension"), std::string::npos) << missing.error();
    std::filesystem::remove_all(dir);
    using base::image::Format;
    // Only a dot after the last separator counts, and a backslash is a separator too: "pics.d" is
    // passed over here, and "dir.png/x" below has no extension.
    EXPECT_EQ(base::image::format_from_extension("C:\\pics.d\\x.GIF"), Format::gif);
    EXPECT_EQ(base::image::format_from_extension("dir.png/x"), std::nullopt);
    EXPECT_EQ(base::image::format_from_extension("x.jpeg"), Format::jpeg);
}

namespace {

// giflib calls this for each piece of output. UserData is the string pointer given to EGifOpen,
// and returning n reports that everything was written; less would count as a write error.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
    return n;
}

// A 3 × 8 GIF whose first frame is interlaced and whose row y has colour y; a second frame far
// larger than the screen follows it.
std::string interlaced_gif() {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_write, &error);
    GifColorType colours[8];
    for (int i = 0; i < 8; ++i)
        colours[i] = {static_cast<GifByteType>(i * 30), 0, 0};
    // The map takes its own copy of the colours, and its count must be a power of two. It stays
    // the caller's, so it is freed separately at the end.
    ColorMapObject* map = GifMakeMapObject(8, colours);
    // The version has to be chosen before the screen descriptor, because the signature is written
    // along with it.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 3, 8, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, 3, 8, true, nullptr);
    // The four passes visit row 0, then 4, then 2 and 6, then 1, 3, 5 and 7. giflib writes lines
    // in the order given, so the interlacing has to be done here.
    static constexpr int k_first[] = {0, 4, 2, 1}, k_step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = k_first[pass]; y < 8; y += k_step[pass]) {
            GifPixelType row[3] = {static_cast<GifPixelType>(y), static_cast<GifPixelType>(y),
                                   static_cast<GifPixelType>(y)};
            EGifPutLine(gif, row, 3);
        }
    // Writes only the second frame's descriptor, with no rows after it.
    EGifPutImageDesc(gif, 0, 0, 60000, 60000, false, nullptr);
    // Closing appends the trailer to out and frees gif, so it must happen before out is returned.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace

TEST(Image, GifDecodesOnlyItsFirstFrameDeinterlaced) {
    // The first frame has 24 pixels and the second claims 3.6 billion, so passing under a cap of
    // 1000 shows that the second is not counted.
    auto img = base::image::decode(interlaced_gif(), 1000);
    ASSERT_TRUE(img) << img.error();
    ASSERT_EQ(img->width, 3u);
    ASSERT_EQ(img->height, 8u);
    // Row 1 should be 30. Left in stored order, it would hold source row 4 and read 120.
    for (uint32_t y = 0; y < 8; ++y)
        EXPECT_EQ(img->pixels[y * 3 * 4], y * 30) << "row " << y;
}

TEST(Image, ProgressiveJpegWithEndlessScansIsRefused) {
    const std::string jpeg = jpeg_of(pattern(32, 32), true);
    // Finds the start of the last scan and the end marker, so the bytes between them are one
    // complete scan, header included, that can be repeated.
    const size_t last_scan = jpeg.rfind("\xFF\xDA");
    const size_t end = jpeg.rfind("\xFF\xD9");
    ASSERT_NE(last_scan, std::string::npos);
    ASSERT_EQ(end, jpeg.size() - 2);
    const std::string scan = jpeg.substr(last_scan, end - last_scan);
    struct Case {
        int extra_scans;
        bool ok;
    };
    // The extra scans come on top of the picture's own few: 400 stays under the limit of 500 and
    // 600 passes it.
    for (const Case c : {Case{0, true}, Case{400, true}, Case{600, false}}) {
        // Leaves off the end marker, which is put back after the copies; a decoder would stop at
        // it and never reach them.
        std::string bytes = jpeg.substr(0, end);
        for (int i = 0; i < c.extra_scans; ++i)
            bytes += scan;
        bytes += "\xFF\xD9";
        auto img = base::image::decode(bytes);
        EXPECT_EQ(img.ok(), c.ok) << c.extra_scans;
        if (!c.ok) {
            EXPECT_EQ(img.error(), "JPEG: the file holds more than 500 scans");
        }
    }
}
