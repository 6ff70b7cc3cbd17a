/*
 * Checks the decisions taken around start-up and closing as plain functions from input to result,
 * without building a browser. Launch arguments become addresses, the settings, session and
 * addresses give the tab to show first, and saved JSON and window states are turned into each
 * other. Most tests walk a table of cases and name the failing row in the message. The tests of
 * the launch addresses also need real files, because an argument is treated as a path when
 * something exists there.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "browser/core/entry.h"
#include "browser/core/quit.h"
#include "win/sim/sim.h"

using namespace browser;

// The expected ids count from 1 over the tabs the page will make. In the session below the entry
// without an address gets no id, so a.example is 1, about:newtab 2 and c.example 3; the active
// index 2.7 counts those kept tabs from 0 and lands on c.example. Two launch addresses after them
// become 4 and 5, and the last one is shown.
TEST(FirstShownTab, FollowsThePagesStartRuleAndOnlyForAnAddressItLoadsAsItStands) {
    const auto json = [](const char* text) { return base::Json::parse(text); };
    const base::Json three = json(
        R"({"tabs": [{"url": "https://a.example/"}, {"title": "no url"}, {"url": "about:newtab"},
                     {"url": "http://c.example/x"}], "active": 2.7})");
    // An empty id means that no tab is foreseen; the url is then not compared.
    struct Case {
        const char* what;
        base::Json settings;
        base::Json session;
        std::vector<std::string> urls;
        std::optional<uint32_t> id;
        std::string url;
    } cases[] = {
        {"no settings, no session, no address", base::Json(), base::Json(), {}, {}, ""},
        {"an address on the command line", base::Json(), base::Json(), {"http://127.0.0.1:9/p"},
         1, "http://127.0.0.1:9/p"},
        {"blank and empty searches take no tab", base::Json(), base::Json(),
         {"  ", "? ", " https://b.example/ "}, 1, "https://b.example/"},
        {"an address the page turns into another", base::Json(), base::Json(), {"example.com"}, {},
         ""},
        {"the session's active tab; a tab without an address is skipped", base::Json(), three, {},
         3, "http://c.example/x"},
        {"the active tab is the page's own", base::Json(), json(R"({"tabs": [{"url": "about:newtab"}]})"),
         {}, {}, ""},
        {"an active index past the end takes the last", base::Json(),
         json(R"({"tabs": [{"url": "https://a.example/"}], "active": 9})"), {}, 1,
         "https://a.example/"},
        {"the last launch address follows the session's tabs", base::Json(), three,
         {"https://d.example/", "https://e.example/"}, 5, "https://e.example/"},
        {"no restore: the session is left out", json(R"({"startup": {"mode": "newtab"}})"), three,
         {"https://d.example/"}, 1, "https://d.example/"},
        {"start pages: not foreseen", json(R"({"startup": {"mode": "pages", "pages": ["x"]}})"),
         base::Json(), {"https://d.example/"}, {}, ""},
    };
    for (const auto& c : cases) {
        const auto got = first_shown_tab(c.settings, c.session, c.urls);
        // Stops the test on a mismatch, so that the expected id read below is known to hold a
        // value.
        ASSERT_EQ(got.has_value(), c.id.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->id, *c.id) << c.what;
            EXPECT_EQ(got->url, c.url) << c.what;
        }
    }
}

// The space and the # of a file's name are escaped, since a bare # would start a fragment, and
// ".." is resolved. A path with nothing behind it stays as typed, flags are dropped, and an empty
// argument is kept.
TEST(LaunchUrls, PathsBecomeFileAddressesAndTheRestPassesUnchanged) {
    win::sim::TestRoot root;
    const auto dir = root.path() / "a b";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "page #1.html") << "<p>hi</p>";
    std::ofstream(root.path() / "plain.html") << "<p>hi</p>";
    const std::string base = root.path().string();
    // The root's own segments are all safe characters of a temporary folder.
    const std::string prefix = "file://" + base;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> urls;
    } cases[] = {
        {{"vyrebrowser"}, {}},
        {{"vyrebrowser", "https://example.com/a b"}, {"https://example.com/a b"}},
        {{"vyrebrowser", "--flag", "-x", "example.com"}, {"example.com"}},
        {{"vyrebrowser", ""}, {""}},
        {{"vyrebrowser", base + "/missing.html"}, {base + "/missing.html"}},
        {{"vyrebrowser", base + "/a b/page #1.html"}, {prefix + "/a%20b/page%20%231.html"}},
        {{"vyrebrowser", base + "/a b/../plain.html"}, {prefix + "/plain.html"}},
        {{"vyrebrowser", base + "/a b"}, {prefix + "/a%20b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launch_urls(c.args), c.urls) << (c.args.size() > 1 ? c.args[1] : "");
    }
    // A relative path is taken against the working folder.
    const auto saved = std::filesystem::current_path();
    // The working folder belongs to the whole process. The check after it is an EXPECT, which does
    // not leave the test on failure, so the old folder is put back in either case.
    std::filesystem::current_path(dir);
    EXPECT_EQ(launch_urls({"vyrebrowser", "page #1.html"}),
              std::vector<std::string>{prefix + "/a%20b/page%20%231.html"});
    std::filesystem::current_path(saved);
}

// Uses the real temporary folder at a fixed path, outside a test root, so the file is removed by
// hand.
TEST(LaunchUrls, TheTemporaryFolderExampleGivesTheNativeFileUrl) {
    const std::filesystem::path file = "/tmp/a b.html";
    std::ofstream(file) << "x";
    EXPECT_EQ(launch_urls({"vyrebrowser", "/tmp/a b.html"}),
              std::vector<std::string>{"file:///tmp/a%20b.html"});
    std::filesystem::remove(file);
}

// Size, position and maximising are judged apart, so a bad size does not spoil a good position.
// The monitors span 0 to 3200 across: x 3099 leaves 101 pixels inside and passes, 3100 leaves 100
// and is refused. On the left -40 passes and -51 does not. A width of 1500.7 is cut to 1500, but a
// position has to be whole numbers, so even 100.0 is refused.
TEST(SavedPlacement, SizePositionAndMaximisedFollowTheRules) {
    const std::vector<fw::Monitor> monitors = {
        {"one", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true},
        {"two", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1.0, false},
    };
    struct Case {
        const char* json;
        std::optional<std::pair<uint32_t, uint32_t>> size;
        std::optional<std::pair<int32_t, int32_t>> position;
        bool maximized;
    } cases[] = {
        {R"({})", std::nullopt, std::nullopt, false},
        {R"(5)", std::nullopt, std::nullopt, false},
        {R"({"w": 300, "h": 600})", std::nullopt, std::nullopt, false},
        {R"({"w": 800, "h": 200})", std::nullopt, std::nullopt, false},
        {R"({"w": 1500.7, "h": 900})", std::pair{1500u, 900u}, std::nullopt, false},
        {R"({"w": "1500", "h": 900})", std::nullopt, std::nullopt, false},
        {R"({"x": 100, "y": 100})", std::nullopt, std::pair{100, 100}, false},
        {R"({"x": 100.0, "y": 100})", std::nullopt, std::nullopt, false},
        {R"({"x": -40, "y": 10})", std::nullopt, std::pair{-40, 10}, false},
        {R"({"x": -51, "y": 10})", std::nullopt, std::nullopt, false},
        {R"({"x": 3099, "y": 10})", std::nullopt, std::pair{3099, 10}, false},
        {R"({"x": 3100, "y": 10})", std::nullopt, std::nullopt, false},
        {R"({"x": 10, "y": 980})", std::nullopt, std::nullopt, false},
        {R"({"x": 9000, "y": 9000})", std::nullopt, std::nullopt, false},
        {R"({"x": 2000, "y": 50, "maximized": true})", std::nullopt, std::pair{2000, 50}, true},
        {R"({"maximized": 1})", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const SavedPlacement p = saved_placement(base::Json::parse(c.json), monitors);
        EXPECT_EQ(p.size, c.size) << c.json;
        EXPECT_EQ(p.position, c.position) << c.json;
        EXPECT_EQ(p.maximized, c.maximized) << c.json;
    }
    // Without monitors there is nothing a position could lie on, so it is dropped.
    EXPECT_FALSE(saved_placement(base::Json::parse(R"({"x": 100, "y": 100})"), {}).position);
}

// The place comes from the outer rectangle and the size from the inner one: 40, 60 with 1320 by
// 860, not 1336 by 899. Keys the function does not know are kept.
TEST(SavedGeometry, OnlyANormalWindowChangesItsPlaceAndSize) {
    fw::WindowState normal;
    normal.outer_physical = {40, 60, 1336, 899};
    normal.inner_physical = {1320, 860};
    const base::Json last = {{"x", 1}, {"y", 2}, {"w", 1000}, {"h", 700}, {"other", "kept"}};

    const base::Json n = saved_geometry(last, normal);
    EXPECT_EQ(n, (base::Json{{"x", 40},
                             {"y", 60},
                             {"w", 1320},
                             {"h", 860},
                             {"maximized", false},
                             {"other", "kept"}}));

    // A maximised window changes the flag alone, so the stored 1000 by 700 stays as the size to
    // return to.
    fw::WindowState maxed = normal;
    maxed.maximized = true;
    EXPECT_EQ(
        saved_geometry(last, maxed),
        (base::Json{
            {"x", 1}, {"y", 2}, {"w", 1000}, {"h", 700}, {"maximized", true}, {"other", "kept"}}));

    fw::WindowState minimised = normal;
    minimised.minimized = true;
    EXPECT_EQ(saved_geometry(last, minimised)["x"], 1);
    EXPECT_EQ(saved_geometry(last, minimised)["maximized"], false);

    // A stored value that is not an object counts as empty, and a maximised window adds no
    // rectangle to it.
    EXPECT_EQ(saved_geometry(base::Json(7), maxed), (base::Json{{"maximized", true}}));
}

// The masks are joined bit by bit and not added, so naming the cache twice still gives 0x8110.
// Unknown names add nothing, and the case of a name counts: "Cache" gives 0.
TEST(BrowsingDataKinds, NamesMapToTheirMasksExactly) {
    EXPECT_EQ(browsing_data_kinds({"cache"}), 0x8110u);
    EXPECT_EQ(browsing_data_kinds({"cookies", "history"}), 0x1060u);
    EXPECT_EQ(browsing_data_kinds({"downloads", "passwords", "autofill"}), 0xE00u);
    EXPECT_EQ(browsing_data_kinds({"cache", "cache"}), 0x8110u);
    EXPECT_EQ(browsing_data_kinds({}), 0u);
    EXPECT_EQ(browsing_data_kinds({"bogus", "Cache"}), 0u);
}
