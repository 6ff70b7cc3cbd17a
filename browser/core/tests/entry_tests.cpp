#include <gtest/gtest.h>

#include <fstream>

#include "browser/core/entry.h"
#include "browser/core/quit.h"
#include "win/sim/sim.h"

using namespace browser;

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
    std::filesystem::current_path(dir);
    EXPECT_EQ(launch_urls({"vyrebrowser", "page #1.html"}),
              std::vector<std::string>{prefix + "/a%20b/page%20%231.html"});
    std::filesystem::current_path(saved);
}

TEST(LaunchUrls, TheTemporaryFolderExampleGivesTheNativeFileUrl) {
    const std::filesystem::path file = "/tmp/a b.html";
    std::ofstream(file) << "x";
    EXPECT_EQ(launch_urls({"vyrebrowser", "/tmp/a b.html"}),
              std::vector<std::string>{"file:///tmp/a%20b.html"});
    std::filesystem::remove(file);
}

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
    EXPECT_FALSE(saved_placement(base::Json::parse(R"({"x": 100, "y": 100})"), {}).position);
}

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

    EXPECT_EQ(saved_geometry(base::Json(7), maxed), (base::Json{{"maximized", true}}));
}

TEST(BrowsingDataKinds, NamesMapToTheirMasksExactly) {
    EXPECT_EQ(browsing_data_kinds({"cache"}), 0x8110u);
    EXPECT_EQ(browsing_data_kinds({"cookies", "history"}), 0x1060u);
    EXPECT_EQ(browsing_data_kinds({"downloads", "passwords", "autofill"}), 0xE00u);
    EXPECT_EQ(browsing_data_kinds({"cache", "cache"}), 0x8110u);
    EXPECT_EQ(browsing_data_kinds({}), 0u);
    EXPECT_EQ(browsing_data_kinds({"bogus", "Cache"}), 0u);
}
