/*
 * Checks the assets built into the program, the default window icon and the permission tables. The
 * asset test compresses data with brotli, lays it out as table rows and reads it back through the
 * source made from them. The icon tests turn raw BGRA pixels and a mask into RGBA, then load the
 * program's icon through the simulated window system. The permission tests ask tables by command,
 * label and a final flag that must be true for a grant.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/embedded.h"
#include "win/sim/sim.h"

namespace {

// The size variable goes in as the buffer's capacity and comes out as the compressed length, which
// the string is then cut to.
std::string brotli(std::string_view in) {
    std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
    size_t n = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          in.size(), reinterpret_cast<const uint8_t*>(in.data()), &n,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    return out;
}

}  // namespace

TEST(EmbeddedAssets, EmbeddedAssetsDecompressExactlyAndRefuseBadRows) {
    std::string page = "<!doctype html><title>Vyreshell</title>";
    // A zero byte at the start and a pattern repeating every 251 bytes: the content must be
    // carried by length, not as a terminated string.
    std::string font(3000, '\0');
    for (size_t i = 0; i < font.size(); ++i)
        font[i] = static_cast<char>((i * 7919) % 251);
    std::string page_z = brotli(page), font_z = brotli(font), bad = "not brotli at all";
    // The rows are in ascending order of their paths; the middle one holds bytes that are no
    // brotli stream.
    static fw::AssetRow rows[3];
    rows[0] = {"/assets/font-x.woff2", font_z};
    rows[1] = {"/assets/junk.js", bad};
    rows[2] = {"/index.html", page_z};
    std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};
    std::string_view own[] = {"'sha256-own'"};
    fw::PageHashes pages[] = {{"/own.html", own, 1}};
    fw::AssetTable table{rows, 3, hashes, 2, pages, 1};
    auto src = fw::embedded_assets(table);
    EXPECT_EQ(src->get("/index.html"), page);
    EXPECT_EQ(src->get("/assets/font-x.woff2"), font);
    EXPECT_FALSE(src->get("/assets/junk.js").has_value());
    EXPECT_FALSE(src->get("/nope").has_value());
    // A page without an entry of its own gets the table's shared hashes, while "/own.html" below
    // ends with its own.
    EXPECT_EQ(src->script_hashes("/index.html"),
              (std::vector<std::string>{"'sha256-a'", "'sha256-b'"}));
    EXPECT_EQ(src->script_hashes("/own.html").back(), "'sha256-own'");
    int n = 0;
    src->iterate([&](std::string_view, std::string_view) { ++n; });
    // The row that cannot be decompressed is still counted by iterate, although get returns
    // nothing for it.
    EXPECT_EQ(n, 3);
}

// All colour alphas are 0, so the mask decides: mask 0 becomes alpha 255, mask 255 becomes 0. Blue
// and red swap places, {1,2,3} to {3,2,1}.
TEST(DefaultIcon, IconTakesAlphaFromTheMaskWhenTheColourHasNone) {
    fw::RawIcon raw;
    raw.width = 2;
    raw.height = 1;
    raw.colour_bgra = std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0};
    raw.mask_bgra = {0, 0, 0, 0, 255, 255, 255, 255};
    auto icon = fw::icon_from_raw(raw);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->rgba, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 0}));

    // One alpha that is not 0 is enough for the colour's own values to be kept, 9 and 0 here, and
    // the mask to be ignored.
    raw.colour_bgra = std::vector<uint8_t>{1, 2, 3, 9, 4, 5, 6, 0};
    EXPECT_EQ(fw::icon_from_raw(raw)->rgba, (std::vector<uint8_t>{3, 2, 1, 9, 6, 5, 4, 0}));

    raw.colour_bgra.reset();
    EXPECT_FALSE(fw::icon_from_raw(raw).has_value());
    EXPECT_EQ(fw::icon_metric_or_default(0), 32);
    EXPECT_EQ(fw::icon_metric_or_default(-4), 32);
    EXPECT_EQ(fw::icon_metric_or_default(48), 48);
}

TEST(DefaultIcon, TheProgramIconLoadsAtTheSystemSize) {
    win::sim::TestRoot root;
    auto icon = fw::load_default_window_icon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->rgba.size(), 32u * 32u * 4u);
    win::sim::fail_call("LoadImageW", 2);
    EXPECT_FALSE(fw::load_default_window_icon().has_value());
}

TEST(Permissions, TablesAreTheCoreDefaultSetAndTheirExtras) {
    EXPECT_EQ(fw::core_default_permissions().size(), 92u);
    auto t = fw::permission_table({"setup"}, {"window:close", "window:close", "dialog:open"});
    // 92 defaults and two different extras; the repeated "window:close" counts once.
    EXPECT_EQ(t.allowed.size(), 94u);
    EXPECT_TRUE(t.allows("dialog:open", "setup", true));
    EXPECT_FALSE(t.allows("window:set_size", "setup", true));
    EXPECT_FALSE(t.allows("window:close", "setup", false));
}

// Either label may match a pattern: "ui" by the view, "tab-1" through its window "main". The
// command must still be granted, and a false last argument refuses regardless of labels.
TEST(Permissions, APageViewsOwnLabelIsMatchedBeforeItsWindows) {
    auto t = fw::permission_table({"main"}, {"window:close"});
    t.view_patterns = {"ui"};
    EXPECT_TRUE(t.allows_view("window:close", "ui", "other", true));
    EXPECT_TRUE(t.allows_view("window:close", "tab-1", "main", true));
    EXPECT_FALSE(t.allows_view("window:close", "tab-1", "other", true));
    EXPECT_FALSE(t.allows_view("window:close", "ui", "main", false));
    EXPECT_FALSE(t.allows_view("window:minimize", "ui", "main", true));
    // A window whose view carries no label of its own is the same question as before.
    EXPECT_EQ(t.allows("window:close", "main", true),
              t.allows_view("window:close", "main", "main", true));
}
