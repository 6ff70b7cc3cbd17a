/*
 * Runs the live video library against a local https server that plays the video service, so
 * downloads, settings and files on disk are checked together. The fixture starts the server and
 * points the environment at it; a test then calls the download function directly or sends a shell
 * command such as live_save, and looks at the returned error, the stored settings and the live
 * folder. The server's request counter shows whether a refusal came before or after the network
 * was used. The last test needs no shell or server: it feeds theme colours and liked tags to the
 * recommendations and compares the search terms.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/file.h"
#include "localhost_pki.h"
#include "shell/app/app.h"
#include "shell/platform/platform.h"
#include "shell/settings/store.h"
#include "shell/wallpaper_web/live_library.h"
#include "tests/support/loopback.h"
#include "tests/support/shell_app.h"

namespace fs = std::filesystem;
using namespace shell::wallpaper;
using shell::settings::Settings;
using test_support::Loopback;
using wallpaper_test::LocalhostPki;

namespace {

// The fixture takes this function's address as a template argument, so the neighbours that
// registration needs are bound here instead of being passed in.
base::Status register_library_owners() {
    return register_live_library_owners(shell::app::settings_neighbours);
}

// The length 12 is given because the text starts with zero bytes, and without it the string would
// end up empty. The literal is split after \x18 because the f of ftyp is a hex digit and would be
// read as part of the escape. With the filler the body is 112 bytes.
const std::string k_mp4 = std::string(
                              "\0\0\0\x18"
                              "ftypmp42",
                              12) +
                          std::string(100, 'x');
// Starts with another signature than k_mp4. Downloads accept it too, yet the stored file still
// gets an .mp4 name.
const std::string k_webm = std::string("\x1a\x45\xdf\xa3", 4) + std::string(100, 'y');

// The video service's files on an https loopback server for localhost, its domain here.
struct LiveLibrary : shell::app::testing::ShellApp<&register_library_owners> {
    // Must stay above srv: members are built in the order they are declared, and the server's
    // constructor reads the certificate and key from here.
    LocalhostPki pki;
    Loopback srv{std::make_unique<httplib::SSLServer>(pki.localhost, pki.server_key)};
    // Guards hits, because the handlers run on the server's threads and not on the test's.
    std::mutex m;
    // Requests that reached one of the handlers. Tests compare it before and after a download to
    // tell a refusal made up front from one made after asking the server.
    int hits = 0;
    std::string base;

    void SetUp() override {
        ShellApp::SetUp();
        pki.write_ca(root.path() / "ca.pem");
        base = "https://localhost:" + srv.url().substr(srv.url().rfind(':') + 1);
        ::setenv("VYRE_CA_FILE", (root.path() / "ca.pem").c_str(), 1);
        ::setenv("VYRE_PEXELS_DOMAIN_URL", "https://localhost", 1);
        ::setenv("VYRE_PIXABAY_DOMAIN_URL", "https://localhost", 1);
        // Builds a handler that counts the request and then sends a fixed answer. The body and
        // type are captured by value because the handler lives on in the server after this call
        // has returned.
        auto serve = [this](std::string body, std::string type, int status = 200) {
            return [this, body, type, status](const httplib::Request&, httplib::Response& res) {
                {
                    std::lock_guard lock(m);
                    ++hits;
                }
                res.status = status;
                res.set_content(body, type);
            };
        };
        // The type carries a parameter, which must not stop it from being accepted as a video.
        srv->Get("/v/ok.mp4", serve(k_mp4, "video/mp4; codecs=avc1"));
        srv->Get("/v/ok.webm", serve(k_webm, "video/webm"));
        // A type that says nothing about video. The download is accepted all the same, as its
        // bytes carry the signature.
        srv->Get("/v/octet", serve(k_mp4, "application/octet-stream"));
        srv->Get("/v/page", serve("<html>", "text/html"));
        srv->Get("/v/gone", serve("", "text/plain", 404));
        // The reverse case: the type is right and only the content gives it away.
        srv->Get("/v/fake.mp4", serve("not a video at all", "video/mp4"));
        srv->Get("/v/huge", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(m);
                ++hits;
            }
            // One byte over the limit: 300 * 1024 * 1024 is 314572800. The body is handed out 12
            // bytes at a time, so sending it whole would take over 26 million calls; the announced
            // length lets the client refuse it early.
            res.set_header("Content-Length", "314572801");
            res.set_content_provider(314572801, "video/mp4",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         return sink.write(k_mp4.data(), 12);
                                     });
        });
        // A chunked answer announces no length, and this provider never says it is done, so the
        // client has to end the transfer. When it has gone, the write fails and the false returned
        // from here stops the server's side.
        srv->Get("/v/endless", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(m);
                ++hits;
            }
            res.set_chunked_content_provider("video/mp4", [](size_t, httplib::DataSink& sink) {
                // Static, so the block of just over one megabyte is built once and not again for
                // each chunk.
                static const std::string block = k_mp4 + std::string(1 << 20, 'z');
                return sink.write(block.data(), block.size());
            });
        });
    }
    // The environment belongs to the whole process, so variables left set would reach the tests
    // that run later.
    void TearDown() override {
        for (const char* v : {"VYRE_CA_FILE", "VYRE_PEXELS_DOMAIN_URL", "VYRE_PIXABAY_DOMAIN_URL"})
            ::unsetenv(v);
        ShellApp::TearDown();
    }
    // Sets only what the library tests look at; the other members keep the defaults of Video.
    Video video(std::string id, std::string url, std::string source = "pexels") {
        Video v;
        v.id = std::move(id);
        v.source = std::move(source);
        v.videoUrl = std::move(url);
        v.tags = {"Sea", "Waves"};
        return v;
    }
    // The argument text for live_save and live_apply. The tag has a capital so that a test can see
    // it arrive in the liked tags as "sea".
    std::string video_arg(const std::string& id, const std::string& url) {
        return base::Json{{"video",
                           {{"id", id},
                            {"source", "pexels"},
                            {"title", ""},
                            {"tags", {"Sea"}},
                            {"thumb", ""},
                            {"videoUrl", url},
                            {"width", 0},
                            {"height", 0},
                            {"duration", 0},
                            {"author", ""},
                            {"authorUrl", ""},
                            {"pageUrl", ""}}}}
            .dump();
    }
    // Lists every entry in the live folder, so a partial or temporary file left by a failed
    // download shows up as well. Sorted, because a directory is read in no set order.
    std::vector<std::string> folder_files() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(shell::platform::data_subdir("live")))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

// The first five cases must be turned down from the record alone: source, host, scheme or id. The
// other five need an answer from the server before they can be refused.
TEST_F(LiveLibrary, DownloadsAreRefusedForTheirHostIdTypeSizeAndSignature) {
    struct Case {
        Video v;
        std::string error;
        bool requested;
    };
    const Case cases[] = {
        {video("1", base + "/v/ok.mp4", "vimeo"), "unknown source", false},
        {video("1", "https://elsewhere.test/v/ok.mp4"),
         "That video isn't on the provider's own servers.", false},
        {video("1", "http://localhost/v/ok.mp4"), "That video isn't on the provider's own servers.",
         false},
        {video("12a", base + "/v/ok.mp4"), "bad id", false},
        {video("", base + "/v/ok.mp4"), "bad id", false},
        {video("2", base + "/v/page"), "not a video (text/html)", true},
        {video("3", base + "/v/gone"), "download failed: HTTP 404 Not Found", true},
        {video("4", base + "/v/huge"), "video is larger than 300 MB", true},
        {video("5", base + "/v/fake.mp4"), "the download isn't an MP4/WebM video", true},
        {video("6", base + "/v/endless"), "the download isn't an MP4/WebM video", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const int before = hits;
        auto path = download_live_video(c.v);
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error(), c.error);
        // Asks only whether the server was reached, not how many requests one download makes.
        EXPECT_EQ(hits > before, c.requested);
    }
    // Holds even for the answers that had begun to send a body: a refused download leaves nothing
    // behind.
    EXPECT_TRUE(folder_files().empty());
}

// The name is made of source and id, as in pixabay-11.mp4, with the same extension for both
// formats. Two services can therefore use the same id without sharing a file.
TEST_F(LiveLibrary, AVideoIsDownloadedOnceUnderItsOwnName) {
    const std::pair<Video, std::string> cases[] = {
        {video("10", base + "/v/ok.mp4"), "pexels-10.mp4"},
        {video("11", base + "/v/ok.webm", "pixabay"), "pixabay-11.mp4"},
        {video("12", base + "/v/octet"), "pexels-12.mp4"},
    };
    for (const auto& [v, name] : cases) {
        auto path = download_live_video(v);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(fs::path(*path).filename(), name);
    }
    // The second call for the same video succeeds with no new request, because pexels-10.mp4 is
    // already in the folder.
    const int before = hits;
    EXPECT_TRUE(download_live_video(cases[0].first));
    EXPECT_EQ(hits, before);
    EXPECT_EQ(folder_files(),
              (std::vector<std::string>{"pexels-10.mp4", "pexels-12.mp4", "pixabay-11.mp4"}));
}

// Tags are lower-cased and moved to the front one after another, and only the first six of a video
// count. From [waves, old], "Sea" gives [sea, waves, old], "WAVES" gives [waves, sea, old], and t3
// to t6 then go in front; t7 is left out.
TEST_F(LiveLibrary, SavingKeepsOneEntryAndMovesTheTagsForward) {
    Settings s;
    s.liveBrowser.likedTags = {"waves", "old"};
    Video v = video("1", "u");
    v.tags = {"Sea", "WAVES", "t3", "t4", "t5", "t6", "t7"};
    remember_live_video(s, v, "/p/1.mp4", true);
    // Saving again must change nothing: the six tags move forward in the same order and end up
    // where they were, and the entry is not doubled.
    remember_live_video(s, v, "/p/1.mp4", true);
    EXPECT_EQ(s.liveBrowser.likedTags,
              (std::vector<std::string>{"t6", "t5", "t4", "t3", "waves", "sea", "old"}));
    ASSERT_EQ(s.liveBrowser.saved.size(), 1u);
    // The limit of six is for the liked tags only; the saved entry keeps the full list.
    EXPECT_EQ(s.liveBrowser.saved[0].tags.size(), 7u);
    EXPECT_EQ(s.liveBrowser.saved[0].path, "/p/1.mp4");

    // Seventy new tags on top of the seven already there make 77, of which 60 remain with the
    // newest in front. The false means used but not saved, so the library still has its single
    // entry.
    for (int i = 0; i < 70; ++i) {
        Video t = video("2", "u");
        t.tags = {"tag" + std::to_string(i)};
        remember_live_video(s, t, "/p/2.mp4", false);
    }
    EXPECT_EQ(s.liveBrowser.likedTags.size(), 60u);
    EXPECT_EQ(s.liveBrowser.likedTags.front(), "tag69");
    EXPECT_EQ(s.liveBrowser.saved.size(), 1u);
}

TEST_F(LiveLibrary, RemovingTheCurrentVideoKeepsItsFile) {
    auto answer = call_from("settings", "live_save",
                            base::Json{{"video",
                                        {{"id", "10"},
                                         {"source", "pexels"},
                                         {"title", ""},
                                         {"tags", {"sea"}},
                                         {"thumb", ""},
                                         {"videoUrl", base + "/v/ok.mp4"},
                                         {"width", 0},
                                         {"height", 0},
                                         {"duration", 0},
                                         {"author", ""},
                                         {"authorUrl", ""},
                                         {"pageUrl", ""}}}}
                                .dump());
    ASSERT_TRUE(answer.ok) << answer.body;
    const std::string path = shell::settings::load_settings().liveBrowser.saved.at(0).path;
    // Makes the saved video the current wallpaper, which is what must protect its file in the
    // removal below.
    ASSERT_TRUE(shell::settings::settings_store().update([&](Settings& s) {
        s.wallpaper.livePath = path;
        return true;
    }));
    ASSERT_TRUE(call_from("settings", "live_remove", R"({"id":"10","source":"pexels"})").ok);
    EXPECT_TRUE(shell::settings::load_settings().liveBrowser.saved.empty());
    EXPECT_TRUE(fs::exists(path));

    // Sets up two removals: one file the library downloaded and one that merely stands in the
    // list, at a path a download would not have given it. Clearing livePath takes away the
    // protection of the first.
    ASSERT_TRUE(shell::settings::settings_store().update([&](Settings& s) {
        s.wallpaper.livePath.clear();
        s.liveBrowser.saved = {
            {"10", "pexels", path, "", "", "", "", {}},
            {"11", "pexels", (root.path() / "mine.mp4").string(), "", "", "", "", {}}};
        return true;
    }));
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the removal runs.
    std::ofstream(root.path() / "mine.mp4") << "x";
    ASSERT_TRUE(call_from("settings", "live_remove", R"({"id":"11","source":"pexels"})").ok);
    EXPECT_TRUE(fs::exists(root.path() / "mine.mp4"));
    // Now no setting names the downloaded file any more, so its entry and the file both go.
    ASSERT_TRUE(call_from("settings", "live_remove", R"({"id":"10","source":"pexels"})").ok);
    EXPECT_FALSE(fs::exists(path));
}

// The settings are written before the window is asked to play. That is why the path and the tags
// are stored although the call itself reports a failure.
TEST_F(LiveLibrary, ApplyingPlaysTheDownloadAndRemembersItsTags) {
    auto answer = call_from("settings", "live_apply", video_arg("12", base + "/v/ok.webm"));
    const fs::path file = shell::platform::data_subdir("live") / "pexels-12.mp4";
    const Settings s = shell::settings::load_settings();
    EXPECT_EQ(s.wallpaper.livePath, file.string());
    EXPECT_EQ(*base::read_file(file), k_webm);
    // Used, not saved: the tags count, the library stays as it was.
    EXPECT_EQ(s.liveBrowser.likedTags, (std::vector<std::string>{"sea"}));
    EXPECT_TRUE(s.liveBrowser.saved.empty());
    // This test's shell has no live-wallpaper window to play it in.
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, "The live wallpaper is not available yet.");

    // A download that is refused must leave the current wallpaper as it was, so livePath still
    // names the first file.
    auto refused = call_from("settings", "live_apply", video_arg("13", base + "/v/page"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(shell::settings::load_settings().wallpaper.livePath, file.string());
}

// Checks the order of a removal: the settings are written first and the file is deleted only once
// that has worked. The other way round, a failed write would leave an entry whose file is gone.
TEST_F(LiveLibrary, RemovingKeepsTheFileWhileTheSettingsStillNameIt) {
    ASSERT_TRUE(call_from("settings", "live_save", video_arg("10", base + "/v/ok.mp4")).ok);
    const std::string path = shell::settings::load_settings().liveBrowser.saved.at(0).path;
    // config.json can no longer be replaced: the removal is not written, so the file stays.
    const fs::path config = shell::settings::settings_store().path();
    fs::remove(config);
    // Puts a directory with something in it where config.json was, since a file cannot be renamed
    // over a directory.
    fs::create_directories(config / "blocker");
    auto answer = call_from("settings", "live_remove", R"({"id":"10","source":"pexels"})");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(shell::settings::load_settings().liveBrowser.saved.size(), 1u);
    EXPECT_TRUE(fs::exists(path));

    // With the way clear again the same call succeeds, so the failed attempt has left nothing that
    // blocks a retry.
    fs::remove_all(config);
    ASSERT_TRUE(call_from("settings", "live_remove", R"({"id":"10","source":"pexels"})").ok);
    EXPECT_TRUE(shell::settings::load_settings().liveBrowser.saved.empty());
    EXPECT_FALSE(fs::exists(path));
}

// A readable accent gives a colour word with "neon" on a dark background or "light" on a bright
// one, then the colour with "abstract", and "night city" if dark. Up to three liked tags follow,
// then general terms fill the list to seven.
TEST(LiveRecommend, FollowsTheThemeAndTheMostLikedTags) {
    struct Case {
        std::string accent, background;
        std::vector<std::string> liked;
        std::vector<std::string> terms;
    };
    // In the second case "a" was liked twice and leads, "b" and "c" follow, and "d" is over the
    // limit of three. In the last one the accent cannot be read, so the colour terms and "night
    // city" are missing, and "rain window", both liked and general, is listed once.
    const Case cases[] = {
        {"#1793d1",
         "#0f1014",
         {},
         {"blue neon", "blue abstract", "night city", "rain window", "space", "ocean waves",
          "particles loop"}},
        {"#1793d1",
         "#ffffff",
         {"b", "a", "a", "c", "d"},
         {"blue light", "blue abstract", "a", "b", "c", "rain window", "space"}},
        {"#808080",
         "#000000",
         {},
         {"monochrome neon", "monochrome abstract", "night city", "rain window", "space",
          "ocean waves", "particles loop"}},
        {"#ff0000",
         "#000000",
         {},
         {"red neon", "red abstract", "night city", "rain window", "space", "ocean waves",
          "particles loop"}},
        {"oops",
         "#000000",
         {"rain window"},
         {"rain window", "space", "ocean waves", "particles loop"}},
    };
    for (const Case& c : cases) {
        Settings s;
        s.theme.accent = c.accent;
        s.theme.background = c.background;
        s.liveBrowser.likedTags = c.liked;
        EXPECT_EQ(live_recommendations(s), c.terms) << c.accent << " " << c.background;
    }
}
