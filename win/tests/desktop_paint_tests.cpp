// The stand-in's desktop picture in each wallpaper position, a new machine's first desktop, the
// keys of a real keyboard as Windows names them, and the programs' icons from the icon theme.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "base/file.h"
#include "base/image.h"
#include "base/json.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/shell_items.h"
#include "win/sim/desktop_paint.h"
#include "win/sim/real_input.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace {

using base::image::Rgba;
using win::Rect;
namespace desktop = win::sim::desktop;
namespace fs = std::filesystem;

// Takes the colour as 0xRRGGBB and writes it in the byte order red, green, blue, alpha: 0x1020f0
// becomes 10, 20, f0 and the alpha. The size is widened to size_t before multiplying, so the
// product is not cut to 32 bits.
Rgba solid(uint32_t w, uint32_t h, uint32_t rgb, uint8_t alpha = 255) {
    Rgba img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = uint8_t(rgb >> 16);
        img.pixels[i + 1] = uint8_t(rgb >> 8);
        img.pixels[i + 2] = uint8_t(rgb);
        img.pixels[i + 3] = alpha;
    }
    return img;
}

// Gives the pixel as 0xRRGGBB without its alpha, so it compares directly with the colour passed to
// solid. The caller must keep x and y inside the picture, as nothing is checked here.
uint32_t at(const Rgba& img, uint32_t x, uint32_t y) {
    const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

}  // namespace

