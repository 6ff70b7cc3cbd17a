/*
 * Runs a look's wallpaper sources, its photo lookup and the store of found cards with no network
 * to reach. The fixture points the photo services at a dead port and fills the theme with marker
 * values, so a test can see which picture was set, or that a failure changed nothing. The source
 * cases compare the result, the theme's wallpaper fields and the simulated desktop's record. The
 * card tests check looks.json on disk, including what replaces unusable content.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file.h"
#include "shell/looks/look_state.h"
#include "shell/platform/platform.h"
#include "shell/wallpaper_art/look_wallpaper.h"
#include "win/sim/sim.h"
#include "win/wallpaper.h"

namespace fs = std::filesystem;
using shell::settings::Card;
using shell::settings::Look;

namespace {

// Every photo service points at a port nobody listens on: the machine is offline.
class LookWallpaper : public ::testing::Test {
  protected:
    void SetUp() override {
        win::sim::SimMonitor m;
        m.info = {"\\\\.\\DISPLAY1", {0, 0, 800, 600}, {0, 0, 800, 560}, true};
        win::sim::set_monitors({m});
        for (const char* v :
             {"VYRE_WALLHAVEN_API_URL", "VYRE_UNSPLASH_API_URL", "VYRE_PHOTO_HOST_URL"}) {
            ::setenv(v, "http://127.0.0.1:9", 1);
        }
        theme_.background = "#101820";
        theme_.accent = "#e0a040";
        theme_.wallpaper.color = "#336699";
        theme_.wallpaper.gradientFrom = "#000000";
        theme_.wallpaper.gradientTo = "#ffffff";
        theme_.wallpaper.gradientAngle = 90;
        // No source records "before" as its kind or path, so an untouched theme can be told from
        // one that was written to.
        theme_.wallpaper.kind = "before";
        theme_.wallpaper.path = "before";
    }
    // Environment variables belong to the whole process, so they are removed before other tests
    // run.
    void TearDown() override {
        for (const char* v :
             {"VYRE_WALLHAVEN_API_URL", "VYRE_UNSPLASH_API_URL", "VYRE_PHOTO_HOST_URL"}) {
            ::unsetenv(v);
        }
    }
    // With no filter set, the path of a look's own picture goes through unchanged, so one byte of
    // content is enough.
    std::string file(const std::string& name, const std::string& bytes = "x") {
        const auto p = root_.path() / name;
        std::ofstream(p) << bytes;
        return p.string();
    }
    Card card(const std::string& id, const std::string& thumb) {
        Card c;
        c.id = id;
        c.source = "wallhaven";
        c.thumb = thumb;
        // The full picture is on the dead port too, so its download fails and the look falls back
        // to the gradient.
        c.fullUrl = "http://127.0.0.1:9/full/" + id + ".jpg";
        return c;
    }
    win::sim::TestRoot root_;
    shell::settings::Theme theme_;
};

TEST_F(LookWallpaper, EachSourceOfflineSetsItsPictureOrFailsClearly) {
    const std::string own = file("own.jpg");
    const auto walls = shell::platform::data_subdir("wallpapers");
    const std::string solid = (walls / "generated-solid.png").string();
    // The "art" source, and a photo that falls back to it, write this same file but record the
    // kind "image", where the "gradient" source records "gradient".
    const std::string gradient = (walls / "generated-gradient.png").string();
    struct Case {
        std::string source;
        bool with_card;
        std::string path;  // the picture, or "" when it fails
        std::string kind;
        std::string error;
    };
    const Case cases[] = {
        {"solid", false, solid, "solid", ""},
        {"gradient", false, gradient, "gradient", ""},
        {"art", false, gradient, "image", ""},
        {"image", false, own, "image", ""},
        // the photo can't be downloaded, the search finds nothing: the theme's gradient
        {"photo", true, gradient, "image", ""},
        {"browser", false, gradient, "image", ""},
        {"photo", false, "", "", "this look has no photo"},
        {"slideshow", false, "", "", "unknown wallpaper source slideshow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Resets the desktop before a case, so a picture left by the one before cannot pass for
        // its result.
        win::sim::set_desktop_wallpaper(std::nullopt, "C:\\untouched.jpg");
        Look look;
        look.id = "ocean";
        look.builtin = true;
        look.theme = theme_;
        look.wallpaper.source = c.source;
        look.wallpaper.path = own;
        if (c.with_card) {
            look.wallpaper.card = card("abc", "");
        }
        // The call changes this copy, and theme_ stays as the reference for the failing cases.
        auto theme = theme_;
        auto r = shell::wallpaper::apply_look_wallpaper(look, look.wallpaper, theme);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(theme.wallpaper.kind, c.kind);
            EXPECT_EQ(theme.wallpaper.path, c.path);
            EXPECT_EQ(win::sim::desktop_wallpaper_record(), c.path);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
            EXPECT_EQ(theme.wallpaper, theme_.wallpaper);
            EXPECT_EQ(win::sim::desktop_wallpaper_record(), "C:\\untouched.jpg");
        }
    }
    // A missing own file keeps the theme as it was.
    Look look;
    look.wallpaper.source = "image";
    look.wallpaper.path = (root_.path() / "gone.jpg").string();
    auto theme = theme_;
    auto r = shell::wallpaper::apply_look_wallpaper(look, look.wallpaper, theme);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "file not found: " + look.wallpaper.path);
    EXPECT_EQ(theme.wallpaper, theme_.wallpaper);
}

TEST_F(LookWallpaper, KeptCardAnswersWithoutSearchingWhileItsThumbnailExists) {
    Look look;
    look.id = "sakura";
    look.builtin = true;
    look.theme = theme_;
    look.wallpaper.card = card("kept", file("thumb.jpg"));
    // Offline, an answer has to come from the kept card.
    auto found = shell::wallpaper::resolve_look_photo(look, false);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found->id, "kept");
    // A kept card is returned before the storing step, so no file appears.
    EXPECT_FALSE(fs::exists(shell::looks::look_cards_path()));

    // refresh, or a thumbnail gone, searches: offline that finds nothing
    for (bool refresh : {true, false}) {
        // The refresh pass comes first, while the thumbnail still exists, so its search is due to
        // refresh alone. The second pass removes the file and searches without refresh.
        if (!refresh) {
            fs::remove(look.wallpaper.card->thumb);
        }
        auto none = shell::wallpaper::resolve_look_photo(look, refresh);
        ASSERT_FALSE(none.ok());
        // The look has no keywords, so no second search follows, and the failed first one ends in
        // this message rather than in its own error.
        EXPECT_EQ(none.error(), "No matching wallpaper found right now.");
    }
}

TEST_F(LookWallpaper, CardStoreReplacesOneEntryAndStartsOverFromABadFile) {
    const auto path = shell::looks::look_cards_path();
    struct Case {
        const char* before;  // nullptr: no file
        size_t entries_after;
    };
    const Case cases[] = {
        {nullptr, 1},
        {"[1, 2]", 1},
        {"{} trailing", 1},
        {"{\"forest\": 7}", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "none");
        fs::remove(path);
        if (c.before) {
            ASSERT_TRUE(base::write_file_atomic(path, c.before).ok());
        }
        ASSERT_TRUE(shell::wallpaper::store_look_card("ocean", card("a", "t")).ok());
        // One entry means that the bad content was dropped whole; the 7 under "forest" is no card
        // and does not count.
        EXPECT_EQ(shell::looks::load_look_cards().size(), c.entries_after);
    }
    // The loop leaves ocean in the file, so forest is added, ocean is replaced, and two entries
    // remain.
    ASSERT_TRUE(shell::wallpaper::store_look_card("forest", card("b", "t")).ok());
    ASSERT_TRUE(shell::wallpaper::store_look_card("ocean", card("c", "t")).ok());
    const auto cards = shell::looks::load_look_cards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards.at("ocean").id, "c");
    EXPECT_EQ(cards.at("forest").id, "b");
    auto text = base::read_file(path);
    ASSERT_TRUE(text.ok());
    // The map sorts its keys, so forest comes first in the text although ocean was stored last.
    EXPECT_EQ(text->rfind("{\n  \"forest\": {", 0), 0u) << *text;
    EXPECT_EQ(shell::wallpaper::look_cards_json({}), "{}");
    // no temporary file is left beside it
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(path.parent_path())) {
        // Names that merely start with looks.json count as well, so a leftover such as
        // looks.json.tmp would raise the total to 2.
        files += e.path().filename().string().rfind("looks.json", 0) == 0;
    }
    EXPECT_EQ(files, 1u);
}

}  // namespace
