/*
 * Checks sample_image_pixels on pictures built by halves: the number of pixels for a given longest
 * side, their row order and colours, and the empty results. Plain pictures use the same colour for
 * both halves.
 */
#include <gtest/gtest.h>

#include "shell/services/sample.h"

using base::image::Rgba;
using shell::services::Pixel;
using shell::services::sample_image_pixels;

namespace {

// Left half one colour, right half another.
Rgba halves(uint32_t w, uint32_t h, Pixel left, Pixel right, uint8_t alpha = 255) {
    Rgba img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The division rounds down, so an odd width gives the extra column to the right half,
            // and a picture one pixel wide has only the right colour.
            const Pixel& c = x < w / 2 ? left : right;
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = alpha;
        }
    return img;
}

}  // namespace

TEST(SampleImagePixels, FitsTheBoxWithTheAspectKeptAndEnlargesSmallPictures) {
    struct Case {
        uint32_t w, h, longest;
        size_t count;
    };
    // The count is the fitted width times height: 1920 × 1080 at 96 gives 1080 × 96 / 1920 = 54
    // rows. A side never drops below one pixel, so 1 × 1000 at 96 still gives 96 pixels, and 640 ×
    // 480 at 1 gives one.
    for (const Case c : {Case{1920, 1080, 96, 96 * 54}, Case{1080, 1920, 96, 54 * 96},
                         Case{3, 2, 96, 96 * 64}, Case{1, 1, 96, 96 * 96}, Case{1, 1000, 96, 96},
                         Case{7, 7, 64, 64 * 64}, Case{640, 480, 1, 1}}) {
        const auto px =
            sample_image_pixels(halves(c.w, c.h, {10, 20, 30}, {10, 20, 30}), c.longest);
        EXPECT_EQ(px.size(), c.count) << c.w << "x" << c.h << " at " << c.longest;
        for (const Pixel& p : px)
            ASSERT_EQ(p, (Pixel{10, 20, 30})) << c.w << "x" << c.h;
    }
    EXPECT_TRUE(sample_image_pixels(Rgba{}, 96).empty());
    EXPECT_TRUE(sample_image_pixels(halves(4, 4, {1, 1, 1}, {1, 1, 1}), 0).empty());
}

TEST(SampleImagePixels, ListsRowsInOrderAsRgbWithoutAlpha) {
    // 200 × 100 at 4 gives 4 × 2: each row red, red, blue, blue.
    const auto px = sample_image_pixels(halves(200, 100, {255, 0, 0}, {0, 0, 255}, 255), 4);
    const Pixel r{255, 0, 0}, b{0, 0, 255};
    // Each sample covers 50 × 50 source pixels and the colours meet at column 100, a sample
    // border, so no sample mixes red and blue.
    EXPECT_EQ(px, (std::vector<Pixel>{r, r, b, b, r, r, b, b}));
    // Half-transparent pixels keep their colour; only the alpha is dropped.
    const auto clear = sample_image_pixels(halves(10, 10, {40, 80, 120}, {40, 80, 120}, 60), 5);
    ASSERT_EQ(clear.size(), 25u);
    // Index 12 is the middle of the 5 × 5 result: row 2, column 2.
    EXPECT_EQ(clear[12], (Pixel{40, 80, 120}));
    // Enlarged, the picture keeps its halves: 2 × 1 at 4 is 4 × 2.
    EXPECT_EQ(sample_image_pixels(halves(2, 1, {255, 0, 0}, {0, 0, 255}), 4),
              (std::vector<Pixel>{r, r, b, b, r, r, b, b}));
}
