/*
 * Runs wallbrowser_search against one local server that plays both photo services, then tests the
 * helpers for names, cards, seeds and cache pruning directly. A test fills pages and the status
 * codes, then searches. The search asks for a page of results, judges each new photo by its
 * thumbnail's colour and asks for the uploader of those it accepts. A search series lives on
 * between calls until one passes true as the last argument, so the order of calls within a test
 * matters. Thumbnails on disk and the stored key also carry over within a test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "base/codec_bytes.h"
#include "base/image.h"
#include "shell/platform/platform.h"
#include "shell/services/protect.h"
#include "shell/settings/store.h"
#include "shell/services/protect.h"
#include "shell/wallpaper_web/photo_search.h"
#include "tests/support/loopback.h"
#include "win/protect.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::wallpaper;
using shell::settings::Card;
using test_support::Loopback;

namespace {

// One flat colour keeps the outcome of the colour match predictable, apart from the small loss of
// JPEG.
std::string solid_jpeg(uint8_t r, uint8_t g, uint8_t b) {
    base::image::Rgba img{16, 16, {}};
    for (int i = 0; i < 16 * 16; ++i)
        img.pixels.insert(img.pixels.end(), {r, g, b, 255});
    return *base::image::encode_jpeg(img, 90);
}

// A loopback Wallhaven and Unsplash. Pages of results are set per test; each result's thumbnail
// is served at /t/<n>.jpg in the accent's colour or, for "grey" results, far from it.
class PhotoSearch : public ::testing::Test {
  protected:
    // A result written as just an id, such as {"a1"}, counts as matching. A false second value
    // points it at the grey thumbnail.
    struct Result {
        std::string id;
        bool matches = true;
    };

    void SetUp() override {
        root = std::make_unique<win::sim::TestRoot>();
        shell::settings::start_fresh_settings_store();
        // The screen size decides the smallest photo size asked for, so it has to be known before
        // a search.
        set_screen(1920, 1080);
        ::setenv("VYRE_WALLHAVEN_API_URL", srv.url().c_str(), 1);
        ::setenv("VYRE_WALLHAVEN_SITE_URL", "https://site.test", 1);
        ::setenv("VYRE_UNSPLASH_API_URL", srv.url("/unsplash").c_str(), 1);
        srv->Get("/api/v1/search", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            // Logged before the status check, so refused searches are counted as well. The raw
            // target is kept so that tests can check how values were encoded.
            searches.push_back(req.target);
            if (wallhaven_status != 200) {
                res.status = wallhaven_status;
                res.set_content("slow down", "text/plain");
                return;
            }
            // The service counts pages from 1, so page 1 is pages[0]. A page past the end answers
            // 200 with an empty list.
            const size_t page = std::stoul(req.get_param_value("page"));
            base::Json data = base::Json::array();
            if (page <= pages.size())
                for (const Result& r : pages[page - 1])
                    data.push_back({{"id", r.id},
                                    {"path", "https://full.test/" + r.id},
                                    {"url", "https://site.test/w/" + r.id},
                                    {"resolution", "3840x2160"},
                                    {"thumbs", {{"small", thumb_url(r)}}}});
            // last_page tells the search where the series ends, so it can stop without asking for
            // a page that isn't there.
            res.set_content(
                base::Json{{"data", data}, {"meta", {{"last_page", pages.size()}}}}.dump(),
                "application/json");
        });
        srv->Get(R"(/t/(\w+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            // Logs "blue" or "grey", not the photo's id, because the results share these two
            // addresses. The cache names its files by id, so two matching photos still make two
            // hits.
            thumb_hits.push_back(req.matches[1]);
            res.set_content(req.matches[1] == "grey" ? grey : accent_jpeg, "image/jpeg");
        });
        srv->Get(R"(/api/v1/w/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            // The target is logged undecoded, which lets a test see how the id was escaped in the
            // path.
            uploader_targets.push_back(req.target);
            res.set_content(R"({"data":{"uploader":{"username":"ann"}}})", "application/json");
        });
        srv->Get("/unsplash/search/photos",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     std::lock_guard lock(m);
                     unsplash_targets.push_back(req.target);
                     // The body is a valid empty list whatever the status, so a refusal shows in
                     // the status alone. Unsplash adds no cards in these tests. It matters for its
                     // errors and for the query it receives.
                     res.status = unsplash_status;
                     res.set_content(R"({"results":[]})", "application/json");
                 });
    }
    void TearDown() override {
        ::unsetenv("VYRE_WALLHAVEN_API_URL");
        ::unsetenv("VYRE_WALLHAVEN_SITE_URL");
        ::unsetenv("VYRE_UNSPLASH_API_URL");
    }

    void set_screen(int32_t w, int32_t h) {
        win::sim::SimMonitor mon;
        mon.info.device_name = "\\\\.\\DISPLAY1";
        mon.info.monitor = {0, 0, w, h};
        // The work area is 40 pixels shorter than the monitor. Tests expect 1920x1080 in the
        // query, so the search must use the full monitor size.
        mon.info.work = {0, 0, w, h - 40};
        mon.info.primary = true;
        win::sim::set_monitors({mon});
    }
    std::string thumb_url(const Result& r) const {
        return srv.url("/t/" + std::string(r.matches ? "blue" : "grey") + ".jpg");
    }
    // Without a stored key the search doesn't ask Unsplash and has a hint about adding one. The
    // key is stored protected and in Base64, as the search expects to read it.
    void store_unsplash_key() {
        const std::string stored = base::base64_encode(
            *win::protect_data("the-key", shell::services::k_protection_entropy));
        ASSERT_TRUE(shell::settings::settings_store().update([&](shell::settings::Settings& s) {
            s.wallpaper.unsplashKeyProtected = stored;
            return true;
        }));
    }
    // Keeps the order of the cards, so comparisons check the order of the results too.
    std::vector<std::string> ids(const std::vector<Card>& cards) {
        std::vector<std::string> out;
        for (const Card& c : cards)
            out.push_back(c.id);
        return out;
    }

    std::unique_ptr<win::sim::TestRoot> root;
    Loopback srv;
    std::mutex m;
    std::vector<std::vector<Result>> pages;
    int wallhaven_status = 200;
    int unsplash_status = 200;
    std::vector<std::string> searches, thumb_hits, uploader_targets, unsplash_targets;
    // The same colour as #1793d1, the accent used by the tests that expect matches.
    const std::string accent_jpeg = solid_jpeg(0x17, 0x93, 0xd1);
    const std::string grey = solid_jpeg(0x80, 0x80, 0x80);
};

std::string param(const std::string& target, const std::string& key) {
    // The separator is part of the search text, so looking for page in "?per_page=30&page=1" skips
    // per_page and finds 1.
    size_t at = target.find("?" + key + "=");
    if (at == std::string::npos)
        at = target.find("&" + key + "=");
    if (at == std::string::npos)
        return "<none>";
    // The 2 covers the separator and the equals sign. For the last parameter find gives npos, and
    // the resulting huge length makes substr read to the end.
    const size_t from = at + key.size() + 2;
    return target.substr(from, target.find('&', from) - from);
}

}  // namespace

TEST_F(PhotoSearch, AFollowUpCallContinuesTheSeriesWithoutRepeats) {
    // Three photos a page with a limit of two leave a3 over. The follow-up call goes on with page
    // 2 and doesn't return to a3.
    pages = {{{"a1"}, {"a2"}, {"a3"}}, {{"b1"}, {"b2"}, {"b3"}}};
    auto first = wallbrowser_search("#1793d1", "sea", 2, true);
    ASSERT_TRUE(first) << first.error();
    auto second = wallbrowser_search("#1793d1", "sea", 2, false);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(ids(*first), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(ids(*second), (std::vector<std::string>{"b1", "b2"}));
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(param(searches[0], "page"), "1");
    EXPECT_EQ(param(searches[1], "page"), "2");
    // The sorting is random, so both pages must be asked for with the same seed to belong to one
    // ordering.
    EXPECT_EQ(param(searches[0], "seed"), param(searches[1], "seed"));
    EXPECT_EQ(param(searches[0], "seed").size(), 6u);

    // Past the last page the series has nothing more from Wallhaven.
    auto third = wallbrowser_search("#1793d1", "sea", 2, false);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), "Add a free Unsplash API key in settings for more results");
    // The count stays at 2: the search knew from last_page that page 2 was the end and sent
    // nothing.
    EXPECT_EQ(searches.size(), 2u);

    // A fresh call starts again from the first page; its cached thumbnails are not fetched again.
    const size_t thumbs_before = thumb_hits.size();
    auto fresh = wallbrowser_search("#1793d1", "sea", 2, true);
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(ids(*fresh), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(param(searches.back(), "page"), "1");
    EXPECT_EQ(thumb_hits.size(), thumbs_before);
}

TEST_F(PhotoSearch, AcceptedCardsCarryScoreColoursThumbAndUploader) {
    pages = {{{"a1"}, {"g1", false}, {"a2"}, {"a3"}}};
    auto cards = wallbrowser_search("#1793d1", "", 5, true);
    ASSERT_TRUE(cards) << cards.error();
    // The grey photo is dropped and the page runs out before the limit of 5, which is still a
    // success with three cards.
    ASSERT_EQ(ids(*cards), (std::vector<std::string>{"a1", "a2", "a3"}));
    const Card& c = cards->front();
    EXPECT_GE(c.score, 0.9f);
    EXPECT_FALSE(c.colors.empty());
    EXPECT_EQ(fs::path(c.thumb),
              shell::platform::data_subdir("cache\\thumbs") / "wallhaven-a1.jpg");
    // The author isn't in the search result. It comes from the second request for the accepted
    // photo, and its link is the site address with /user/ and the name.
    EXPECT_EQ(c.author, "ann");
    EXPECT_EQ(c.authorUrl, "https://site.test/user/ann");
    EXPECT_EQ(c.fullUrl, "https://full.test/a1");
    EXPECT_EQ(c.resolution, "3840x2160");
}

TEST_F(PhotoSearch, ARejectedPhotoIsNotExaminedAgainInTheSeries) {
    // g1 stands on both pages, so the second call meets a photo the first has already rejected.
    pages = {{{"g1", false}, {"a1"}}, {{"g1", false}, {"a2"}}};
    auto first = wallbrowser_search("#1793d1", "", 1, true);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(ids(*first), (std::vector<std::string>{"a1"}));
    // With its cached file gone, examining g1 again would need a new download. That would show as
    // a second extra hit and as a file that is back on disk.
    ASSERT_TRUE(fs::remove(search_thumb_path("wallhaven", "g1")));
    const size_t hits = thumb_hits.size();
    auto second = wallbrowser_search("#1793d1", "", 1, false);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(ids(*second), (std::vector<std::string>{"a2"}));
    // The one new hit is the thumbnail of a2.
    EXPECT_EQ(thumb_hits.size(), hits + 1);
    EXPECT_FALSE(fs::exists(search_thumb_path("wallhaven", "g1")));
}

TEST_F(PhotoSearch, QueriesCarryTheChosenColourSizeAndKeyword) {
    struct Case {
        int32_t w, h;
        std::string accent, keyword;
        std::string colors, atleast, q, unsplash_color, unsplash_query;
    };
    // The accent is moved to a near colour the service knows: #1793d1 becomes 0099cc for Wallhaven
    // and blue for Unsplash. A 640x480 screen is raised to the minimum of 800x600. An empty
    // keyword is sent as an empty q to Wallhaven but as "wallpaper" to Unsplash.
    const Case cases[] = {
        {1920, 1080, "#1793d1", "sea view", "0099cc", "1920x1080", "sea+view", "blue", "sea+view"},
        {1366, 768, "#1793d1", "", "0099cc", "1366x768", "", "blue", "wallpaper"},
        {640, 480, "#cc0000", "a&b", "cc0000", "800x600", "a%26b", "red", "a%26b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accent + " " + c.keyword);
        searches.clear();
        unsplash_targets.clear();
        set_screen(c.w, c.h);
        store_unsplash_key();
        pages = {};
        auto cards = wallbrowser_search(c.accent, c.keyword, 5, true);
        // Neither service has a photo here, yet the search succeeds with an empty list, because
        // nothing failed and a key is stored.
        ASSERT_TRUE(cards) << cards.error();
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(param(searches[0], "colors"), c.colors);
        EXPECT_EQ(param(searches[0], "atleast"), c.atleast);
        EXPECT_EQ(param(searches[0], "q"), c.q);
        EXPECT_EQ(param(searches[0], "categories"), "111");
        EXPECT_EQ(param(searches[0], "purity"), "100");
        EXPECT_EQ(param(searches[0], "sorting"), "random");
        ASSERT_EQ(unsplash_targets.size(), 1u);
        EXPECT_EQ(param(unsplash_targets[0], "color"), c.unsplash_color);
        EXPECT_EQ(param(unsplash_targets[0], "query"), c.unsplash_query);
        EXPECT_EQ(param(unsplash_targets[0], "per_page"), "30");
        EXPECT_EQ(param(unsplash_targets[0], "page"), "1");
    }
}

TEST_F(PhotoSearch, FailuresAreJoinedOnlyWhenNothingWasFound) {
    struct Case {
        int wallhaven_status;
        bool key;
        int unsplash_status;
        std::vector<Result> page;
        std::string error;  // empty: success
        size_t found;
    };
    const std::string rate = "Wallhaven: Wallhaven rate limit reached - try again in a minute";
    const std::string hint = "Add a free Unsplash API key in settings for more results";
    // Messages are joined with "; " in the order Wallhaven, then Unsplash. The third case has a
    // key and an empty answer, so only the rate limit is named. In the fourth, three photos were
    // found and the missing key isn't mentioned. In the fifth, the only photo is rejected and the
    // hint is the whole error.
    const Case cases[] = {
        {429, false, 200, {}, rate + "; " + hint, 0},
        {429, true, 401, {}, rate + "; Unsplash: Unsplash rejected the API key", 0},
        {429, true, 200, {}, rate, 0},
        {200, false, 200, {{"a1"}, {"a2"}, {"a3"}}, "", 3},
        {200, false, 200, {{"g1", false}}, hint, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        wallhaven_status = c.wallhaven_status;
        unsplash_status = c.unsplash_status;
        // The settings last through the loop, so the key of an earlier case must be cleared before
        // the next one.
        ASSERT_TRUE(shell::settings::settings_store().update([](shell::settings::Settings& s) {
            s.wallpaper.unsplashKeyProtected.clear();
            return true;
        }));
        if (c.key)
            store_unsplash_key();
        pages = {c.page};
        auto cards = wallbrowser_search("#1793d1", "", 5, true);
        if (c.error.empty()) {
            ASSERT_TRUE(cards) << cards.error();
            EXPECT_EQ(cards->size(), c.found);
        } else {
            ASSERT_FALSE(cards);
            EXPECT_EQ(cards.error(), c.error);
        }
    }
}

TEST_F(PhotoSearch, ABadAccentSendsNothing) {
    auto cards = wallbrowser_search("oops", "", 5, true);
    ASSERT_FALSE(cards);
    EXPECT_EQ(cards.error(), "bad accent colour");
    // The accent is checked before a request is sent.
    EXPECT_TRUE(searches.empty());
}

TEST_F(PhotoSearch, IdsThatAreNoFileNamePartAreSkippedAndTheRestEncoded) {
    // Ids become part of a file name and of a request path. The first seven are empty, dots only,
    // or hold a separator, colon or control character, and are skipped without a request for their
    // thumbnail.
    pages = {{{""}, {"."}, {".."}, {"a/b"}, {"a\\b"}, {"c:d"}, {"x\x01y"}, {"ok id"}}};
    auto cards = wallbrowser_search("#1793d1", "", 5, true);
    ASSERT_TRUE(cards) << cards.error();
    EXPECT_EQ(ids(*cards), (std::vector<std::string>{"ok id"}));
    EXPECT_EQ(thumb_hits.size(), 1u);
    ASSERT_EQ(uploader_targets.size(), 1u);
    // In a path the space becomes %20, while in a query value it becomes a plus sign.
    EXPECT_EQ(uploader_targets[0], "/api/v1/w/ok%20id");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e :
         fs::directory_iterator(shell::platform::data_subdir("cache\\thumbs")))
        ++files;
    // Counting the files shows that no skipped id left one in the cache.
    EXPECT_EQ(files, 1u);
}

TEST(NamePart, RefusesSeparatorsDotsAndControls) {
    // Spaces and dots inside a name are allowed, but a name that is only "." or ".." is not. The
    // last case, 0x7f, is the delete character, which counts as a control character though it lies
    // above the printable ones.
    const std::pair<std::string_view, bool> cases[] = {
        {"abc123", true}, {"a b", true},   {"a.b", true},   {"", false},
        {".", false},     {"..", false},   {"a/b", false},  {"a\\b", false},
        {"a:b", false},   {"a\nb", false}, {"\x7f", false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(is_plain_name_part(text), ok) << text;
}

TEST(ServiceAnswers, UnsplashResultsBecomeCardsOfWideEnoughPhotos) {
    const base::Json result = base::Json::parse(R"({
        "id": "u1", "width": 6000, "height": 4000,
        "urls": {"small": "https://img.test/s", "raw": "https://img.test/r?ixid=1"},
        "links": {"html": "https://site.test/p/u1", "download_location": "https://api.test/d"},
        "user": {"name": "Bo", "links": {"html": "https://site.test/@bo"}}})");
    auto card = unsplash_result_card(result, 1366);
    ASSERT_TRUE(card);
    // The width asked for is the larger of 1920 and the screen's, so 1366 gives 1920 and 2560
    // stays 2560. The raw address already has a query, so the options are added with an ampersand.
    EXPECT_EQ(card->fullUrl, "https://img.test/r?ixid=1&w=1920&q=85&fm=jpg&fit=max");
    EXPECT_EQ(card->pageUrl, "https://site.test/p/u1?utm_source=vyreshell&utm_medium=referral");
    EXPECT_EQ(card->authorUrl, "https://site.test/@bo?utm_source=vyreshell&utm_medium=referral");
    EXPECT_EQ(card->resolution, "6000x4000");
    EXPECT_EQ(card->downloadLocation, "https://api.test/d");
    EXPECT_EQ(unsplash_result_card(result, 2560)->fullUrl,
              "https://img.test/r?ixid=1&w=2560&q=85&fm=jpg&fit=max");
    // The photo is 6000 wide, one pixel short of what is asked, so no card is made.
    EXPECT_FALSE(unsplash_result_card(result, 6001));
    // A width that isn't a number is refused. A missing height is not: the card is made and its
    // resolution says null.
    EXPECT_FALSE(unsplash_result_card(base::Json::parse(R"({"id":"x","width":"wide"})"), 800));
    EXPECT_EQ(unsplash_result_card(base::Json::parse(R"({"id":"x","width":900})"), 800)->resolution,
              "900xnull");
    // An id that isn't text becomes an empty id, which is_plain_name_part refuses.
    EXPECT_TRUE(wallhaven_result_card(base::Json::parse(R"({"id":7})")).id.empty());
}

TEST(SeriesSeed, TakesSixCharactersFromTheClock) {
    EXPECT_EQ(series_seed(0), "aaaaaa");
    // Each character is the value modulo 62, looked up in a-z, A-Z, 0-9, and then the value is
    // shifted right by 5. 61 gives 9, then 1 gives b, then zeros give a. 62 wraps round to a, and
    // 62 >> 5 is again 1, so b follows.
    EXPECT_EQ(series_seed(61), "9baaaa");  // 61 >> 5 is 1
    EXPECT_EQ(series_seed(62), "abaaaa");
}

TEST(PruneThumbCache, KeepsAtMostTheLimitDeletingTheOldestFirst) {
    constexpr uint64_t MiB = 1024 * 1024;
    struct Case {
        std::vector<uint64_t> sizes;  // oldest first
        std::vector<bool> kept;
    };
    // A total equal to the limit is kept, and one byte more costs the oldest file even if that
    // file is only one byte. Five files of 50 MiB lose just one, because deletion stops once the
    // rest fits. In the last case the 100 MiB file goes and the newer two stay.
    const Case cases[] = {
        {{k_thumb_cache_limit}, {true}},
        {{k_thumb_cache_limit - 1, 1}, {true, true}},
        {{1, k_thumb_cache_limit}, {false, true}},
        {{50 * MiB, 50 * MiB, 50 * MiB, 50 * MiB, 50 * MiB}, {false, true, true, true, true}},
        {{100 * MiB, 1, 150 * MiB}, {false, true, true}},
    };
    for (const Case& c : cases) {
        // A new root for each case, so files of an earlier case don't add to the total.
        win::sim::TestRoot root;
        const fs::path dir = shell::platform::data_subdir("cache\\thumbs");
        const auto now = fs::file_time_type::clock::now();
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const fs::path p = dir / ("f" + std::to_string(i) + ".jpg");
            std::ofstream(p).close();
            fs::resize_file(p, c.sizes[i]);  // sparse: no disk is used
            // Set last, because resizing changes the write time too. f0 is 10 hours old, f1 is 9,
            // and so on. The subtraction is unsigned, so a case can hold at most 11 sizes before
            // it wraps.
            fs::last_write_time(p, now - std::chrono::hours(10 - i));
        }
        prune_thumb_cache();
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(fs::exists(dir / ("f" + std::to_string(i) + ".jpg")), c.kept[i]) << i;
    }
}