TEST(DesktopPicture, EachPositionPlacesThePicture) {
    const Rect monitor{0, 0, 1000, 500};
    const Rect right{1000, 0, 2000, 500};
    const Rect both{0, 0, 2000, 500};
    struct Case {
        const char* name;
        int32_t position;
        uint32_t w, h;
        Rect on;
        // Counted from the corner of the monitor drawn on, not from the desktop's. A negative
        // offset means that the picture starts outside the monitor and is cropped.
        desktop::Placement want;
    } cases[] = {
        {"centre, smaller", 0, 200, 100, monitor, {400, 200, 200, 100}},
        {"centre, larger: cropped", 0, 1200, 700, monitor, {-100, -100, 1200, 700}},
        {"tile: from the corner", 1, 300, 200, monitor, {0, 0, 300, 200}},
        {"stretch", 2, 300, 300, monitor, {0, 0, 1000, 500}},
        {"fit, tall: bars at the sides", 3, 100, 100, monitor, {250, 0, 500, 500}},
        {"fit, wide: bars above and below", 3, 400, 100, monitor, {0, 125, 1000, 250}},
        {"fill, tall: cropped above and below", 4, 100, 100, monitor, {0, -250, 1000, 1000}},
        {"fill, wide: cropped at the sides", 4, 400, 100, monitor, {-500, 0, 2000, 500}},
        {"unknown position fills", 9, 100, 100, monitor, {0, -250, 1000, 1000}},
        {"span, left monitor", 5, 400, 100, monitor, {0, 0, 2000, 500}},
        {"span, right monitor: its half", 5, 400, 100, right, {-1000, 0, 2000, 500}},
        {"no picture", 4, 0, 0, monitor, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fit takes the smaller of the two scales and fill the larger. A 100 by 100 picture on
        // 1000 by 500 has scales 10 and 5: fit gives 500 by 500 with (1000 - 500) / 2 = 250 at the
        // left, fill gives 1000 by 1000 with (500 - 1000) / 2 = -250 at the top. Span places it
        // over both monitors, so the right one, which starts at 1000, sees it at -1000.
        const auto p = desktop::place_picture(c.position, c.w, c.h, c.on, both);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        EXPECT_EQ(p.width, c.want.width);
        EXPECT_EQ(p.height, c.want.height);
    }
}

TEST(DesktopPicture, TheBackgroundShowsWhereThePictureLeavesRoom) {
    const Rect monitor{0, 0, 40, 20};
    const uint32_t blue = 0x1020f0;
    // Fit letterboxes a square picture: background at the sides, picture in the middle.
    auto fit = desktop::compose(solid(10, 10, 0xff0000), 3, monitor, monitor, blue);
    ASSERT_EQ(fit.width, 40u);
    ASSERT_EQ(fit.height, 20u);
    // The 10 by 10 picture is scaled to 20 by 20 and starts at x = 10, so x = 2 lies in the left
    // bar and x = 20 in the picture.
    EXPECT_EQ(at(fit, 2, 10), blue);
    EXPECT_EQ(at(fit, 20, 10), 0xff0000u);
    // Byte 3 is the alpha of the top left pixel, which is background here, so the bars must be
    // opaque too.
    EXPECT_EQ(fit.pixels[3], 255) << "the desktop is opaque";
    // Tiles repeat across the monitor.
    auto tiled = desktop::compose(solid(8, 8, 0x00ff00), 1, monitor, monitor, blue);
    // The last pixel lies in a tile that the lower edge cuts: 20 rows hold two full tiles of 8 and
    // half of a third.
    EXPECT_EQ(at(tiled, 39, 19), 0x00ff00u);
    // A half-transparent picture lies over the background.
    auto blended = desktop::compose(solid(40, 20, 0xffffff, 128), 2, monitor, monitor, 0);
    // White with alpha 128 over black gives 255 * 128 / 255 = 128 in each channel, which is 0x80.
    EXPECT_EQ(at(blended, 5, 5), 0x808080u);
    // No picture: the background alone.
    auto none = desktop::compose({}, 4, monitor, monitor, blue);
    EXPECT_EQ(at(none, 0, 0), blue);
    EXPECT_EQ(at(none, 39, 19), blue);
}

TEST(DesktopPicture, SpanShowsEachMonitorItsPartOfOnePicture) {
    Rgba halves = solid(20, 10, 0xff0000);
    for (uint32_t y = 0; y < 10; ++y) {
        for (uint32_t x = 10; x < 20; ++x) {
            // The right half turns from red to blue by clearing the red byte and filling the blue
            // one; the alpha stays at 255.
            halves.pixels[(y * 20 + x) * 4] = 0;
            halves.pixels[(y * 20 + x) * 4 + 2] = 0xff;
        }
    }
    const Rect left{0, 0, 100, 100};
    const Rect right{100, 0, 200, 100};
    const Rect both{0, 0, 200, 100};
    // The 20 by 10 picture is scaled by 10 over both monitors. Pixel 50 of the left one comes from
    // column 5, which is red; pixel 50 of the right one is desktop pixel 150, from column 15,
    // which is blue. Both are far from the seam, where scaling may mix the colours.
    EXPECT_EQ(at(desktop::compose(halves, 5, left, both, 0), 50, 50), 0xff0000u);
    EXPECT_EQ(at(desktop::compose(halves, 5, right, both, 0), 50, 50), 0x0000ffu);
}

TEST(DesktopPicture, BackgroundColourTexts) {
    struct Case {
        const char* text;
        // Empty when the text is refused. Black is the valid value 0, so a failure cannot be told
        // by a zero. Accepted are exactly three numbers from 0 to 255, with extra spaces allowed
        // around them.
        std::optional<uint32_t> want;
    } cases[] = {{"0 0 0", 0u},
                 {"255 128 1", 0xff8001u},
                 {" 10  20 30 ", 0x0a141eu},
                 {"256 0 0", std::nullopt},
                 {"-1 0 0", std::nullopt},
                 {"1 2", std::nullopt},
                 {"1 2 3 4", std::nullopt},
                 {"a b c", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::parse_background(c.text), c.want) << c.text;
    }
}

TEST(RealKeys, KeySymbolsBecomeWindowsKeys) {
    struct Case {
        uint32_t keysym;
        std::optional<uint32_t> vk;
        // Compared only when a key comes back, so its value in the rows without a key means
        // nothing.
        bool extended;
    } cases[] = {
        {'a', 'A', false},
        {'Z', 'Z', false},
        {'7', '7', false},
        {0x20, 0x20, false},
        {0xffe9, 0xA4, false},  // left Alt, as the keyboard hook sees it
        {0xffea, 0xA5, true},
        {0xffeb, 0x5B, true},
        {0xffe1, 0xA0, false},
        {0xffbe, 0x70, false},  // F1
        {0xffc9, 0x7B, false},  // F12
        {0xff51, 0x25, true},
        {0xffff, 0x2E, true},
        {0xff0d, 0x0D, false},
        {0xffb5, 0x65, false},  // keypad 5
        {0xff1b, 0x1B, false},
        {0x1008ff13, std::nullopt, false},  // a media key
        {0x00e9, std::nullopt, false},      // é
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keysym);
        auto key = win::sim::detail::virtual_key_of(c.keysym);
        // Both must have a value or both must lack one. This has to be an ASSERT, since the lines
        // below read c.vk on the strength of key alone.
        ASSERT_EQ(key.has_value(), c.vk.has_value());
        if (key) {
            EXPECT_EQ(key->vk, *c.vk);
            EXPECT_EQ(key->extended, c.extended);
        }
    }
}

