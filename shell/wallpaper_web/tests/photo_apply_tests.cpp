/*
 * Runs the photo commands wb_apply, wb_save, wb_remove_favourite and the key commands through
 * call_from, against two local servers. A Card built by the fixture travels as JSON to the
 * command. What comes back is then compared with the servers' request logs, the files in the
 * wallpapers folder, the simulated desktop and the stored settings. The environment variables for
 * the service address and its CA file must be set before a command runs. The handlers write the
 * logs on server threads under one mutex, and the tests read them after the commands have
 * answered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/codec_bytes.h"
#include "base/image.h"
#include "base/tests/test_pki.h"
#include "shell/platform/platform.h"
#include "shell/services/protect.h"
#include "shell/settings/store.h"
#include "shell/services/protect.h"
#include "shell/wallpaper_web/photo_apply.h"
#include "shell/wallpaper_web/photo_search.h"
#include "tests/support/loopback.h"
#include "tests/support/shell_app.h"
#include "win/error.h"
#include "win/protect.h"
#include "win/wallpaper.h"

namespace fs = std::filesystem;
using namespace shell::wallpaper;
using base_test::TestPki;
using shell::settings::Card;
using shell::settings::Settings;
using test_support::Loopback;

namespace {

// Passed to ShellApp as a template argument. If the search owners fail to register, that error is
// returned and the apply owners aren't tried.
base::Status register_web_owners() {
    if (auto r = register_photo_search_owners(); !r)
        return r;
    return register_photo_apply_owners();
}

std::string photo_jpeg() {
    // 32 by 16 opaque pixels of one colour, the size that card() states as its resolution.
    base::image::Rgba img{32, 16, {}};
    for (int i = 0; i < 32 * 16; ++i)
        img.pixels.insert(img.pixels.end(), {0x17, 0x93, 0xd1, 255});
    return *base::image::encode_jpeg(img, 90);
}

// The photos on a plain loopback server; the keyed photo service, which takes the download
// notices, over https with the test's own authority.
struct PhotoApply : shell::app::testing::ShellApp<&register_web_owners> {
    // Must stay above api, whose initializer reads the server certificate and key from it. Members
    // are built in the order they are declared.
    TestPki pki;
    Loopback photos;
    Loopback api{std::make_unique<httplib::SSLServer>(pki.server, pki.server_key)};
    std::mutex m;
    std::vector<std::string> photo_hits, notices;

    void SetUp() override {
        ShellApp::SetUp();
        pki.write_ca(root.path() / "ca.pem");
        ::setenv("VYRE_CA_FILE", (root.path() / "ca.pem").c_str(), 1);
        api_url = "https://127.0.0.1:" + api.url().substr(api.url().rfind(':') + 1);
        ::setenv("VYRE_UNSPLASH_API_URL", api_url.c_str(), 1);
        photos->Get(R"(/p/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            // Logged before the 404 check, so a request for a missing photo counts as a hit too.
            photo_hits.push_back(req.matches[1]);
            if (req.matches[1] == "missing.jpg") {
                res.status = 404;
                return;
            }
            res.set_content(photo_jpeg(), "image/jpeg");
        });
        api->Get("/photos/u1/download",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     std::lock_guard lock(m);
                     // The header shows both that a notice came and which key it carried. Only the
                     // path of photo u1 is served.
                     notices.push_back(req.get_header_value("Authorization"));
                     res.set_content("{}", "application/json");
                 });
    }
    // Environment variables belong to the whole process and would otherwise reach the tests that
    // run after this one.
    void TearDown() override {
        ::unsetenv("VYRE_CA_FILE");
        ::unsetenv("VYRE_UNSPLASH_API_URL");
        ShellApp::TearDown();
    }

    // The photo's name on the server is separate from the id, so a test can join a bad id to a
    // photo that would download. An empty notice stands for a card without a download address.
    Card card(std::string source, std::string id, std::string photo, std::string notice = "") {
        Card c;
        c.id = std::move(id);
        c.source = std::move(source);
        c.thumb = "C:\\thumbs\\t.jpg";
        c.fullUrl = photos.url("/p/" + photo);
        c.pageUrl = "https://site.test/p";
        c.author = "Ann";
        c.authorUrl = "https://site.test/@ann";
        c.resolution = "32x16";
        c.downloadLocation = std::move(notice);
        return c;
    }
    std::string card_arg(const Card& c) {
        // The score and colours are fixed here and not taken from the card. The other values are
        // the card's own.
        base::Json j = {{"id", c.id},
                        {"source", c.source},
                        {"thumb", c.thumb},
                        {"fullUrl", c.fullUrl},
                        {"pageUrl", c.pageUrl},
                        {"author", c.author},
                        {"authorUrl", c.authorUrl},
                        {"resolution", c.resolution},
                        {"score", 0.5},
                        {"colors", base::Json::array()},
                        {"downloadLocation", c.downloadLocation}};
        return base::Json{{"card", j}}.dump();
    }
    // Stores the key in the form unprotect_api_key reads: protected with the shared entropy, then
    // Base64. The function returns void because ASSERT_TRUE needs that, and a failed assertion
    // ends only this helper, not the test that called it.
    void store_key(const std::string& key) {
        const std::string stored =
            base::base64_encode(*win::protect_data(key, shell::services::k_protection_entropy));
        ASSERT_TRUE(shell::settings::settings_store().update([&](Settings& s) {
            s.wallpaper.unsplashKeyProtected = stored;
            return true;
        }));
    }
    std::string api_url;
};

}  // namespace

TEST(PhotoExtension, ComesFromTheAddressTailOrDefaultsToJpg) {
    // The query is cut off before the extension is read, upper case becomes lower case, and an
    // ending outside the accepted ones, such as gif, gives jpg. The second address has no
    // extension in its path and gets the default.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://w.test/full/wallhaven-abc.png", "png"},
        {"https://img.test/photo-1?ixid=1&w=1920&q=85&fm=jpg&fit=max", "jpg"},
        {"https://w.test/a.JPG", "jpg"},
        {"https://w.test/a.jpeg?x=1", "jpeg"},
        {"https://w.test/a.webp", "webp"},
        {"https://w.test/a.gif", "jpg"},
        {"nodot", "jpg"},
    };
    for (const auto& [url, ext] : cases)
        EXPECT_EQ(photo_extension(url), ext) << url;
}

TEST_F(PhotoApply, NoticesGoOnlyToHttpsOnTheServiceHost) {
    const std::string host = api_url.substr(8);
    // The path is free, as /x shows, but scheme, host and port must match exactly. Comparing only
    // the start of the text would accept the address with .evil.test after the port. A user name
    // before the right host is refused as well.
    const std::pair<std::string, bool> cases[] = {
        {api_url + "/photos/u1/download?ixid=1", true},
        {"https://" + host + "/x", true},
        {"http://" + host + "/photos/u1/download", false},
        {"https://evil.test/photos/u1/download", false},
        {api_url + ".evil.test/x", false},
        {"https://user@" + host + "/x", false},
        {"", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(is_notice_address(url), ok) << url;
}

TEST_F(PhotoApply, ApplyingTwiceDownloadsOnceAndNotifiesEachTime) {
    store_key("the-key");
    const Card c = card("unsplash", "u1", "u1.jpg", api_url + "/photos/u1/download");
    for (int i = 0; i < 2; ++i) {
        // The first pass downloads and the second finds unsplash-u1.jpg already there, so the
        // server sees one photo request but two notices. The logs are read straight after the
        // loop, so a notice must have arrived by the time wb_apply answers.
        auto answer = call_from("settings", "wb_apply", card_arg(c));
        ASSERT_TRUE(answer.ok) << answer.body;
        auto body = base::Json::parse(answer.body);
        const fs::path expected = shell::platform::data_subdir("wallpapers") / "unsplash-u1.jpg";
        EXPECT_EQ(body["path"], expected.string());
        // regeneratePalette is not turned on in this test, so the answer has a null palette.
        EXPECT_TRUE(body["palette"].is_null());
    }
    EXPECT_EQ(photo_hits.size(), 1u);
    EXPECT_EQ(notices, (std::vector<std::string>{"Client-ID the-key", "Client-ID the-key"}));
    const fs::path expected = shell::platform::data_subdir("wallpapers") / "unsplash-u1.jpg";
    EXPECT_EQ(win::sim::desktop_wallpaper_record(), expected.string());
    const Settings s = shell::settings::load_settings();
    EXPECT_EQ(s.theme.wallpaper.kind, "image");
    EXPECT_EQ(s.theme.wallpaper.path, expected.string());
}

TEST_F(PhotoApply, CardsThatMustNotNotifySendNone) {
    // In turn: another source with an address on the service host, the right source with no
    // address, and the right source with an address on a foreign host. The photo must still be
    // applied each time.
    const Card cases[] = {
        card("wallhaven", "w1", "w1.png", api_url + "/photos/u1/download"),
        card("unsplash", "u2", "u2.jpg", ""),
        card("unsplash", "u3", "u3.jpg", "https://elsewhere.test/photos/u1/download"),
    };
    for (const Card& c : cases) {
        auto answer = call_from("settings", "wb_apply", card_arg(c));
        ASSERT_TRUE(answer.ok) << answer.body;
    }
    EXPECT_TRUE(notices.empty());
    // The ending comes from the address. The server sends JPEG bytes for w1.png, and the file is
    // still named png.
    EXPECT_TRUE(fs::exists(shell::platform::data_subdir("wallpapers") / "wallhaven-w1.png"));
    EXPECT_EQ(win::sim::desktop_wallpaper_record(),
              (shell::platform::data_subdir("wallpapers") / "unsplash-u3.jpg").string());
}

TEST_F(PhotoApply, RefusalsLeaveNoFileAndSetNothing) {
    struct Case {
        Card card;
        std::string error;
    };
    // The first two cards name a photo the server has, so only the check of id or source can stop
    // them. The third passes that check and fails at the download.
    const Case cases[] = {
        {card("wallhaven", "..\\x", "x.jpg"),
         "This photo can't be saved: its source or id isn't a plain file name."},
        {card("wall/haven", "x", "x.jpg"),
         "This photo can't be saved: its source or id isn't a plain file name."},
        {card("wallhaven", "gone", "missing.jpg"), "HTTP 404 Not Found"},
    };
    // A known wallpaper set beforehand makes an unwanted change visible.
    win::sim::set_desktop_wallpaper(std::nullopt, "C:\\before.jpg");
    for (const Case& c : cases) {
        auto answer = call_from("settings", "wb_apply", card_arg(c.card));
        ASSERT_FALSE(answer.ok);
        EXPECT_EQ(answer.body, c.error);
    }
    // Only the third card reached the server, so the name check comes before the download.
    EXPECT_EQ(photo_hits, (std::vector<std::string>{"missing.jpg"}));
    EXPECT_TRUE(fs::is_empty(shell::platform::data_subdir("wallpapers")));
    EXPECT_EQ(win::sim::desktop_wallpaper_record(), "C:\\before.jpg");
}

TEST_F(PhotoApply, AFailedSetKeepsThePhotoAndTheSettings) {
    // Both calls that can set the wallpaper have to fail for the command to fail. The answer
    // carries the second one's error: access denied is Win32 error 5, which as an HRESULT reads
    // 0x80070005.
    win::sim::fail_call("IDesktopWallpaper::SetWallpaper", static_cast<int64_t>(0x80004005u), 1);
    win::sim::fail_call("SystemParametersInfoW(SPI_SETDESKWALLPAPER)", win::k_error_access_denied,
                        1);
    auto answer = call_from("settings", "wb_apply", card_arg(card("wallhaven", "w1", "w1.jpg")));
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, "Access is denied. (0x80070005)");
    // The download is finished before the wallpaper is set, so the photo stays on disk, while the
    // settings are not changed.
    EXPECT_TRUE(fs::exists(shell::platform::data_subdir("wallpapers") / "wallhaven-w1.jpg"));
    EXPECT_EQ(shell::settings::load_settings().theme.wallpaper.kind, "none");
}

TEST_F(PhotoApply, ThePaletteComesOnlyWhenAsked) {
    ASSERT_TRUE(shell::settings::settings_store().update([](Settings& s) {
        s.wallpaper.regeneratePalette = true;
        return true;
    }));
    auto answer = call_from("settings", "wb_apply", card_arg(card("wallhaven", "w1", "w1.jpg")));
    ASSERT_TRUE(answer.ok) << answer.body;
    auto palette = base::Json::parse(answer.body)["palette"];
    ASSERT_TRUE(palette.is_object());
    EXPECT_FALSE(palette["clusters"].empty());
    EXPECT_TRUE(palette["suggested"]["accent"].is_string());
}

TEST_F(PhotoApply, SavingTwiceKeepsOneFavouriteAndRemovalWritesAnyway) {
    const Card c = card("wallhaven", "w1", "w1.jpg");
    std::string first, second;
    for (std::string* out : {&first, &second}) {
        auto answer = call_from("settings", "wb_save", card_arg(c));
        ASSERT_TRUE(answer.ok) << answer.body;
        *out = answer.body;
    }
    // The whole answers are compared as text, so the second save must give back the same favourite
    // in every field.
    EXPECT_EQ(first, second);
    auto fav = base::Json::parse(first);
    EXPECT_EQ(fav["id"], "wallhaven-w1");
    EXPECT_EQ(fav["thumb"], "C:\\thumbs\\t.jpg");
    // Looks at the raw text because id has to be written as the first key, which the parsed object
    // would not show.
    EXPECT_EQ(first.substr(0, 7), "{\"id\":\"");
    EXPECT_EQ(shell::settings::load_settings().wallpaper.favourites.size(), 1u);

    const auto before = fs::last_write_time(shell::settings::settings_path());
    // The file is dated back an hour, so a rewrite gives it a clearly later time even where file
    // times are coarse. Removing an unknown id must succeed, rewrite the file and keep the one
    // favourite.
    fs::last_write_time(shell::settings::settings_path(), before - std::chrono::hours(1));
    auto none = call_from("settings", "wb_remove_favourite", R"({"id":"wallhaven-other"})");
    ASSERT_TRUE(none.ok) << none.body;
    EXPECT_GT(fs::last_write_time(shell::settings::settings_path()),
              before - std::chrono::hours(1));
    EXPECT_EQ(base::Json::parse(none.body)["wallpaper"]["favourites"].size(), 1u);
    auto removed = call_from("settings", "wb_remove_favourite", R"({"id":"wallhaven-w1"})");
    ASSERT_TRUE(removed.ok) << removed.body;
    EXPECT_TRUE(base::Json::parse(removed.body)["wallpaper"]["favourites"].empty());
    // Removing a favourite takes it out of the settings only. The photo that wb_save downloaded
    // stays.
    EXPECT_TRUE(fs::exists(shell::platform::data_subdir("wallpapers") / "wallhaven-w1.jpg"));
}

TEST_F(PhotoApply, TheKeyIsStoredTrimmedAndProtected) {
    struct Case {
        std::string key;
        bool stored;
        std::string plain;
    };
    // The cases share one settings store and their order matters: the blank key in the second case
    // has to clear the abc stored by the first. Trimming covers the no-break space too.
    const Case cases[] = {
        {"  abc \u00a0", true, "abc"},
        {"   ", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        auto set = call_from("settings", "set_unsplash_key", base::Json{{"key", c.key}}.dump());
        ASSERT_TRUE(set.ok) << set.body;
        EXPECT_EQ(set.body, c.stored ? "true" : "false");
        EXPECT_EQ(call_from("settings", "has_unsplash_key").body, c.stored ? "true" : "false");
        const std::string stored = shell::settings::load_settings().wallpaper.unsplashKeyProtected;
        // An empty search text would be found at position 0 and fail the check, so the empty cases
        // look for a control character, which Base64 never contains. For abc this shows that the
        // key isn't stored as plain text.
        EXPECT_EQ(stored.find(c.plain.empty() ? "\x01" : c.plain), std::string::npos);
        EXPECT_EQ(*shell::services::unprotect_api_key(stored), c.plain);
    }
}
