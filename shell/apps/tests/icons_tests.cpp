/*
 * Tests icons answered as PNG data URLs and their cache on disk. The simulated Start menu knows
 * one item, orbit; a first call for a key draws the image and stores it, and later calls read the
 * file named after the hash of that key, which includes the size. item_images_made() counts the
 * draws, so an unchanged count shows that an answer came from the cache. Answers are decoded again
 * to compare their real width and height.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "base/siphash.h"
#include "shell/apps/icons.h"
#include "shell/apps/tests/apps_fixture.h"
#include "shell/platform/platform.h"
#include "win/links.h"
#include "win/shell.h"
#include "win/sim/apps.h"

namespace fs = std::filesystem;
using namespace shell::apps;

namespace {

struct Icons : shell::apps::testing::AppsApp {
    void SetUp() override {
        AppsApp::SetUp();
        win::sim::set_start_apps({{"Orbit", "orbit", "", "", ""}});
    }
    fs::path folder() const { return shell::platform::data_subdir("cache\\icons"); }
    size_t files() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder())) {
            ++n;
        }
        return n;
    }
    // The PNG behind an answer, and its size.
    static std::pair<int, int> png_size(const std::string& answer_body) {
        auto url = base::parse_json(answer_body)->get<std::string>();
        const std::string prefix = "data:image/png;base64,";
        EXPECT_TRUE(url.starts_with(prefix));
        auto bytes = base::base64_decode(url.substr(prefix.size()));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // Reads only the PNG header, which is enough for the size. Bytes that are no PNG give 0 by
        // 0, which matches no expected size.
        if (!bytes || !png_image_begin_read_from_memory(&image, bytes->data(), bytes->size())) {
            return {0, 0};
        }
        png_image_free(&image);
        return {static_cast<int>(image.width), static_cast<int>(image.height)};
    }
};

}  // namespace

TEST(IconCache, FileNamesHashTheKeyAndOneFfByte) {
    // Room for sixteen hex digits and the closing zero. The padding in the format keeps small
    // hashes at full width, so the name is 16 + 4 = 20 characters long.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(base::siphash13(std::string("orbit@48\xff"))));
    EXPECT_EQ(icon_cache_file_name("orbit@48"), std::string(hex) + ".png");
    EXPECT_EQ(icon_cache_file_name("orbit@48").size(), 20u);
    EXPECT_NE(icon_cache_file_name("orbit@48"), icon_cache_file_name("orbit@32"));
}

TEST(IconCache, PremultipliedColoursComeOutStraight) {
    // Input is blue, green, red, alpha with the colours already multiplied by alpha; output is
    // red, green, blue, alpha. The second pixel has alpha 128: green 64 becomes 64 * 255 / 128 =
    // 127.5, rounded to 128, and blue 128 becomes 255. In the last pixel, 200 * 255 / 100 = 510 is
    // held at 255.
    const std::vector<uint8_t> in = {
        0,   0,   0,   0,    // transparent
        128, 64,  0,   128,  // half-transparent
        10,  10,  10,  0,    // colour without alpha
        255, 255, 255, 255,  // opaque white
        200, 0,   0,   100,  // more colour than alpha allows: capped
    };
    const std::vector<uint8_t> out = {0, 0, 0,   0,   0,   128, 255, 128, 0,   0,
                                      0, 0, 255, 255, 255, 255, 0,   0,   255, 100};
    EXPECT_EQ(unpremultiply_bgra(in), out);
}

TEST_F(Icons, EachKeyIsExtractedOnceAndKeptOnDisk) {
    auto a48 = call("app_icon", R"({"appId":"orbit"})");
    ASSERT_TRUE(a48.ok);
    EXPECT_EQ(png_size(a48.body), std::make_pair(48, 48));
    EXPECT_EQ(call("app_icon", R"({"appId":"orbit","size":48})").body, a48.body);
    EXPECT_EQ(win::sim::item_images_made(), 1) << "no size is 48: one file";
    auto a32 = call("app_icon", R"({"appId":"orbit","size":32})");
    auto a64 = call("app_icon", R"({"appId":"orbit","size":64})");
    EXPECT_EQ(png_size(a32.body), std::make_pair(32, 32));
    EXPECT_EQ(files(), 3u);
    EXPECT_EQ(call("app_icon", R"({"appId":"orbit","size":32})").body, a32.body);
    // Three sizes, three draws: the second call for 32 was answered from disk.
    EXPECT_EQ(win::sim::item_images_made(), 3);
    EXPECT_TRUE(fs::exists(folder() / icon_cache_file_name("orbit@64")));

    // A file replaced by hand is answered as it stands.
    ASSERT_TRUE(
        base::write_file_atomic(folder() / icon_cache_file_name("orbit@64"), "not a png").ok());
    // The bytes of the file are encoded unchanged, neither checked as a PNG nor drawn again.
    EXPECT_EQ(call("app_icon", R"({"appId":"orbit","size":64})").body,
              "\"data:image/png;base64," + base::base64_encode("not a png") + "\"");
}

TEST_F(Icons, UnresolvableItemsAndEmptyBitmapsAnswerNullAndLeaveNoFile) {
    EXPECT_EQ(call("app_icon", R"({"appId":"nobody"})").body, "null");
    EXPECT_EQ(files(), 0u);
    // The id that failed above is now known. Had the failure been stored, the next call would
    // still answer null.
    win::sim::set_start_apps({{"Orbit", "orbit", "", "", ""}, {"Nobody", "nobody", "", "", ""}});
    EXPECT_NE(call("app_icon", R"({"appId":"nobody"})").body, "null") << "asked again";
    for (auto mode : {win::sim::ItemImages::empty, win::sim::ItemImages::failing}) {
        win::sim::set_item_images(mode);
        EXPECT_EQ(call("app_icon", R"({"appId":"orbit","size":20})").body, "null");
        EXPECT_FALSE(fs::exists(folder() / icon_cache_file_name("orbit@20")));
    }
    // Size 20 left no file in either failing mode, so this call draws again; a leftover file would
    // hide the 40 by 40 image.
    win::sim::set_item_images(win::sim::ItemImages::larger);
    EXPECT_EQ(png_size(call("app_icon", R"({"appId":"orbit","size":20})").body),
              std::make_pair(40, 40))
        << "stored at the size the shell gave";
    EXPECT_FALSE(call("app_icon", R"({"appId":"orbit","size":"20"})").ok);
}

// Sizes past what any page shows are not drawn at all: one of 4096 took seconds and megabytes,
// one of 30,000 more memory than there is.
TEST_F(Icons, SizesOutsideOneTo1024AnswerNullAndDrawNothing) {
    auto desktop = *win::known_folder(win::KnownFolder::desktop);
    fs::create_directories(desktop);
    const auto lnk = desktop / "Tool.lnk";
    ASSERT_EQ(win::save_shell_link(lnk, {"C:\\tool.exe", "", ""}), 0u);
    win::sim::set_item_image(lnk.string(), 1, 1, {128, 64, 0, 128});
    struct Case {
        int64_t size;
        bool drawn;
    } cases[] = {{0, false},         {-1, false},    {1025, false},
                 {4096, false},      {30000, false}, {INT32_MIN, false},
                 {INT32_MAX, false}, {1, true},      {1024, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const int made = win::sim::item_images_made();
        const auto size = std::to_string(c.size);
        const auto a = call("app_icon", R"({"appId":"orbit","size":)" + size + "}");
        const auto e =
            call("exe_icon", base::Json{{"path", lnk.string()}, {"size", c.size}}.dump());
        ASSERT_TRUE(a.ok && e.ok) << a.body << e.body;
        EXPECT_EQ(a.body == "null", !c.drawn) << a.body.substr(0, 40);
        EXPECT_EQ(e.body == "null", !c.drawn) << e.body.substr(0, 40);
        // One draw for app_icon and one for exe_icon, as their keys differ. Every size appears
        // once in the list, so no earlier file can stand in for a draw.
        EXPECT_EQ(win::sim::item_images_made(), made + (c.drawn ? 2 : 0));
        EXPECT_EQ(fs::exists(folder() / icon_cache_file_name("orbit@" + size)), c.drawn);
    }
    EXPECT_EQ(png_size(call("app_icon", R"({"appId":"orbit","size":1024})").body),
              std::make_pair(1024, 1024));
}

TEST_F(Icons, ShortcutIdsAndPathsNameTheirFile) {
    auto desktop = *win::known_folder(win::KnownFolder::desktop);
    fs::create_directories(desktop);
    const auto lnk = desktop / "Tool.lnk";
    ASSERT_EQ(win::save_shell_link(lnk, {"C:\\tool.exe", "", ""}), 0u);
    win::sim::set_item_image(lnk.string(), 1, 1, {128, 64, 0, 128});
    auto a = call("app_icon", base::Json{{"appId", "file:" + lnk.string()}}.dump());
    ASSERT_NE(a.body, "null");
    // The shortcut's own 1 by 1 image shows that the path after file: was used. Its cache file is
    // still named for 48, the default size, not for the size of the image.
    EXPECT_EQ(png_size(a.body), std::make_pair(1, 1));
    EXPECT_TRUE(fs::exists(folder() / icon_cache_file_name("file:" + lnk.string() + "@48")));
    EXPECT_EQ(call("app_icon", base::Json{{"appId", "FILE:" + lnk.string()}}.dump()).body, "null")
        << "goes to the Start menu's namespace, which does not know it";
    auto e = call("exe_icon", base::Json{{"path", lnk.string()}, {"size", 16}}.dump());
    EXPECT_NE(e.body, "null");
    // The key of exe_icon starts with path: where that of app_icon has file:, so the two commands
    // keep separate files for the same shortcut.
    EXPECT_TRUE(fs::exists(folder() / icon_cache_file_name("path:" + lnk.string() + "@16")));
    EXPECT_EQ(call("exe_icon", R"({"path":"C:\\gone.exe"})").body, "null");
}
