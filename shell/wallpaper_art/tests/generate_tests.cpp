/*
 * Checks generated gradients and filtered photo copies by decoding the resulting pictures and
 * comparing pixels. Gradient ends are compared exactly with a blend computed here, while filtered
 * copies get a tolerance because they are JPEGs. The Filtered tests share a simulated 1920 x 1080
 * screen, write their own source photos and pass them through filter_wallpaper_image. Other checks
 * look at file names and at the recorded desktop picture, to show that a kept copy is reused and
 * that a refused colour changes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/file.h"
#include "base/image.h"
#include "shell/looks/palette.h"
#include "shell/platform/platform.h"
#include "shell/wallpaper_art/generate.h"
#include "win/monitors.h"
#include "win/sim/sim.h"
#include "win/wallpaper.h"

namespace fs = std::filesystem;
using base::image::Rgba;

namespace {

// Packs red into the lowest byte and drops alpha, so pure red reads as 0x0000FF.
uint32_t pixel(const Rgba& img, uint32_t x, uint32_t y) {
    const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// Entry i of the blend table between two packed colours.
uint32_t entry(uint32_t from, uint32_t to, int i) {
    // At i = 1023 t is 1023/1024, so the blend stops just short of the second colour. Results are
    // compared for equality, so the arithmetic here has to round as the renderer's does.
    const auto a = shell::looks::srgb_to_lab(from), b = shell::looks::srgb_to_lab(to);
    const float t = static_cast<float>(i) / 1024;
    return shell::looks::lab_to_srgb(
        {(b.l - a.l) * t + a.l, (b.a - a.a) * t + a.a, (b.b - a.b) * t + a.b});
}

// The ASSERT_ macros return without a value and do not fit here, so a failure is recorded with
// EXPECT_ and an empty picture is returned.
Rgba render(const std::string& from, const std::optional<std::string>& to, float angle, int w,
            int h) {
    auto png = shell::wallpaper::render_gradient_png(from, to, angle, w, h);
    EXPECT_TRUE(png.ok()) << png.error();
    auto img = base::image::decode(png.ok() ? *png : std::string());
    EXPECT_TRUE(img.ok());
    return img.ok() ? *img : Rgba{};
}

void screen(int32_t w, int32_t h) {
    win::sim::SimMonitor m;
    m.info = {"\\\\.\\DISPLAY1", {0, 0, w, h}, {0, 0, w, h - 40}, true};
    win::sim::set_monitors({m});
}

}  // namespace

TEST(Generated, ColoursAndGradientEnds) {
    // Each digit of the short form is doubled, so both spellings must give identical pixels.
    EXPECT_EQ(render("#abc", std::nullopt, 0, 900, 700).pixels,
              render("#aabbcc", std::nullopt, 0, 900, 700).pixels);
    auto bad = shell::wallpaper::render_gradient_png("#ab", "#fff", 0, 900, 700);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "bad colour");

    // A second colour that is not one repeats the first, through L*a*b* and back.
    const Rgba red = render("#ff0000", "nope", 30, 800, 600);
    EXPECT_EQ(pixel(red, 0, 0), entry(0x0000FF, 0x0000FF, 0));
    EXPECT_EQ(pixel(red, 799, 599), entry(0x0000FF, 0x0000FF, 0));

    struct Case {
        float angle;
        uint32_t x0, y0, x1, y1;  // the first colour at x0,y0; entry 1023 at x1,y1
    };
    // Angle 0 runs left to right, 90 top to bottom, and 135 starts in the top right corner.
    const Case cases[] = {{0, 0, 0, 1919, 0}, {90, 0, 0, 0, 1079}, {135, 1919, 0, 0, 1079}};
    // The two colours rendered below in the byte order of pixel: #081020 becomes 0x201008.
    const uint32_t from = 0x201008, to = 0xF0E0D0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const Rgba img = render("#081020", "#d0e0f0", c.angle, 1920, 1080);
        ASSERT_EQ(img.width, 1920u);
        EXPECT_EQ(pixel(img, c.x0, c.y0), entry(from, to, 0));
        // At 135 degrees the far corner is left out of the comparison.
        if (c.angle != 135) {
            EXPECT_EQ(pixel(img, c.x1, c.y1), entry(from, to, 1023));
        }
    }
    const Rgba small = render("#000", "#fff", 0, 640, 480);
    EXPECT_EQ(small.width, 800u);
    EXPECT_EQ(small.height, 600u);
}

TEST(Generated, WritesItsFixedNameAndSetsTheWallpaper) {
    win::sim::TestRoot root;
    // A screen below 800 x 600 makes the minimum size show in the files written.
    screen(640, 480);
    struct Case {
        std::optional<std::string> to;
        const char* name;
    };
    // The name depends on whether a second colour was given, not on whether it is valid, so text
    // that is no colour still gives the gradient name.
    for (const Case& c : {Case{std::nullopt, "generated-solid.png"},
                          Case{"not a colour", "generated-gradient.png"}}) {
        auto path = shell::wallpaper::generate_wallpaper_png("#123456", c.to, 45);
        ASSERT_TRUE(path.ok()) << path.error();
        EXPECT_EQ(fs::path(*path), shell::platform::data_subdir("wallpapers") / c.name);
        EXPECT_EQ(win::sim::desktop_wallpaper_record(), *path);
        auto img = base::image::decode_file(*path);
        ASSERT_TRUE(img.ok());
        EXPECT_EQ(img->width, 800u);
    }
    // A refused colour must fail before the desktop is touched, so the record has to stay as it is
    // here.
    const std::string before = win::sim::desktop_wallpaper_record();
    EXPECT_EQ(shell::wallpaper::generate_wallpaper_png("#12", "#fff", 0).error(), "bad colour");
    EXPECT_EQ(win::sim::desktop_wallpaper_record(), before);
}

class Filtered : public ::testing::Test {
  protected:
    // Twice this screen, 3840 x 2160, is the limit for a filtered copy.
    void SetUp() override { screen(1920, 1080); }
    // Writes an opaque PNG of one colour. The name holds the width alone, so a second photo of
    // equal width in the same test would replace the first.
    std::string photo(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
        Rgba img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
        for (size_t i = 0; i < img.pixels.size(); i += 4) {
            img.pixels[i] = r;
            img.pixels[i + 1] = g;
            img.pixels[i + 2] = b;
            img.pixels[i + 3] = 255;
        }
        const auto p = root_.path() / ("photo-" + std::to_string(w) + ".png");
        EXPECT_TRUE(base::write_file_atomic(p, *base::image::encode_png(img)).ok());
        return p.string();
    }
    shell::settings::LookWallpaper wall(const std::string& kind, float strength) {
        shell::settings::LookWallpaper w;
        w.filter = {kind, strength};
        return w;
    }
    win::sim::TestRoot root_;
    shell::settings::Theme theme_;
};

TEST_F(Filtered, NoFilterAnswersTheSourceAndWritesNothing) {
    const std::string src = photo(10, 10, 1, 2, 3);
    // An empty kind, or a strength of 0 or less, counts as no filter, even with a real kind such
    // as "blur".
    for (const auto& w : {wall("none", 1), wall("", 1), wall("blur", 0), wall("tint", -1)}) {
        auto r = shell::wallpaper::filter_wallpaper_image(w, src, theme_);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, src);
    }
    EXPECT_TRUE(fs::is_empty(shell::platform::data_subdir("wallpapers")));
}

TEST_F(Filtered, SameInputsReuseTheFileAndEachChangeMakesANewOne) {
    const std::string src = photo(40, 30, 200, 100, 50);
    auto first = shell::wallpaper::filter_wallpaper_image(wall("duotone", 0.6f), src, theme_);
    ASSERT_TRUE(first.ok()) << first.error();
    // The kept copy answers without the source being read again.
    fs::remove(src);
    EXPECT_EQ(*shell::wallpaper::filter_wallpaper_image(wall("duotone", 0.6f), src, theme_),
              *first);

    auto other = theme_;
    other.accent = "#ff0000";
    // Entry 0 is the baseline; the others change one input at a time: strength, accent, kind and
    // source.
    const std::string names[] = {
        shell::wallpaper::filtered_file_name(src, "duotone", 0.6f, theme_),
        shell::wallpaper::filtered_file_name(src, "duotone", 0.7f, theme_),
        shell::wallpaper::filtered_file_name(src, "duotone", 0.6f, other),
        shell::wallpaper::filtered_file_name(src, "tint", 0.6f, theme_),
        shell::wallpaper::filtered_file_name(src + "x", "duotone", 0.6f, theme_),
    };
    EXPECT_EQ(fs::path(*first).filename(), names[0]);
    for (size_t i = 1; i < std::size(names); ++i) {
        EXPECT_NE(names[i], names[0]) << i;
    }
    // Strength over 1 counts as 1, in the name too; within two decimals is the same.
    EXPECT_EQ(shell::wallpaper::filtered_file_name(src, "blur", 1.0f, theme_),
              shell::wallpaper::filtered_file_name(src, "blur", 1.004f, theme_));
    EXPECT_EQ(names[0].size(), std::string("filtered-0123456789abcdef.jpg").size());

    // No tint copy has been kept, so this call has to read the removed source and reports that it
    // could not.
    auto missing = shell::wallpaper::filter_wallpaper_image(wall("tint", 1.5f), src, theme_);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().rfind("could not read the wallpaper: ", 0), 0u) << missing.error();
}

// A black background and white accent make duotone equal greyscale, so both expect 117: 0.2126 x
// 200 + 0.7152 x 100 + 0.0722 x 50 = 117.65. Full fade-dark leaves 15% of a channel (200 to 30),
// and full fade-light leaves 15% of its distance to white: 255 - 55 x 0.15 = 246.75. The 1.5 given
// there counts as 1. Tint at 0.5 with a white accent scales by 1.2, so 200 becomes 240.
TEST_F(Filtered, ColourKindsOnAFlatPhoto) {
    theme_.background = "#000000";
    theme_.accent = "#ffffff";
    struct Case {
        const char* kind;
        float strength;
        int r, g, b;  // expected, within the JPEG's error
    };
    // source (200, 100, 50): luminance 117.65
    const Case cases[] = {
        {"greyscale", 1.0f, 117, 117, 117},  {"fade-dark", 1.0f, 30, 15, 7},
        {"fade-light", 1.5f, 246, 231, 224}, {"duotone", 1.0f, 117, 117, 117},
        {"tint", 0.5f, 240, 120, 60},        {"sepia", 1.0f, 200, 100, 50},
        {"blur", 1.0f, 200, 100, 50},
    };
    const std::string src = photo(64, 48, 200, 100, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto out = shell::wallpaper::filter_wallpaper_image(wall(c.kind, c.strength), src, theme_);
        ASSERT_TRUE(out.ok()) << out.error();
        auto img = base::image::decode_file(*out);
        ASSERT_TRUE(img.ok());
        EXPECT_EQ(img->width, 64u);
        const uint8_t* p = &img->pixels[(20 * 64 + 30) * 4];
        EXPECT_NEAR(p[0], c.r, 3);
        EXPECT_NEAR(p[1], c.g, 3);
        EXPECT_NEAR(p[2], c.b, 3);
    }
}

// A wide blur runs on a reduced copy: against the blur of the whole picture its result keeps the
// size and differs by no more than the JPEG's own error, across an edge from black to white.
TEST_F(Filtered, BlurOnAReducedCopyMatchesTheWholeBlur) {
    constexpr uint32_t w = 1200, h = 800;
    Rgba edge{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 255)};
    for (uint32_t y = 0; y < h; ++y) {
        // The black area's edge slants from x = 600 in the top row to 799 in the bottom one, so
        // blurring along rows and along columns both affect it.
        for (uint32_t x = 0; x < w / 2 + y / 4; ++x) {
            uint8_t* p = &edge.pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = p[1] = p[2] = 0;
        }
    }
    const auto src = root_.path() / "edge.png";
    ASSERT_TRUE(base::write_file_atomic(src, *base::image::encode_png(edge)).ok());
    for (const float strength : {0.1f, 0.5f, 1.0f}) {
        SCOPED_TRACE(strength);
        Rgba whole = edge;
        // The reference has to use the same blur size as the filter: strength 0.1 gives 3.8, 0.5
        // gives 11 and 1 gives 20.
        base::image::blur_gaussian(whole, strength * 18.0 + 2.0);
        auto out =
            shell::wallpaper::filter_wallpaper_image(wall("blur", strength), src.string(), theme_);
        ASSERT_TRUE(out.ok()) << out.error();
        auto img = base::image::decode_file(*out);
        ASSERT_TRUE(img.ok());
        ASSERT_EQ(img->width, w);
        ASSERT_EQ(img->height, h);
        int worst = 0;
        double total = 0;
        for (size_t i = 0; i < img->pixels.size(); i += 4) {
            // The picture is grey, so red stands for all three channels.
            const int d = std::abs(int(img->pixels[i]) - int(whole.pixels[i]));
            worst = std::max(worst, d);
            total += d;
        }
        EXPECT_LE(worst, 12);
        EXPECT_LE(total / (static_cast<double>(w) * h), 1.5);
    }
}

// To fit 3840 x 2160, a 6000 x 4000 photo needs a factor of 0.64 by width and 0.54 by height; the
// smaller one keeps its shape and gives 3240 x 2160.
TEST_F(Filtered, BigPhotoIsReducedToTwiceTheScreen) {
    const std::string src = photo(6000, 4000, 10, 20, 30);
    auto out = shell::wallpaper::filter_wallpaper_image(wall("sepia", 0.6f), src, theme_);
    ASSERT_TRUE(out.ok()) << out.error();
    auto img = base::image::decode_file(*out);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img->width, 3240u);
    EXPECT_EQ(img->height, 2160u);
}
