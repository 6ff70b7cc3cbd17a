/*
 * Tests the drawing of mouse cursors from shape to file. A role's outline is sampled into red,
 * green, blue and alpha pixels in a chosen style, and those pictures are then packed into cursor
 * files of five sizes or into PNG previews. The tests follow the same path: single pixels and
 * distances are checked against fixed numbers, and the files and previews are then compared with
 * freshly rendered pictures. A change in the drawing therefore shows up in the pixel tests, while
 * the file tests fail only for packing, size or hot spot mistakes.
 */
#include <gtest/gtest.h>

#include "base/codec_bytes.h"
#include "base/image.h"
#include "shell/looks/cursors_raster.h"

namespace shell::looks {
namespace {

// Both colours have three different channel values, so red and blue swapped by mistake would
// change the pixels compared below.
constexpr Rgb8 k_tint{0x20, 0x80, 0xE0};
constexpr Rgb8 k_dark{0x10, 0x11, 0x18};

// The style name and the shadow are held twice, directly and inside the cursor settings, and both
// copies are filled alike. Names aren't checked, so a test can pass an unknown one to see the
// fallback.
CursorStyle style(std::string name, bool shadow = false, std::string shape = "sharp") {
    CursorStyle s;
    s.style = std::move(name);
    s.shadow = shadow;
    s.tint = k_tint;
    s.dark = k_dark;
    s.cursor.style = s.style;
    s.cursor.shape = std::move(shape);
    s.cursor.shadow = shadow;
    return s;
}

// The reference points into the table that cursor_roles gives for the shape, so that table has to
// outlive the call. An unknown name throws, which makes a misspelt role fail its test at once.
const CursorRole& role(std::string_view name, std::string_view shape = "sharp") {
    for (const auto& r : cursor_roles(shape)) {
        if (r.name == name) {
            return r;
        }
    }
    throw std::runtime_error("no role " + std::string(name));
}

// Channels are plain ints so that a failure prints them as numbers and not as characters.
struct Px {
    int r, g, b, a;
    bool operator==(const Px&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Px& p) {
    return o << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// Rows run from the top, with four bytes for each pixel. Column 5, row 12 at size 32 starts at
// byte (12 × 32 + 5) × 4 = 1556. The column comes before the row, and neither is checked against
// the size.
Px pixel(const std::vector<uint8_t>& img, int n, int c, int r) {
    const uint8_t* p = &img[(static_cast<size_t>(r) * n + c) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Low byte first. Each byte is made unsigned before it is widened: where char is signed, a value
// from 0x80 up would otherwise turn negative and spoil the upper bits.
uint32_t u16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t u32(const std::string& b, size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

TEST(CursorRoles, SeventeenRolesInTableOrderWithTheirHotSpots) {
    const char* names[] = {"Arrow",   "Help",    "AppStarting", "Wait",   "Crosshair", "IBeam",
                           "NWPen",   "No",      "SizeNS",      "SizeWE", "SizeNWSE",  "SizeNESW",
                           "SizeAll", "UpArrow", "Hand",        "Pin",    "Person"};
    // Hot spots are in units of the 32 by 32 design square, not in pixels; the file test below
    // shows them scaled to each size.
    const float hot[][2] = {{2, 2},   {2, 2},   {2, 2},   {16, 16}, {16, 16}, {16, 16},
                            {4, 28},  {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16},
                            {16, 16}, {16, 2},  {12, 3},  {2, 2},   {2, 2}};
    // The empty name is no known shape and stands for the fallback. Names, order and hot spots
    // have to be the same whatever the arrow looks like.
    for (std::string_view shape : {"sharp", "slim", "dart", "round", ""}) {
        auto roles = cursor_roles(shape);
        for (size_t i = 0; i < k_cursor_role_count; ++i) {
            EXPECT_EQ(roles[i].name, names[i]);
            EXPECT_EQ(roles[i].hot_x, hot[i][0]);
            EXPECT_EQ(roles[i].hot_y, hot[i][1]);
            const bool badge = roles[i].name == "Help" || roles[i].name == "AppStarting" ||
                               roles[i].name == "Pin" || roles[i].name == "Person";
            EXPECT_EQ(roles[i].overlay != nullptr, badge) << roles[i].name;
        }
    }
}

TEST(CursorRaster, PixelsOfEachRuleAndStyle) {
    const Px tint{k_tint.r, k_tint.g, k_tint.b, 255};
    // The cases at size 128 look at quarter units: column 9, row 48 starts at (2.25, 12) in the
    // design square and column 6 at (1.5, 12). That is fine enough to hit the edge band and the
    // rim separately, which a whole-unit pixel at size 32 would blend.
    struct Case {
        const char* what;
        CursorStyle st;
        const char* role;
        int n, c, r;
        Px want;
    };
    // Pixel (c, r) at size n covers the design square from (c, r) × 32/n.
    const Case cases[] = {
        {"nothing covers a corner", style("classic"), "Arrow", 32, 31, 0, {0, 0, 0, 0}},
        {"classic fill", style("classic"), "Arrow", 32, 5, 12, {k_dark.r, k_dark.g, k_dark.b, 255}},
        {"light fill", style("light"), "Arrow", 32, 5, 12, {0xF6, 0xF6, 0xFA, 255}},
        {"accent fill", style("accent"), "Arrow", 32, 5, 12, tint},
        {"contrast fill", style("contrast"), "Arrow", 32, 5, 12, {0, 0, 0, 255}},
        {"outline fill is see-through",
         style("outline"),
         "Arrow",
         32,
         5,
         12,
         {k_tint.r, k_tint.g, k_tint.b, 41}},
        {"the edge band inside the outline", style("classic"), "Arrow", 128, 9, 48, tint},
        // The mean of the samples' colours is single precision and truncated: 12 comes out 11.
        {"the dark rim outside it", style("classic"), "Arrow", 128, 6, 48, {11, 11, 16, 140}},
        {"the rim wins over the shadow",
         style("classic", true),
         "Arrow",
         128,
         6,
         48,
         {11, 11, 16, 140}},
        {"outline's lighter rim", style("outline"), "Arrow", 128, 6, 48, {12, 12, 16, 128}},
        {"no rim in accent", style("accent"), "Arrow", 128, 6, 48, {0, 0, 0, 0}},
        {"no rim in contrast", style("contrast"), "Arrow", 128, 6, 48, {0, 0, 0, 0}},
        {"shadow below the rim", style("classic", true), "UpArrow", 128, 64, 116, {0, 0, 0, 82}},
        {"no shadow when off", style("classic"), "UpArrow", 128, 64, 116, {0, 0, 0, 0}},
        {"the badge in the overlay colour", style("classic"), "Help", 32, 23, 22, tint},
        {"accent badges are white", style("accent"), "Help", 32, 23, 22, {0xF6, 0xF6, 0xFA, 255}},
        {"the badge's own dark outline", style("accent"), "Help", 128, 112, 92, {12, 12, 16, 255}},
        {"NWSE heads to the top-left", style("accent"), "SizeNWSE", 32, 8, 8, tint},
        {"and not the top-right", style("accent"), "SizeNWSE", 32, 23, 8, {0, 0, 0, 0}},
        {"NESW heads to the top-right", style("accent"), "SizeNESW", 32, 23, 8, tint},
        {"and not the top-left", style("accent"), "SizeNESW", 32, 8, 8, {0, 0, 0, 0}},
        {"Wait leaves its upper-right quarter open",
         style("accent"),
         "Wait",
         32,
         19,
         5,
         {0, 0, 0, 0}},
        {"Wait's ring elsewhere", style("accent"), "Wait", 32, 5, 15, tint},
    };
    for (const auto& c : cases) {
        auto img = render_cursor(role(c.role), c.n, c.st);
        // The size is checked first and fatally, because the pixel lookup reads without any bounds
        // check.
        ASSERT_EQ(img.size(), static_cast<size_t>(c.n * c.n * 4));
        EXPECT_EQ(pixel(img, c.n, c.c, c.r), c.want) << c.what;
    }
}

TEST(CursorRaster, NeonGlowsInTheTintAndFadesWithTheSquareOfTheDistance) {
    // Below the up arrow's stem (bottom edge y = 28): one pixel row at 128 pixels is 0.25 units.
    auto img = render_cursor(role("UpArrow"), 128, style("neon"));
    // Higher than any alpha, so the first row passes the comparison that follows.
    int last = 256;
    // Row 126 covers 31.5 to 31.75 and so straddles the end of the glow at 31.6. The loop stops
    // before it.
    for (int r = 112; r < 126; ++r) {  // rows from y = 28 to 31.5
        Px p = pixel(img, 128, 64, r);
        // The middle of the row in design units. Row 112 gives 28.125, so k is about 0.965 and the
        // expected alpha about 143; at row 125 less than 1 is left.
        const float y = (static_cast<float>(r) + 0.5f) * 0.25f;
        EXPECT_NEAR(p.r, k_tint.r, 1) << r;
        EXPECT_NEAR(p.g, k_tint.g, 1) << r;
        EXPECT_NEAR(p.b, k_tint.b, 1) << r;
        const float k = 1 - (y - 28) / 3.6f;
        EXPECT_NEAR(p.a, 0.6f * k * k * 255, 2.0) << r;
        EXPECT_LE(p.a, last);
        last = p.a;
    }
    // The last row lies wholly beyond 3.6 units.
    EXPECT_EQ(pixel(img, 128, 64, 127), (Px{0, 0, 0, 0}));
}

TEST(CursorRaster, UnknownStylesDrawClassicAndUnknownShapesTheSharpArrow) {
    const auto classic = render_cursor(role("Help"), 48, style("classic"));
    // Style names are matched by exact case: "LIGHT" draws classic and not light.
    for (const char* other : {"", "Classic", "LIGHT", "fancy"}) {
        EXPECT_EQ(render_cursor(role("Help"), 48, style(other)), classic) << other;
    }
    const auto sharp = render_cursor(role("Arrow", "sharp"), 32, style("classic"));
    for (const char* other : {"", "Round", "blob"}) {
        EXPECT_EQ(render_cursor(role("Arrow", other), 32, style("classic")), sharp) << other;
    }
    // The known shapes must differ from the sharp arrow, or the comparison above would hold even
    // if the shape were ignored.
    for (const char* shape : {"slim", "dart", "round"}) {
        EXPECT_NE(render_cursor(role("Arrow", shape), 32, style("classic")), sharp) << shape;
        // Only the arrow roles follow the shape.
        EXPECT_EQ(render_cursor(role("IBeam", shape), 32, style("classic")),
                  render_cursor(role("IBeam"), 32, style("classic")));
    }
}

TEST(CursorRaster, DistancesOfTheSharedShapes) {
    // Four corners as x, y pairs, without repeating the first one at the end.
    const float square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    struct Case {
        float x, y, want;
    };
    // Distances are negative inside and positive outside. (1, 5) lies 1 from the left edge, which
    // gives -1; (13, 14) is 3 and 4 beyond the corner at (10, 10), which gives 5.
    for (const Case c : {Case{5, 5, -5}, Case{1, 5, -1}, Case{12, 5, 2}, Case{13, 14, 5}}) {
        EXPECT_FLOAT_EQ(polygon_distance(square, c.x, c.y), c.want) << c.x << "," << c.y;
    }
    // The double arrow's head tips: (16, 3) upright, turned by the angle about the centre.
    EXPECT_NEAR(resize_arrow_distance(16, 3.5f, 0), -0.3f, 0.2f);
    // The upright arrow is narrow, so a point far to the left is outside it until the arrow is
    // turned by 90 degrees.
    EXPECT_GT(resize_arrow_distance(3.5f, 16, 0), 0);
    EXPECT_LT(resize_arrow_distance(3.5f, 16, 90), 0);
    // (7, 7) is about 12.7 from the centre, just short of the tip at 13. With y pointing down, -45
    // turns the upper head to the top-left and 45 to the top-right.
    EXPECT_LT(resize_arrow_distance(16 - 9, 16 - 9, -45), 0);
    EXPECT_LT(resize_arrow_distance(16 + 9, 16 - 9, 45), 0);
}

TEST(CursorFile, LayoutOfTheFiveSizes) {
    const auto st = style("classic", true);
    const std::string file = encode_cursor_file(role("Hand"), st);
    // 6 bytes of header, five directory entries of 16 bytes, and 136,520 bytes of pictures. Fatal,
    // since the reads below rely on this length.
    ASSERT_EQ(file.size(), 136'606u);
    EXPECT_EQ(u16(file, 0), 0u);
    EXPECT_EQ(u16(file, 2), 2u);
    EXPECT_EQ(u16(file, 4), 5u);
    struct Entry {
        int size;
        uint32_t hot_x, hot_y, bytes, offset;
    };
    // For size 32 a picture takes 40 bytes of header, 4096 of colour and 128 of mask, 4264 in all,
    // and the first starts at 86, right after the directory. The hot spot (12, 3) scales with the
    // size, and halves round up: at 48 the 4.5 becomes 5.
    const Entry entries[] = {{32, 12, 3, 4264, 86},
                             {48, 18, 5, 9640, 4350},
                             {64, 24, 6, 16936, 13990},
                             {96, 36, 9, 38056, 30926},
                             {128, 48, 12, 67624, 68982}};
    for (size_t i = 0; i < 5; ++i) {
        const Entry& e = entries[i];
        const size_t d = 6 + 16 * i;
        // 128 doesn't fit a signed char, so the byte is cast before it is compared.
        EXPECT_EQ(static_cast<uint8_t>(file[d]), e.size);
        EXPECT_EQ(static_cast<uint8_t>(file[d + 1]), e.size);
        EXPECT_EQ(file[d + 2], 0);
        EXPECT_EQ(file[d + 3], 0);
        EXPECT_EQ(u16(file, d + 4), e.hot_x) << e.size;
        EXPECT_EQ(u16(file, d + 6), e.hot_y) << e.size;
        EXPECT_EQ(u32(file, d + 8), e.bytes);
        EXPECT_EQ(u32(file, d + 12), e.offset);

        const size_t h = e.offset;
        const uint32_t n = static_cast<uint32_t>(e.size);
        EXPECT_EQ(u32(file, h), 40u);
        EXPECT_EQ(u32(file, h + 4), n);
        // The height field counts the colour rows and the mask rows together, so it is twice the
        // visible height.
        EXPECT_EQ(u32(file, h + 8), 2 * n);
        EXPECT_EQ(u16(file, h + 12), 1u);
        EXPECT_EQ(u16(file, h + 14), 32u);
        EXPECT_EQ(file.substr(h + 16, 24), std::string(24, '\0'));
        // Colour rows bottom-up, each pixel blue, green, red, alpha.
        const auto img = render_cursor(role("Hand"), e.size, st);
        for (uint32_t stored = 0; stored < n; ++stored) {
            // The first stored row is the bottom one, so for size 32 stored row 0 is picture row
            // 31.
            const uint32_t row = n - 1 - stored;
            for (uint32_t c = 0; c < n; ++c) {
                const size_t at = h + 40 + (stored * n + c) * 4;
                const uint8_t* px = &img[(row * n + c) * 4];
                ASSERT_EQ(static_cast<uint8_t>(file[at]), px[2]);
                ASSERT_EQ(static_cast<uint8_t>(file[at + 1]), px[1]);
                ASSERT_EQ(static_cast<uint8_t>(file[at + 2]), px[0]);
                ASSERT_EQ(static_cast<uint8_t>(file[at + 3]), px[3]);
            }
        }
        const size_t mask = h + 40 + n * n * 4;
        // Mask rows are padded to whole 32-bit words: 48 pixels need two words, or 8 bytes a row.
        // The mask is all zero, which leaves the transparency to the alpha channel.
        EXPECT_EQ(file.substr(mask, e.offset + e.bytes - mask),
                  std::string(n * ((n + 31) / 32) * 4, '\0'));
    }
}

TEST(CursorFile, SharedOutOverThePoolTheFilesAreTheSame) {
    const auto st = style("neon", true, "round");
    const auto roles = cursor_roles("round");
    // No helper at all, fewer helpers than roles, and more helpers than the seventeen roles. Each
    // file has to land at its own role's index however the work is split.
    for (unsigned helpers : {0u, 1u, 6u, 40u}) {
        const auto files = encode_cursor_files(roles, st, helpers);
        for (size_t i = 0; i < k_cursor_role_count; ++i) {
            ASSERT_EQ(files[i], encode_cursor_file(roles[i], st))
                << helpers << " " << roles[i].name;
        }
    }
}

TEST(CursorStyleFromSettings, TintAndDarkFallBackOnBadColours) {
    struct Case {
        std::string color, accent, background;
        Rgb8 tint, dark;
    };
    // An empty cursor colour takes the accent, and a short "#abc" doubles each digit. A colour
    // that is set but can't be read doesn't fall back to the accent: the third case has a usable
    // one and still gets the fixed blue. A bad or empty background gets its own fixed dark colour.
    const Case cases[] = {
        {"", "#102030", "#010203", {0x10, 0x20, 0x30}, {1, 2, 3}},
        {"#abc", "#102030", "#010203", {0xAA, 0xBB, 0xCC}, {1, 2, 3}},
        {"not a colour", "#102030", "nope", {0x17, 0x93, 0xD1}, {0x0F, 0x10, 0x14}},
        {"", "zzz", "", {0x17, 0x93, 0xD1}, {0x0F, 0x10, 0x14}},
    };
    for (const auto& c : cases) {
        settings::Settings s;
        s.cursor.color = c.color;
        s.cursor.style = "neon";
        s.cursor.shadow = true;
        s.theme.accent = c.accent;
        s.theme.background = c.background;
        const CursorStyle st = cursor_style_from(s);
        EXPECT_EQ(st.tint, c.tint) << c.color << " " << c.accent;
        EXPECT_EQ(st.dark, c.dark) << c.background;
        EXPECT_EQ(st.style, "neon");
        EXPECT_TRUE(st.shadow);
        EXPECT_EQ(st.cursor, s.cursor);
    }
}

TEST(CursorPreviews, SeventeenPngsOfTheFortyEightPixelPictures) {
    const auto st = style("outline", true, "dart");
    auto previews = cursor_preview_images(st);
    // Checked fatally before the result is dereferenced below.
    ASSERT_TRUE(previews.ok()) << previews.error();
    ASSERT_EQ(previews->size(), k_cursor_role_count);
    const std::string prefix = "data:image/png;base64,";
    for (size_t i = 0; i < k_cursor_role_count; ++i) {
        const auto& [name, text] = (*previews)[i];
        // Previews are matched to roles by index, so they have to come in table order, and each
        // carries its role's name.
        const CursorRole& r = cursor_roles("dart")[i];
        EXPECT_EQ(name, r.name);
        ASSERT_TRUE(text.starts_with(prefix));
        auto png = base::base64_decode(text.substr(prefix.size()));
        ASSERT_TRUE(png);
        auto img = base::image::decode(*png);
        ASSERT_TRUE(img.ok()) << img.error();
        EXPECT_EQ(img->width, 48u);
        EXPECT_EQ(img->height, 48u);
        // PNG loses nothing, so the decoded pixels have to match byte for byte, the see-through
        // ones of the outline style included.
        EXPECT_EQ(img->pixels, render_cursor(r, 48, st)) << name;
    }
}

}  // namespace
}  // namespace shell::looks
