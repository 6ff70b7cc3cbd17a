/*
 * Checks how a backdrop is chosen from a theme, and how its photo is fetched, kept and reported
 * when the fetch fails. The choice is tested against the built-in tables, so most inputs come from
 * their rows and colours. The download runs against a local server whose status the test changes,
 * then against a dead address to show that a kept file needs no network.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "shell/looks/builtin.h"
#include "shell/settings/data_dir.h"
#include "shell/wallpaper_art/backdrops.h"
#include "tests/support/loopback.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using shell::settings::BackdropLook;

namespace {

// ADD_FAILURE marks the test failed but lets it run on, so an unknown id still needs a row to
// return; the first one stands in.
const shell::looks::LookBackdrop& row_of(std::string_view look) {
    for (const auto& r : shell::looks::look_backdrops()) {
        if (r.look_id == look) {
            return r;
        }
    }
    ADD_FAILURE() << "no row " << look;
    return shell::looks::look_backdrops().front();
}

const shell::looks::BuiltinLook& look_of(std::string_view id) {
    for (const auto& l : shell::looks::builtin_looks()) {
        if (l.id == id) {
            return l;
        }
    }
    ADD_FAILURE() << "no look " << id;
    return shell::looks::builtin_looks().front();
}

}  // namespace

// A photo named exactly wins over the colours: the first case pairs sakura's photo with black and
// white and still expects sakura. Without a match the accent and background decide, and unusable
// colours give ocean.
TEST(Backdrops, PickByChoiceThenByNearestColours) {
    const std::string sakura(row_of("sakura").photo);
    std::string upper = sakura;
    for (auto& ch : upper) {
        // toupper is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast.
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    const auto& forest = look_of("forest");
    const auto& ember = look_of("ember");
    struct Case {
        BackdropLook theme;
        std::string_view expected;
    };
    const Case cases[] = {
        {{sakura, "#000000", "#ffffff"}, "sakura"},
        {{"", std::string(forest.accent), std::string(forest.background)}, "forest"},
        {{"", std::string(ember.accent), std::string(ember.background)}, "ember"},
        // neither a look id nor another case names a photo: the colours decide
        {{"sakura", std::string(forest.accent), std::string(forest.background)}, "forest"},
        {{upper, std::string(forest.accent), std::string(forest.background)}, "forest"},
        {{"", "", ""}, "ocean"},
        {{"", "not a colour", "#zzz"}, "ocean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        EXPECT_EQ(shell::wallpaper::pick_backdrop(c.theme).look_id, c.expected);
    }
    EXPECT_EQ(shell::looks::look_backdrops().size(), 26u);
}

TEST(Backdrops, DownloadsOnceAndAnswersEachFailureInWords) {
    win::sim::TestRoot root;
    test_support::Loopback srv;
    std::atomic<int> status{200};
    std::atomic<int> hits{0};
    std::string query;
    srv->Get(R"(/(photo-[^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
        ++hits;
        query = req.get_param_value("w") + "," + req.get_param_value("q") + "," +
                req.get_param_value("fm") + "," + req.get_param_value("fit");
        res.status = status;
        res.set_content("jpeg bytes", "image/jpeg");
    });
    ::setenv("VYRE_PHOTO_HOST_URL", srv.url().c_str(), 1);
    ::setenv("VYRE_PHOTO_SITE_URL", "https://photos.example", 1);
    const auto& ocean = row_of("ocean");
    const auto& forest = look_of("forest");

    status = 404;
    // An empty look picks ocean, as the choice test shows, so this call and the next ask for the
    // same photo.
    auto refused = shell::wallpaper::settings_backdrop({});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The photo couldn't be downloaded (HTTP 404).");

    status = 200;
    auto got = shell::wallpaper::settings_backdrop({});
    ASSERT_TRUE(got.ok()) << got.error();
    const auto file =
        shell::settings::data_dir() / "backdrops" / (std::string(ocean.photo) + ".jpg");
    EXPECT_EQ(got->path, file.string());
    EXPECT_EQ(got->author, ocean.credit);
    EXPECT_EQ(got->page_url, "https://photos.example/photos/" + std::string(ocean.page_id));
    EXPECT_EQ(query, "1920,80,jpg,max");
    EXPECT_EQ(*base::read_file(file), "jpeg bytes");

    // offline: the kept file still answers, a photo not yet kept says so
    ::setenv("VYRE_PHOTO_HOST_URL", "http://127.0.0.1:9", 1);
    const int before = hits;
    // With the host now dead, success has to come from the file kept above.
    EXPECT_TRUE(shell::wallpaper::settings_backdrop({}).ok());
    EXPECT_EQ(hits, before);
    // Forest's colours pick a photo that has not been fetched, so this call has to reach the host.
    auto offline = shell::wallpaper::settings_backdrop(
        {"", std::string(forest.accent), std::string(forest.background)});
    ASSERT_FALSE(offline.ok());
    EXPECT_EQ(offline.error(), "Couldn't download the photo. Are you online?");
    ::unsetenv("VYRE_PHOTO_HOST_URL");
    ::unsetenv("VYRE_PHOTO_SITE_URL");
}
