/*
 * Runs the live video search against one local https server that plays both video services and
 * their picture host. The fixture points the environment at the server, the tests store keys and
 * choose the status and number of hits it answers with, and then search. The handlers record each
 * request, so a test can check the exact address sent as well as the merged list or error that
 * comes back. Other tests hand single hits to the two parsers, or check thumbnails, provider
 * addresses and key storage on their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/codec_bytes.h"
#include "base/image.h"
#include "localhost_pki.h"
#include "shell/services/protect.h"
#include "shell/settings/store.h"
#include "shell/services/protect.h"
#include "shell/wallpaper_web/live_search.h"
#include "tests/support/loopback.h"
#include "tests/support/shell_app.h"
#include "win/protect.h"

namespace fs = std::filesystem;
using namespace shell::wallpaper;
using shell::settings::Settings;
using test_support::Loopback;
using wallpaper_test::LocalhostPki;

namespace {

base::Status register_live_owners() {
    return register_live_search_owners();
}

// A picture in one colour, four bytes to a pixel. Only its size matters to the tests, so the loss
// in JPEG coding does no harm.
std::string picture_jpeg(uint32_t w, uint32_t h) {
    base::image::Rgba img{w, h, {}};
    for (uint32_t i = 0; i < w * h; ++i)
        img.pixels.insert(img.pixels.end(), {0x30, 0x60, 0x90, 255});
    return *base::image::encode_jpeg(img, 90);
}

// The hit has no title or tags of its own; both are read from the words in its page address. The
// picture address is empty, so a search over these hits fetches no thumbnails.
base::Json pexels_hit(int id) {
    return {{"id", id},
            {"url", "https://www.pexels.test/video/waves-on-the-shore-" + std::to_string(id) + "/"},
            {"image", ""},
            {"duration", 9},
            {"user", {{"name", "Ann"}, {"url", "https://www.pexels.test/@ann"}}},
            {"video_files",
             base::Json::array({{{"file_type", "video/mp4"},
                                 {"link", "https://v.test/" + std::to_string(id) + ".mp4"},
                                 {"width", 1920},
                                 {"height", 1080}}})}};
}
// The author's page is not in the hit but is put together from user and user_id. All hits share
// one video address, so a full page also shows that equal addresses are not merged.
base::Json pixabay_hit(int id) {
    return {{"id", id},
            {"tags", "sea, waves"},
            {"user", "bo"},
            {"user_id", 42},
            {"pageURL", "https://pixabay.test/videos/" + std::to_string(id)},
            {"videos",
             {{"large", {{"url", "https://v.test/p.mp4"}, {"width", 1280}, {"height", 720}}}}}};
}

// Both video services and their pictures on one https loopback server for the name localhost,
// which the test names as both services' domain.
struct LiveSearch : shell::app::testing::ShellApp<&register_live_owners> {
    // Declared before srv, whose constructor already needs the certificate and key.
    LocalhostPki pki;
    Loopback srv{std::make_unique<httplib::SSLServer>(pki.localhost, pki.server_key)};
    // Guards the recorded requests, which the handlers append to on the server's threads.
    std::mutex m;
    // The targets are kept as sent, path and query together and still encoded, so the tests can
    // compare the encoding itself.
    std::vector<std::string> pexels_targets, pixabay_targets, auth;
    // What the next search will meet. With the defaults both services answer successfully with
    // empty lists.
    int pexels_status = 200, pixabay_status = 200;
    int pexels_count = 0, pixabay_count = 0;
    std::string base;

    void SetUp() override {
        ShellApp::SetUp();
        pki.write_ca(root.path() / "ca.pem");
        // Only the port comes from the server's own address; the host has to be the name in the
        // certificate.
        base = "https://localhost:" + srv.url().substr(srv.url().rfind(':') + 1);
        ::setenv("VYRE_CA_FILE", (root.path() / "ca.pem").c_str(), 1);
        ::setenv("VYRE_PEXELS_API_URL", (base + "/pexels").c_str(), 1);
        ::setenv("VYRE_PIXABAY_URL", (base + "/pixabay").c_str(), 1);
        ::setenv("VYRE_PEXELS_DOMAIN_URL", "https://localhost", 1);
        ::setenv("VYRE_PIXABAY_DOMAIN_URL", "https://localhost", 1);
        auto pexels = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            pexels_targets.push_back(req.target);
            auth.push_back(req.get_header_value("Authorization"));
            // The body stays valid JSON under an error status too, so an error seen by a test
            // comes from the status and not from a failed parse.
            res.status = pexels_status;
            base::Json videos = base::Json::array();
            for (int i = 0; i < pexels_count; ++i)
                videos.push_back(pexels_hit(100 + i));
            res.set_content(base::Json{{"videos", videos}}.dump(), "application/json");
        };
        // Searching and browsing popular videos share one handler; the recorded target tells which
        // of the two was asked for.
        srv->Get("/pexels/videos/search", pexels);
        srv->Get("/pexels/videos/popular", pexels);
        srv->Get("/pixabay/api/videos/",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     std::lock_guard lock(m);
                     pixabay_targets.push_back(req.target);
                     res.status = pixabay_status;
                     base::Json hits = base::Json::array();
                     for (int i = 0; i < pixabay_count; ++i)
                         hits.push_back(pixabay_hit(200 + i));
                     res.set_content(base::Json{{"hits", hits}}.dump(), "application/json");
                 });
        // Any name below /img/ gives the same 960 by 540 picture. Only "upper" differs, with a
        // content type in mixed case.
        srv->Get(R"(/img/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(picture_jpeg(960, 540),
                            req.matches[1] == "upper" ? "Image/JPEG" : "image/jpeg");
        });
    }
    void TearDown() override {
        for (const char* v : {"VYRE_CA_FILE", "VYRE_PEXELS_API_URL", "VYRE_PIXABAY_URL",
                              "VYRE_PEXELS_DOMAIN_URL", "VYRE_PIXABAY_DOMAIN_URL"})
            ::unsetenv(v);
        ShellApp::TearDown();
    }
    // Writes the keys straight into the settings in the form the search reads: protected, then
    // base64, because the protected bytes are not text. An empty key is stored as empty text,
    // which stands for no key. A failed assertion in here ends only this helper, not the test that
    // called it.
    void keys(const std::string& pexels, const std::string& pixabay) {
        auto protect = [](const std::string& k) {
            return k.empty() ? std::string()
                             : base::base64_encode(
                                   *win::protect_data(k, shell::services::k_protection_entropy));
        };
        ASSERT_TRUE(shell::settings::settings_store().update([&](Settings& s) {
            s.liveBrowser.pexelsKeyProtected = protect(pexels);
            s.liveBrowser.pixabayKeyProtected = protect(pixabay);
            return true;
        }));
    }
    // Made when asked for. A client built as a member would come before SetUp has set the
    // environment.
    WebClient client() { return *live_http_client(); }
};

}  // namespace

// The ampersand in the second key shows that keys are encoded as well: sent raw, it would cut the
// key short and start a new parameter.
TEST_F(LiveSearch, QueriesAreEncodedAndPagedForBothServices) {
    keys("pk", "xk&1");
    struct Case {
        std::string q;
        uint32_t page;
        std::string pexels, pixabay;
    };
    // Page 0 is asked for as page 1. A space becomes a plus, each byte of a UTF-8 letter its own
    // escape, and - _ . ~ stay as they are. A blank query turns into the popular list at Pexels,
    // without an orientation, while Pixabay gets the two spaces as they came.
    const Case cases[] = {
        {"ocean waves", 0,
         "/pexels/videos/search?query=ocean+waves&per_page=15&page=1&orientation=landscape",
         "/pixabay/api/videos/?key=xk%261&q=ocean+waves&per_page=20&page=1&safesearch=true"},
        {"caf\xc3\xa9 a-b_c.d~e&f", 3,
         "/pexels/videos/"
         "search?query=caf%C3%A9+a-b_c.d~e%26f&per_page=15&page=3&orientation=landscape",
         "/pixabay/api/videos/"
         "?key=xk%261&q=caf%C3%A9+a-b_c.d~e%26f&per_page=20&page=3&safesearch=true"},
        {"  ", 2, "/pexels/videos/popular?per_page=15&page=2",
         "/pixabay/api/videos/?key=xk%261&q=++&per_page=20&page=2&safesearch=true"},
        {"", 1, "/pexels/videos/popular?per_page=15&page=1",
         "/pixabay/api/videos/?key=xk%261&q=&per_page=20&page=1&safesearch=true"},
    };
    for (const Case& c : cases) {
        // The lists grow with each request, so without clearing them the exact comparison below
        // would fail from the second case on.
        pexels_targets.clear();
        pixabay_targets.clear();
        auto videos = search_live_videos(c.q, c.page);
        ASSERT_TRUE(videos) << videos.error();
        EXPECT_EQ(pexels_targets, std::vector<std::string>{c.pexels});
        EXPECT_EQ(pixabay_targets, std::vector<std::string>{c.pixabay});
    }
    // Pexels gets its key unencoded in a header, whereas Pixabay gets it in the query.
    EXPECT_EQ(auth.front(), "pk");
}

// With 15 and 20 hits the first 30 places alternate, starting with Pexels, and the last five are
// what Pixabay has left.
TEST_F(LiveSearch, FullPagesAlternateThenEndWithTheRest) {
    keys("pk", "xk");
    pexels_count = 15;
    pixabay_count = 20;
    auto answer = call_from("settings", "live_search", R"({"q":"sea","page":1})");
    ASSERT_TRUE(answer.ok) << answer.body;
    auto list = base::Json::parse(answer.body);
    ASSERT_EQ(list.size(), 35u);
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(list[i]["source"], i % 2 ? "pixabay" : "pexels") << i;
    for (size_t i = 30; i < 35; ++i)
        EXPECT_EQ(list[i]["source"], "pixabay");
    // The last part of the page address is waves-on-the-shore-100: the number at its end is
    // dropped and the hyphens separate the words.
    EXPECT_EQ(list[0]["title"], "waves on the shore");
    EXPECT_EQ(list[0]["tags"], base::Json::array({"waves", "on", "the", "shore"}));
    // Built from the service's address that the test has set, followed by the user's name and
    // number.
    EXPECT_EQ(list[1]["authorUrl"], base + "/pixabay/users/bo-42/");
}

TEST_F(LiveSearch, ErrorsShowOnlyWhenNoVideoCame) {
    struct Case {
        std::string pexels_key, pixabay_key;
        int pexels_status, pixabay_status, pixabay_hits;
        std::string error;  // empty: success
        size_t found;
    };
    // Two failures are joined with Pexels first. One failure is dropped when the other service
    // brought videos, and two empty answers are a success with nothing found. A 401 from Pexels
    // and a 400 from Pixabay both mean a refused key; a 500 or 503 is reported by its number. With
    // no key at all, the three waiting hits are not even asked for.
    const Case cases[] = {
        {"pk", "xk", 401, 503, 0,
         "Pexels didn't accept the API key. Pixabay: HTTP 503 Service Unavailable", 0},
        {"pk", "xk", 403, 200, 2, "", 2},
        {"pk", "xk", 200, 200, 0, "", 0},
        {"pk", "", 500, 200, 0, "Pexels: HTTP 500 Internal Server Error", 0},
        {"", "xk", 200, 400, 0, "Pixabay didn't accept the API key.", 0},
        {"", "", 200, 200, 3, "Add a free Pexels or Pixabay API key to browse videos.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        keys(c.pexels_key, c.pixabay_key);
        pexels_status = c.pexels_status;
        pixabay_status = c.pixabay_status;
        pixabay_count = c.pixabay_hits;
        pexels_targets.clear();
        pixabay_targets.clear();
        auto videos = search_live_videos("sea", 1);
        if (c.error.empty()) {
            ASSERT_TRUE(videos) << videos.error();
            EXPECT_EQ(videos->size(), c.found);
        } else {
            ASSERT_FALSE(videos);
            EXPECT_EQ(videos.error(), c.error);
        }
        // One request for each service that has a key, also after an error status, so a failed
        // search is not repeated by itself.
        EXPECT_EQ(pexels_targets.size(), c.pexels_key.empty() ? 0u : 1u);
        EXPECT_EQ(pixabay_targets.size(), c.pixabay_key.empty() ? 0u : 1u);
    }
}

// The widest file of at most 1920 wins; if they are all wider, the narrowest is taken, so 3840 and
// 2560 give 2560. A file without a width loses to one of 640. The type must match exactly, which
// rules out "video/MP4" as well as WebM.
TEST_F(LiveSearch, PexelsTakesTheWidestFileUpTo1920) {
    struct Case {
        base::Json files;
        std::string chosen;  // "" when the hit is left out
    };
    // The width is passed as JSON so that null can mean a file with no width member.
    auto file = [](const char* type, const char* link, base::Json width) {
        base::Json f = {{"file_type", type}, {"link", link}, {"height", 720}};
        if (!width.is_null())
            f["width"] = width;
        return f;
    };
    const Case cases[] = {
        {{file("video/mp4", "a", 3840), file("video/mp4", "b", 1920), file("video/mp4", "c", 1280)},
         "b"},
        {{file("video/mp4", "a", 3840), file("video/mp4", "b", 2560)}, "b"},
        {{file("video/mp4", "a", 640), file("video/mp4", "b", nullptr)}, "a"},
        {{file("video/webm", "a", 1920), file("video/MP4", "b", 1920)}, ""},
        {base::Json::array(), ""},
    };
    for (const Case& c : cases) {
        base::Json hit = pexels_hit(1);
        hit["video_files"] = c.files;
        auto v = parse_pexels_video(client(), hit);
        EXPECT_EQ(v.has_value(), !c.chosen.empty()) << c.files.dump();
        if (v) {
            EXPECT_EQ(v->videoUrl, c.chosen);
        }
    }
    // The id has to be a number; the same digits as text make the hit unusable.
    base::Json no_id = pexels_hit(1);
    no_id["id"] = "1";
    EXPECT_FALSE(parse_pexels_video(client(), no_id));
    // An address whose last part is only a number has no words to offer. The video is kept, with
    // an empty title.
    base::Json digits = pexels_hit(1);
    digits["url"] = "https://www.pexels.test/video/1234567/";
    EXPECT_EQ(parse_pexels_video(client(), digits)->title, "");
}

// The large rendition is passed over because its address is empty, although it is the widest. The
// size reported must then be that of the medium one. Tags are split at commas and trimmed, and the
// blank one between two commas is dropped.
TEST_F(LiveSearch, PixabayTakesTheFirstRenditionWithAnAddressAndCleansItsTags) {
    base::Json hit = pixabay_hit(5);
    hit["videos"] = {
        {"large", {{"url", ""}, {"width", 3840}}},
        {"medium", {{"url", "https://v.test/m.mp4"}, {"width", 1920}, {"height", 1080}}}};
    hit["tags"] = " nature , , sea ";
    auto v = parse_pixabay_video(client(), hit);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->videoUrl, "https://v.test/m.mp4");
    EXPECT_EQ(v->width, 1920u);
    EXPECT_EQ(v->height, 1080u);
    EXPECT_EQ(v->tags, (std::vector<std::string>{"nature", "sea"}));
    EXPECT_EQ(v->title, "nature, sea");
    // The title is made from the first three tags at most.
    hit["tags"] = "a,b,c,d,e";
    EXPECT_EQ(parse_pixabay_video(client(), hit)->title, "a, b, c");
    // With no address in any rendition there is nothing to play, so the hit is left out.
    hit["videos"] = {{"small", {{"url", ""}}}};
    EXPECT_FALSE(parse_pixabay_video(client(), hit));
}

TEST_F(LiveSearch, ThumbnailsComeOnlyFromTheServiceAsPictures) {
    struct Case {
        std::string id, url;
        bool kept;
    };
    // Each case has its own id, as a picture cached for an earlier case would otherwise answer a
    // later one. The second has the right host but not https, and the fourth fails on its content
    // type alone, which is compared with case.
    const Case cases[] = {
        {"1", base + "/img/good", true},
        {"2", "http://localhost:1/img/good", false},
        {"3", "https://elsewhere.test/img/good", false},
        {"4", base + "/img/upper", false},
        {"5", "", false},
    };
    for (const Case& c : cases) {
        const std::string thumb = cache_live_thumb(client(), "pexels", c.id, c.url);
        EXPECT_EQ(!thumb.empty(), c.kept) << c.url;
        if (c.kept) {
            EXPECT_EQ(fs::path(thumb).filename(), "live-pexels-" + c.id + ".jpg");
            // The stored file is the 960 by 540 picture scaled down to half, not a copy of what
            // was sent.
            auto img = base::image::decode_file(thumb);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->width, 480u);
            EXPECT_EQ(img->height, 270u);
        }
    }
    // A cached thumbnail is used with no address at all.
    EXPECT_FALSE(cache_live_thumb(client(), "pexels", "1", "").empty());
}

// The host must be the domain itself or end in a dot and the domain, which is why notlocalhost
// fails and images.localhost passes. Letter case and port do not count, and what stands before an
// @ is not the host. An address with no scheme or with an empty host is refused.
TEST_F(LiveSearch, ProviderAddressesAreHttpsOnTheDomainOrBelow) {
    const std::pair<std::string, bool> cases[] = {
        {"https://localhost/x", true},
        {"https://images.localhost/x", true},
        {"https://LOCALHOST:8443/x", true},
        {"http://localhost/x", false},
        {"https://notlocalhost/x", false},
        {"https://localhost.evil.test/x", false},
        {"https://user@evil.test/x", false},
        {"localhost/x", false},
        {"https:///x", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(is_provider_url(url, "pexels"), ok) << url;
}

// Provider names are matched with their case, so "Pexels" is unknown. The live_keys answer lists
// Pexels first and Pixabay second, and says only whether a key is there.
TEST_F(LiveSearch, KeysAreStoredTrimmedAndReported) {
    EXPECT_EQ(call_from("settings", "live_set_key", R"({"provider":"Pexels","key":"k"})").body,
              "unknown provider");
    ASSERT_TRUE(call_from("settings", "live_set_key", R"({"provider":"pixabay","key":" xk "})").ok);
    EXPECT_EQ(call_from("settings", "live_keys").body, "[false,true]");
    // Reads the key back through the protection, and shows that the spaces around it were removed
    // before it was stored.
    EXPECT_EQ(*load_live_key("pixabay"), "xk");
    ASSERT_TRUE(call_from("settings", "live_set_key", R"({"provider":"pexels","key":"pk"})").ok);
    EXPECT_EQ(call_from("settings", "live_keys").body, "[true,true]");
    // A key of nothing but spaces is trimmed to nothing, and that removes the stored one. The
    // Pixabay key must stay untouched.
    ASSERT_TRUE(call_from("settings", "live_set_key", R"({"provider":"pexels","key":"   "})").ok);
    EXPECT_EQ(call_from("settings", "live_keys").body, "[false,true]");
    EXPECT_TRUE(shell::settings::load_settings().liveBrowser.pexelsKeyProtected.empty());
}
