#include <gtest/gtest.h>
#include <jpeglib.h>
#include <webp/encode.h>

#include <cstdio>
#include <string>

#include "base/image.h"

using base::image::Rgba;

namespace {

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

std::string jpeg_of(const Rgba& img) {
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = img.width;
    c.image_height = img.height;
    c.input_components = 4;
    c.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&img.pixels[c.next_scanline * img.width * 4]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(buf), size);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

std::string webp_of(const Rgba& img) {
    uint8_t* out = nullptr;
    const size_t n =
        WebPEncodeLosslessRGBA(img.pixels.data(), static_cast<int>(img.width),
                               static_cast<int>(img.height), static_cast<int>(img.width * 4), &out);
    std::string s(reinterpret_cast<char*>(out), n);
    WebPFree(out);
    return s;
}

void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// A 2 x 2 BMP: 24-bit rows bottom-up with padding, or 32-bit rows top-down.
std::string bmp_2x2(int bits) {
    const uint32_t stride = bits == 24 ? 8 : 8;
    std::string s = "BM";
    put32(s, 54 + stride * 2);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);
    put32(s, 2);
    put32(s, bits == 24 ? 2u : static_cast<uint32_t>(-2));
    put16(s, 1);
    put16(s, static_cast<uint16_t>(bits));
    put32(s, 0);
    put32(s, stride * 2);
    for (int i = 0; i < 4; ++i)
        put32(s, 0);
    // Stored first: the bottom row for 24 bits, the top row for 32 bits; blue then green.
    const std::string px_blue =
        bits == 24 ? std::string("\xFF\x00\x00", 3) : std::string("\xFF\x00\x00\x00", 4);
    const std::string px_green =
        bits == 24 ? std::string("\x00\xFF\x00", 3) : std::string("\x00\xFF\x00\x00", 4);
    const std::string pad = bits == 24 ? std::string(2, '\0') : std::string();
    s += px_blue + px_blue + pad;
    s += px_green + px_green + pad;
    return s;
}

const std::string k_red_gif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    36);

}  // namespace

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
    for (const std::string& bytes :
         {std::string("hello"), std::string(), png.substr(0, 40),
          std::string("\xFF\xD8\xFF\xE0 broken", 13), std::string("RIFF\0\0\0\0WEBPVP8 ", 16),
          bmp_2x2(24).substr(0, 60)})
        EXPECT_FALSE(base::image::decode(bytes)) << bytes.size();
    auto big = base::image::decode(png, 1000);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "The image is larger than 1000 pixels.");
    // Pixels that do not fill the size are never read past their end.
    EXPECT_FALSE(base::image::encode_png({2, 2, std::vector<uint8_t>(12)}));
    EXPECT_FALSE(base::image::encode_png({0, 2, {}}));
}

TEST(Image, ResizeKeepsFlatColourAndTransparencyAndCropClips) {
    const Rgba half_clear = solid(30, 20, 200, 100, 50, 128);
    for (auto [w, h] : {std::pair{7u, 5u}, std::pair{90u, 61u}, std::pair{1u, 1u}}) {
        const Rgba out = base::image::resize_lanczos3(half_clear, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        for (size_t i = 0; i < out.pixels.size(); i += 4) {
            EXPECT_NEAR(out.pixels[i], 200, 1);
            EXPECT_NEAR(out.pixels[i + 3], 128, 1);
        }
    }
    const Rgba c = base::image::crop(solid(10, 10, 0, 0, 0), 8, 8, 5, 5);
    EXPECT_EQ(c.width, 2u);
    EXPECT_EQ(c.height, 2u);
    auto back = base::image::decode(*base::image::encode_png(half_clear));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, half_clear.pixels);
}
