/*
 * Checks how the browser's settings record is turned from JSON into a Core value and how that
 * value is cached. The first two tests feed core_settings_from_json directly, with records it must
 * accept and records it must refuse. The last one goes through storage: kv_write puts a record
 * under a simulated root, browser_settings loads it, and set_cached_settings and
 * forget_cached_settings replace or drop the loaded copy. That copy outlives a single call, so the
 * test drops it before it starts and again at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "browser/state/settings.h"
#include "browser/state/store.h"
#include "win/sim/sim.h"

using namespace browser;

TEST(CoreSettings, PartialObjectsKeepTheOtherDefaults) {
    auto core = core_settings_from_json(base::Json::parse(R"({"privacy": {"dnt": false}})"));
    ASSERT_TRUE(core.ok());
    EXPECT_FALSE(core->privacy.dnt);
    EXPECT_EQ(core->privacy.blocker, "balanced");
    EXPECT_TRUE(core->privacy.passwords);
    EXPECT_TRUE(core->privacy.autofill);
    EXPECT_EQ(core->tabs.suspendMinutes, 15u);
    EXPECT_EQ(core->appearance.defaultZoom, 1.0);

    // A member the reader does not know, such as "extra", is passed over, and a null zoom in a
    // site reads the same as no zoom at all.
    auto full = core_settings_from_json(base::Json::parse(R"({
        "privacy": {"blocker": "strict", "httpsOnly": true, "clearOnExit": {"history": true},
                    "extra": 1},
        "sites": {"a.example": {"zoom": 1.25, "blocker": false, "perms": {"camera": "allow"},
                                "allowHttp": true},
                  "b.example": {"zoom": null}},
        "shortcuts": {"newTab": "Ctrl+N"},
        "downloads": {"folder": "D:\\dl", "ask": true},
        "tabs": {"suspendMinutes": 0, "layout": "left"},
        "appearance": {"defaultZoom": 1.5, "glass": false},
        "home": "vyre://newtab"})"));
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(full->privacy.blocker, "strict");
    EXPECT_TRUE(full->privacy.httpsOnly);
    EXPECT_TRUE(full->privacy.clearOnExit.history);
    EXPECT_FALSE(full->privacy.clearOnExit.cookies);
    EXPECT_EQ(exit_clear_list(*full), (std::vector<std::string>{"history"}));
    const Site& a = full->sites.at("a.example");
    EXPECT_EQ(a.zoom, 1.25);
    // Holds only when the optional contains false; an absent blocker, as in b.example, would not
    // compare equal to false.
    EXPECT_EQ(a.blocker, false);
    EXPECT_EQ(a.perms.at("camera"), "allow");
    EXPECT_TRUE(a.allowHttp);
    const Site& b = full->sites.at("b.example");
    EXPECT_FALSE(b.zoom.has_value());
    EXPECT_FALSE(b.blocker.has_value());
    EXPECT_EQ(full->shortcuts.at("newTab"), "Ctrl+N");
    EXPECT_EQ(full->downloads.folder, "D:\\dl");
    EXPECT_EQ(full->tabs.suspendMinutes, 0u);
    EXPECT_EQ(full->appearance.defaultZoom, 1.5);
}

TEST(CoreSettings, OneWrongValueAnywhereFailsTheWholeRecord) {
    // The numbers mark edges: 4294967296 is one past the largest 32-bit unsigned value, which is
    // still accepted below, and 15.0 is refused because it is written as a fraction although it
    // equals 15.
    for (const char* text : {
             R"([])",
             R"("settings")",
             R"({"tabs": {"suspendMinutes": -1}})",
             R"({"tabs": {"suspendMinutes": 4294967296}})",
             R"({"tabs": {"suspendMinutes": 15.0}})",
             R"({"privacy": {"dnt": "yes"}})",
             R"({"privacy": {"dnt": null}})",
             R"({"privacy": {"blocker": null}})",
             R"({"privacy": null})",
             R"({"sites": []})",
             R"({"sites": {"a.example": {"zoom": "big"}}})",
             R"({"sites": {"a.example": {"perms": {"camera": 1}}}})",
             R"({"shortcuts": {"newTab": 5}})",
             R"({"appearance": {"defaultZoom": "1"}})",
         }) {
        EXPECT_FALSE(core_settings_from_json(base::Json::parse(text)).ok()) << text;
    }
    EXPECT_TRUE(
        core_settings_from_json(base::Json::parse(R"({"tabs": {"suspendMinutes": 4294967295}})"))
            .ok());
}

TEST(CoreSettings, TheCacheLoadsOnceAndFallsBackToDefaults) {
    win::sim::TestRoot root;
    forget_cached_settings();
    // dnt is stored as false, the opposite of its default, so the reads below can tell a loaded
    // record from the defaults.
    ASSERT_TRUE(kv_write("settings", base::Json::parse(
                                         R"({"tabs": {"suspendMinutes": -1},
                                             "privacy": {"dnt": false}})"))
                    .ok());
    EXPECT_TRUE(browser_settings().privacy.dnt);  // one wrong field resets all
    ASSERT_TRUE(kv_write("settings", base::Json::parse(R"({"privacy": {"dnt": false}})")).ok());
    EXPECT_TRUE(browser_settings().privacy.dnt);  // only kv_set replaces the cache

    // The second, valid record is still stored, so dropping the cache makes the next read load it.
    // Eight threads compete for that first load.
    forget_cached_settings();
    std::vector<Core> seen(8);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread assigns its own element of a vector sized beforehand, so the writes need no
        // lock; the joins come before the results are read.
        readers.emplace_back([&seen, i] { seen[i] = browser_settings(); });
    }
    for (auto& r : readers) {
        r.join();
    }
    for (const Core& c : seen) {
        EXPECT_FALSE(c.privacy.dnt);
    }
    Core next = default_core_settings();
    next.privacy.blocker = "off";
    set_cached_settings(next);
    EXPECT_EQ(browser_settings().privacy.blocker, "off");
    forget_cached_settings();
}
