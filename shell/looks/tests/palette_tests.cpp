/*
 * Checks the colour maths, the clustering and the picture-to-palette path, from single conversions
 * up to the answer a page gets. The Colour and Palette tests call plain functions on values built
 * in memory. The PaletteOf tests write real PNG files into the app's data folder, then ask either
 * through the command call, comparing its JSON text, or through image_palette and look_picture
 * directly. Many expectations are exact strings or floats, so a change in rounding, cluster order
 * or JSON field order shows up here.
 */
#include "shell/looks/palette.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/image.h"
#include "tests/support/shell_app.h"

namespace shell::looks {
namespace {

using services::Pixel;

// Swaps red and blue, so that red ends up in the lowest byte: 0x1793d1 becomes 0xd19317. The shift
// binds tighter than the mask, so the first term is (rgb_hex >> 16) & 0xFF.
uint32_t packed(uint32_t rgb_hex) {
    return (rgb_hex >> 16 & 0xFF) | (rgb_hex & 0xFF00) | (rgb_hex & 0xFF) << 16;
}

// Lays the runs out one after another in the order given. That order matters to the tests, because
// the first cluster centre is taken by pixel position.
std::vector<Pixel> run_of(std::initializer_list<std::pair<Pixel, int>> runs) {
    std::vector<Pixel> out;
    for (const auto& [colour, count] : runs)
        out.insert(out.end(), static_cast<size_t>(count), colour);
    return out;
}

// Keeps only hex and weight and drops the Lab fields, so that the cases can be written as short
// literals. The weights are then compared exactly as floats, without a tolerance.
std::vector<std::pair<std::string, float>> hexes(const std::vector<PaletteCluster>& clusters) {
    std::vector<std::pair<std::string, float>> out;
    for (const auto& c : clusters)
        out.emplace_back(c.hex, c.weight);
    return out;
}

TEST(Colour, LabConversionsMatchReferenceValuesAndRoundTrip) {
    // The round trip has to land on the same 8-bit channels. The set covers black, white, the pure
    // primaries, a grey and mixed colours.
    for (uint32_t hex : {0x1793d1u, 0xff0000u, 0x000000u, 0xffffffu, 0x808080u, 0x00ff00u,
                         0x0000ffu, 0x123456u, 0xfedcbau})
        EXPECT_EQ(hex_colour(lab_to_srgb(srgb_to_lab(packed(hex)))), hex_colour(packed(hex)));
    struct Case {
        uint32_t hex;
        Lab lab;
    };
    // The greys must come out with a and b at zero within the tolerance, since the suggested
    // surfaces take their tint from these two values.
    for (const Case c : {Case{0xffffff, {100.0f, 0.0f, 0.0f}}, Case{0x000000, {0.0f, 0.0f, 0.0f}},
                         Case{0xff0000, {53.2408f, 80.0925f, 67.2032f}},
                         Case{0x0000ff, {32.2970f, 79.1875f, -107.8602f}},
                         Case{0x808080, {53.5850f, 0.0f, 0.0f}}}) {
        const Lab lab = srgb_to_lab(packed(c.hex));
        EXPECT_NEAR(lab.l, c.lab.l, 0.01) << std::hex << c.hex;
        EXPECT_NEAR(lab.a, c.lab.a, 0.01) << std::hex << c.hex;
        EXPECT_NEAR(lab.b, c.lab.b, 0.01) << std::hex << c.hex;
    }
    // Out-of-gamut Lab values clamp to the nearest channel ends.
    EXPECT_EQ(hex_colour(lab_to_srgb({120.0f, 0.0f, 0.0f})), "#ffffff");
    EXPECT_EQ(hex_colour(lab_to_srgb({-10.0f, 0.0f, 0.0f})), "#000000");
    EXPECT_EQ(hex_colour(packed(0xA1B2C3)), "#a1b2c3");
}

TEST(Colour, DeltaE2000MatchesTheReferencePairs) {
    struct Case {
        Lab first, second;
        float expected;
    };
    // The pair of neutral grey and (-1, 2) stands in both orders with one expected value, so the
    // distance has to be symmetric. It also covers zero chroma, where a hue angle has no meaning.
    // The last row pins equal colours to a distance of zero.
    const Case cases[] = {
        {{50, 2.6772f, -79.7751f}, {50, 0, -82.7485f}, 2.0425f},
        {{50, 3.1571f, -77.2803f}, {50, 0, -82.7485f}, 2.8615f},
        {{50, 2.8361f, -74.0200f}, {50, 0, -82.7485f}, 3.4412f},
        {{50, 0, 0}, {50, -1, 2}, 2.3669f},
        {{50, -1, 2}, {50, 0, 0}, 2.3669f},
        {{50, 2.5f, 0}, {73, 25, -18}, 27.1492f},
        {{50, 2.5f, 0}, {61, -5, 29}, 22.8977f},
        {{50, 2.5f, 0}, {56, -27, -3}, 31.9030f},
        {{50, 2.5f, 0}, {58, 24, 15}, 19.4535f},
        {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644f},
        {{40, 10, 10}, {40, 10, 10}, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(delta_e_2000(c.first, c.second), c.expected, 2e-3)
            << c.first.l << "," << c.first.a << "," << c.first.b;
}

TEST(Palette, KmeansFindsTheDistinctColoursWithTheirShares) {
    const Pixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, grey{128, 128, 128};
    struct Case {
        std::string name;
        std::vector<Pixel> pixels;
        size_t k;
        std::vector<std::pair<std::string, float>> expected;
    };
    // Clusters are expected heaviest first: blue fills the first run of its case, yet red with 50
    // of 100 pixels leads. An empty input or a k of zero gives no clusters. With a k of one, black
    // and white average to #777777 and not #808080, because the mean is taken in Lab: lightness 0
    // and 100 give 50, while #808080 sits at 53.585.
    const Case cases[] = {
        {"none", {}, 6, {}},
        {"one colour: seeding stops at once", run_of({{grey, 40}}), 6, {{"#808080", 1.0f}}},
        {"fewer colours than k",
         run_of({{blue, 20}, {red, 50}, {green, 30}}),
         6,
         {{"#ff0000", 0.5f}, {"#00ff00", 0.3f}, {"#0000ff", 0.2f}}},
        // Equal weights keep the centre order: the middle pixel (green) seeds first.
        {"equal weights",
         run_of({{red, 2}, {green, 2}}),
         6,
         {{"#00ff00", 0.5f}, {"#ff0000", 0.5f}}},
        {"k of one: the mean of all",
         run_of({{{0, 0, 0}, 1}, {{255, 255, 255}, 1}}),
         1,
         {{"#777777", 1.0f}}},
        {"k of zero", run_of({{red, 3}}), 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexes(kmeans_palette(c.pixels, c.k, 12)), c.expected) << c.name;

    // Two tight groups of shades split apart however many rounds run.
    std::vector<Pixel> shades;
    // i % 3 spreads the red channel over 10 to 12 in the dark group and 238 to 240 in the light
    // one, so each group holds three close shades.
    for (uint8_t i = 0; i < 30; ++i) {
        shades.push_back({static_cast<uint8_t>(10 + i % 3), 10, 20});
        shades.push_back({static_cast<uint8_t>(240 - i % 3), 200, 30});
    }
    // This one pixel breaks the tie: the light group gets 31 of 61 pixels and the dark one 30, so
    // the light cluster has to come first.
    shades.push_back({250, 200, 30});
    const auto two = kmeans_palette(shades, 2, 12);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[0].weight, 31.0f / 61.0f, 1e-6);
    EXPECT_GT(two[0].l, two[1].l);
    // Two runs on the same pixels must agree completely, which rules out random seeding.
    EXPECT_EQ(hexes(kmeans_palette(shades, 6, 12)), hexes(kmeans_palette(shades, 6, 12)));
}

// Runs the palette command inside a headless app whose only registered owners are those of the
// palette, with pictures kept in the app's own data folder.
class PaletteOf : public app::testing::ShellApp<&register_palette_owners> {
  protected:
    // Writing under a name already used replaces that file and returns the same path. The test for
    // changed pictures depends on this.
    std::filesystem::path picture(const std::string& name, const base::image::Rgba& image) {
        const auto path = data_dir() / name;
        EXPECT_TRUE(base::write_file_atomic(path, *base::image::encode_png(image)).ok());
        return path;
    }
    // The path goes through the JSON writer because Windows paths hold backslashes, which must be
    // escaped. A failed call is marked with the prefix "error: ", so one string tells both
    // outcomes apart.
    std::string palette_of(const std::filesystem::path& path) {
        std::string args = "{\"path\":";
        base::codec::append_json_string(args, path.string());
        auto answer = call_from("looks", "palette_of", args + "}");
        return (answer.ok ? "" : "error: ") + answer.body;
    }
};

// Fills every pixel as opaque RGBA. The pixel count is worked out in 64 bits, so that w * h can't
// wrap.
base::image::Rgba solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    base::image::Rgba img{w, h, {}};
    for (uint64_t i = 0; i < static_cast<uint64_t>(w) * h; ++i)
        img.pixels.insert(img.pixels.end(), {r, g, b, 255});
    return img;
}

TEST_F(PaletteOf, SuggestsThemeColoursFromBlackAndWhitePictures) {
    // Black and white carry no tint, so both pictures share these surface colours. Only the accent
    // differs: its lightness is held between 55 and 75, so black is raised to #848484 and white
    // lowered to #b9b9b9. The closing braces end both the inner object and the whole answer.
    const std::string rest = R"("background":"#151515","surface":"#1f1f1f","foreground":"#e8e8e8",)"
                             R"("muted":"#919191","border":"#353535"}})";
    EXPECT_EQ(
        palette_of(picture("black.png", solid(300, 200, 0, 0, 0))),
        R"({"clusters":[{"hex":"#000000","weight":1.0}],"suggested":{"accent":"#848484",)" + rest);
    EXPECT_EQ(
        palette_of(picture("white.png", solid(20, 40, 255, 255, 255))),
        R"({"clusters":[{"hex":"#ffffff","weight":1.0}],"suggested":{"accent":"#b9b9b9",)" + rest);
}

TEST_F(PaletteOf, TakesTheAccentFromTheMostColourfulMidLightCluster) {
    // Three quarters dark blue-grey, a quarter saturated orange: the orange is the accent and the
    // surfaces carry the dark cluster's tint.
    base::image::Rgba img = solid(200, 100, 20, 24, 40);
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 150; x < 200; ++x) {
            // A pixel takes four bytes in row order. Only the three colour bytes are changed, so
            // the alpha of 255 from solid stays. Columns 150 to 199 of 200 make up the quarter.
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * 200 + x) * 4];
            p[0] = 240;
            p[1] = 120;
            p[2] = 20;
        }
    auto palette = image_palette(picture("two.png", img));
    ASSERT_TRUE(palette) << palette.error();
    ASSERT_EQ(palette->clusters.size(), 2u);
    EXPECT_EQ(palette->clusters[0].hex, "#141828");
    // An exact comparison works since 0.75 has an exact float form.
    EXPECT_EQ(palette->clusters[0].weight, 0.75f);
    EXPECT_EQ(palette->clusters[1].hex, "#f07814");
    const Lab orange = srgb_to_lab(packed(0xf07814));
    // The accent keeps the a and b of the orange, and only its lightness is clamped.
    EXPECT_EQ(palette->suggested.accent,
              hex_colour(lab_to_srgb({std::clamp(orange.l, 55.0f, 75.0f), orange.a, orange.b})));
    const Lab dark = srgb_to_lab(packed(0x141828));
    // Surfaces use a fixed lightness and a fraction of the dark cluster's a and b: 7 and 0.35 for
    // the background, 22 and 0.3 for the border.
    EXPECT_EQ(palette->suggested.background,
              hex_colour(lab_to_srgb({7.0f, dark.a * 0.35f, dark.b * 0.35f})));
    EXPECT_EQ(palette->suggested.border,
              hex_colour(lab_to_srgb({22.0f, dark.a * 0.3f, dark.b * 0.3f})));
    // Guards against a tint too weak to matter: without one the background would be the neutral
    // #151515 of the black picture.
    EXPECT_NE(palette->suggested.background, "#151515");
}

// The palette and the preview share one decode of the picture last asked for: a copy of it
// elsewhere is the same picture, and a file written over with another picture is not.
TEST_F(PaletteOf, APictureChangedInPlaceIsReadAgainAndACopyIsTheSame) {
    const auto path = picture("wall.png", solid(640, 400, 200, 40, 40));
    auto red = look_picture(path);
    ASSERT_TRUE(red) << red.error();
    std::filesystem::copy_file(path, data_dir() / "copy.png");
    auto copied = look_picture(data_dir() / "copy.png");
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(copied->preview_jpeg, red->preview_jpeg);
    ASSERT_FALSE(red->preview_jpeg.empty());
    auto preview = base::image::decode(red->preview_jpeg);
    ASSERT_TRUE(preview) << preview.error();
    // 640 x 400 is scaled by 0.75 on both sides, which gives 480 x 300.
    EXPECT_EQ(preview->width, 480u);
    EXPECT_EQ(preview->height, 300u);

    // The path and the dimensions stay the same and only the pixels differ, so neither of the two
    // is enough to recognise a picture by.
    picture("wall.png", solid(640, 400, 40, 40, 200));
    auto blue = image_palette(path);
    ASSERT_TRUE(blue) << blue.error();
    ASSERT_EQ(blue->clusters.size(), 1u);
    EXPECT_NE(blue->clusters[0].hex, red->palette.clusters.at(0).hex);
    EXPECT_NE(look_picture(path)->preview_jpeg, red->preview_jpeg);
}

TEST_F(PaletteOf, AnswersTheDecodersTextForWhatIsNoPicture) {
    // The bytes are a valid PNG, so notes.txt and png.jpg can fail only because of their names. A
    // PNG's signature and header chunk take 33 bytes, so the cut at 30 ends inside that chunk.
    const auto png = *base::image::encode_png(solid(4, 4, 1, 2, 3));
    ASSERT_TRUE(base::write_file_atomic(data_dir() / "notes.txt", png).ok());
    ASSERT_TRUE(base::write_file_atomic(data_dir() / "broken.png", png.substr(0, 30)).ok());
    ASSERT_TRUE(base::write_file_atomic(data_dir() / "png.jpg", png).ok());
    for (const char* name : {"notes.txt", "broken.png", "png.jpg", "missing.png"}) {
        const std::string answer = palette_of(data_dir() / name);
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << name << ": " << answer;
        // The failure has to come from reading the file, not from a later step that found no
        // pixels to cluster.
        EXPECT_EQ(answer.find("empty image"), std::string::npos) << name;
    }
    const auto path = picture("same.png", solid(64, 48, 90, 30, 160));
    // Asking twice must give the same text, whether or not the second answer comes from the shared
    // decode.
    EXPECT_EQ(palette_of(path), palette_of(path));
}

}  // namespace
}  // namespace shell::looks