TEST(ProgramIcons, ItemsWithAThemeIconShowItsPictureAtTheAskedSize) {
    win::sim::TestRoot root(base::parse_json(R"({
      "start_apps": [
        {"name": "Orbit", "app_id": "Orbit.Music", "exe": "C:\\Program Files\\Orbit\\orbit.exe"},
        {"name": "Editor", "app_id": "Editor.App", "exe": "C:\\Editor\\EDIT.EXE"},
        {"name": "Plain", "app_id": "Plain.App"},
        {"name": "Lost", "app_id": "Lost.App"}
      ],
      "icons": {"Orbit.Music": "orbit-player", "edit.exe": "text-editor", "Lost.App": "no-such-icon"}
    })")
                                .value());
    const fs::path theme = root.path() / "theme";
    // Each size has its own colour, so the colour of the result tells which file it was made from:
    // green for 16, red for 48.
    for (auto [size, rgb] : {std::pair{16u, 0x00ff00u}, std::pair{48u, 0xff0000u}}) {
        const auto dir = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        fs::create_directories(dir);
        ASSERT_TRUE(base::write_file_atomic(dir / "orbit-player.png",
                                            *base::image::encode_png(solid(size, size, rgb)))
                        .ok());
    }
    // The editor's icon lies in another folder than "apps" and in a size of its own, so it is
    // found only if the search covers the theme's other folders as well.
    const auto legacy = theme / "24x24" / "legacy";
    fs::create_directories(legacy);
    ASSERT_TRUE(base::write_file_atomic(legacy / "text-editor.png",
                                        *base::image::encode_png(solid(24, 24, 0x0000ff)))
                    .ok());
    // Set once the files are in place and before the first icon is asked for. The variable holds
    // for the whole process, so it is removed at the end to keep it from later tests.
    setenv("VYRE_ICON_THEME", theme.c_str(), 1);
    struct Case {
        const char* item;
        int size;
        std::optional<uint32_t> colour;  // none: the stand-in's own drawn badge
    } cases[] = {
        {"Orbit.Music", 32, 0xff0000u},  // the next larger size, scaled down
        {"Orbit.Music", 16, 0x00ff00u},  // the size itself
        {"Orbit.Music", 96, 0xff0000u},  // the largest there is, scaled up
        {"Editor.App", 32, 0x0000ffu},   // by its program's file name, in any case
        {"Plain.App", 32, std::nullopt},
        {"Lost.App", 32, std::nullopt},  // named, but not in the theme
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + "@" + std::to_string(c.size));
        auto bmp = win::shell_item_image(std::string("shell:AppsFolder\\") + c.item, c.size, 0);
        ASSERT_TRUE(bmp);
        ASSERT_EQ(bmp->width, c.size);
        ASSERT_EQ(bmp->height, c.size);
        // Byte offset of the middle pixel: for size 32 it is (16 * 32 + 16) * 4 = 2112. The middle
        // keeps clear of the edges, where scaling could change the colour.
        const size_t mid = (size_t(c.size / 2) * c.size + c.size / 2) * 4;
        // The bitmap stores blue first, so red is read from the third byte to build 0xRRGGBB.
        const uint32_t got = (uint32_t(bmp->bgra[mid + 2]) << 16) |
                             (uint32_t(bmp->bgra[mid + 1]) << 8) | bmp->bgra[mid];
        if (c.colour) {
            EXPECT_EQ(got, *c.colour);
        } else {
            // The badge's own colour is not fixed here; the check is only that neither of the
            // theme's larger pictures was used for an item that has none.
            EXPECT_NE(got, 0xff0000u);
            EXPECT_NE(got, 0x0000ffu);
        }
    }
    unsetenv("VYRE_ICON_THEME");
}

TEST(FirstDesktop, ANewMachineShowsAPictureOfItsOwnAndItsProgramsHaveFrames) {
    win::sim::TestRoot root;
    const auto wallpaper = win::reg_get_value(win::RegRoot::current_user, "Control Panel\\Desktop",
                                              "Wallpaper", win::k_rrf_rt_reg_sz);
    ASSERT_TRUE(wallpaper);
    const auto file = win::sim::native_path(wallpaper->text);
    ASSERT_TRUE(file);
    auto picture = base::image::decode_file(*file);
    ASSERT_TRUE(picture) << picture.error();
    // A picture: light bands across a darker sweep, not one colour.
    std::set<uint32_t> colours;
    // Samples the picture in steps of an eighth of each side, about 64 points. It needs at least 8
    // pixels each way, or the step would be 0.
    for (uint32_t y = 0; y < picture->height; y += picture->height / 8) {
        for (uint32_t x = 0; x < picture->width; x += picture->width / 8) {
            colours.insert(at(*picture, x, y));
        }
    }
    EXPECT_GT(colours.size(), 20u);
    // A root seeded again keeps a picture someone put there.
    ASSERT_TRUE(base::write_file_atomic(*file, "mine"));
    // Seeds the same root a second time. The file now holds plain text and no picture, and must be
    // kept all the same.
    ASSERT_TRUE(win::sim::init_at(root.path()));
    auto kept = base::read_file(*file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "mine");

    // The seeded programs' main windows and one the shell starts carry a caption and a frame.
    const auto notepad = win::find_window("Notepad");
    ASSERT_TRUE(notepad);
    // The style constant is several bits together. Comparing the masked value with the whole
    // constant demands all of them, where a test for non-zero would pass with just one.
    EXPECT_EQ(win::get_window_long_ptr(*notepad, win::k_gwl_style) & win::k_ws_overlappedwindow,
              win::k_ws_overlappedwindow);
    ASSERT_GT(win::shell_execute("open", "shell:AppsFolder\\Kestrel.KestrelCode", std::nullopt,
                                 std::nullopt, 1),
              32);
    // The window is looked up without waiting, so it has to exist by the time shell_execute
    // returns; a result above 32 is that call's sign of success.
    const auto started = win::find_window("KestrelWindow");
    ASSERT_TRUE(started);
    EXPECT_EQ(win::get_window_long_ptr(*started, win::k_gwl_style) & win::k_ws_overlappedwindow,
              win::k_ws_overlappedwindow);
}
