/*
 * Tests how an app id resolves to the program it starts, and how a window's program or aumid is
 * matched back to an app. Each test fills a simulated Start menu list and simulated app links,
 * then asks app_exe_path, match_app_for_window or the commands that answer with their results.
 * Cached lists and identities are dropped before and after each test, because otherwise an answer
 * learned in one test would be served in the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/threads.h"
#include "shell/apps/identity.h"
#include "shell/apps/tests/apps_fixture.h"
#include "win/links.h"
#include "win/shell.h"
#include "win/sim/apps.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::apps;

namespace {

struct Identity : shell::apps::testing::AppsApp {
    void SetUp() override {
        AppsApp::SetUp();
        shell::apps::test_hooks::forget_caches();
        shell::apps::test_hooks::forget_app_identity();
        // Refresh bodies are accepted but not run, so a background refresh can't change the list
        // in the middle of a test.
        shell::apps::test_hooks::set_refresh_starter([](std::function<void()>) {});
    }
    void TearDown() override {
        shell::apps::test_hooks::set_refresh_starter({});
        shell::apps::test_hooks::forget_caches();
        shell::apps::test_hooks::forget_app_identity();
        AppsApp::TearDown();
    }
};

}  // namespace

TEST_F(Identity, AppIdsResolveToTheProgramTheyStart) {
    win::sim::set_start_apps({{"Updater App", "Maker.Updater", "", "", ""},
                              {"Slashed", "Maker.Slashed", "", "", ""},
                              {"Plain", "Maker.Plain", "", "", ""}});
    // The program named after --ProcessStart is looked up beside Update.exe, even with two blanks
    // before it and quotes round it, and the flag behind it is ignored.
    win::sim::set_app_link("Maker.Updater", "C:\\Users\\u\\AppData\\Local\\Maker\\Update.exe",
                           "--ProcessStart  \"Maker App.exe\" --flag");
    // A name with a folder in it isn't followed, so the answer stays Update.exe itself.
    win::sim::set_app_link("Maker.Slashed", "C:\\Maker\\Update.exe", "--processstart sub\\App.exe");
    win::sim::set_app_link("Maker.Plain", "C:\\Maker\\Plain.EXE", "");
    const auto desktop = *win::known_folder(win::KnownFolder::desktop);
    fs::create_directories(desktop);
    ASSERT_EQ(win::save_shell_link(desktop / "Tool.lnk", {"D:\\Tools\\Tool.exe", "", ""}), 0u);
    // Paths come back in lower case. A known-folder GUID is replaced by its folder, in either case
    // and with a doubled backslash after it; a missing closing brace or a file that is no .exe
    // gives an empty path.
    const std::pair<std::string, std::string> cases[] = {
        {"Maker.Updater", "c:\\users\\u\\appdata\\local\\maker\\maker app.exe"},
        {"Maker.Slashed", "c:\\maker\\update.exe"},
        {"Maker.Plain", "c:\\maker\\plain.exe"},
        {"D:\\Games\\Game.EXE", "d:\\games\\game.exe"},
        {"{6D809377-6AF0-444B-8957-A3773F02200E}\\\\Lumen Paint\\lumenpaint.exe",
         "c:\\program files\\lumen paint\\lumenpaint.exe"},
        {"{6d809377-6af0-444b-8957-a3773f02200e}\\Lumen Paint\\readme.txt", ""},
        {"{6D809377-6AF0-444B-8957-A3773F02200E\\x.exe", ""},
        {"file:" + (desktop / "Tool.lnk").string(), "d:\\tools\\tool.exe"},
        {"Unknown.App", ""},
    };
    for (const auto& [id, path] : cases) {
        EXPECT_EQ(app_exe_path(id), path) << id;
    }
    // A repeated id yields a single key, and an unknown one maps to an empty string.
    auto a = call("apps_exes", R"({"ids":["Maker.Plain","Maker.Plain","Unknown.App"]})");
    EXPECT_EQ(a.body, R"({"Maker.Plain":"c:\\maker\\plain.exe","Unknown.App":""})");
}

TEST_F(Identity, WindowsFindTheirAppExactFirstThenByFolder) {
    const std::vector<App> apps = {{"Orbit Music", "Orbit.Folder"},
                                   {"Orbit Helper", "Orbit.Exact"},
                                   {"Kestrel", "Kestrel.App"}};
    win::sim::set_start_apps({{"Orbit Music", "Orbit.Folder", "", "", ""},
                              {"Orbit Helper", "Orbit.Exact", "", "", ""},
                              {"Kestrel", "Kestrel.App", "", "", ""}});
    // Both Orbit apps run an orbit.exe, and the one in the outer folder comes first in the list.
    // Orbit.Exact can therefore win only if full paths are compared before folders.
    win::sim::set_app_link("Orbit.Folder", "C:\\Orbit\\orbit.exe", "");
    win::sim::set_app_link("Orbit.Exact", "C:\\Orbit\\bin\\orbit.exe", "");
    win::sim::set_app_link("Kestrel.App", "C:\\Kestrel\\kestrel.exe", "");
    auto id = [&](std::string_view exe, std::string_view aumid = "") {
        auto m = match_app_for_window(apps, exe, aumid);
        return m ? m->AppID : std::string("-");
    };
    EXPECT_EQ(id("C:\\Orbit\\bin\\orbit.exe"), "Orbit.Exact");
    EXPECT_EQ(id("C:\\Kestrel\\x64\\Kestrel.exe"), "Kestrel.App");
    EXPECT_EQ(id("C:\\kestrel.exe"), "-") << "the parent folder is not the app's";
    EXPECT_EQ(id("C:\\Other\\thing.exe", "kestrel.APP"), "Kestrel.App");
    EXPECT_EQ(id(""), "-");
    EXPECT_EQ(call("app_for_window", R"({"exe":"C:\\Orbit\\bin\\orbit.exe","aumid":""})").body,
              R"({"name":"Orbit Helper","appId":"Orbit.Exact"})");
}

TEST_F(Identity, UnmatchedWindowsReadTheListAgainAtMostEvery30Seconds) {
    // The first miss reads the list at 1,000,000 ms, so 1,029,999 is still too early and 1,030,000
    // is the first moment a miss reads it again.
    base::ManualClock clock(1'000'000);
    win::sim::set_start_apps({{"Kestrel", "Kestrel.App", "", "", ""}});
    EXPECT_EQ(call("app_for_window", R"({"exe":"","aumid":""})").body, "null");
    auto queries = [] {
        int n = 0;
        for (const auto& l : win::sim::launches()) {
            n += l.value("exe", "") == "powershell";
        }
        return n;
    };
    EXPECT_EQ(queries(), 0) << "nothing asked for an empty window";
    EXPECT_EQ(call("app_for_window", R"({"exe":"C:\\Nothing\\no.exe","aumid":""})").body, "null");
    const int after_first = queries();
    EXPECT_EQ(call("app_for_window", R"({"exe":"C:\\Nothing\\no.exe","aumid":""})").body, "null");
    EXPECT_EQ(queries(), after_first) << "within 30 s";
    // New.App appears after the list was read, so only another read can find it.
    win::sim::set_start_apps(
        {{"Kestrel", "Kestrel.App", "", "", ""}, {"New", "New.App", "", "", ""}});
    clock.advance(29'999);
    EXPECT_EQ(call("app_for_window", R"({"exe":"","aumid":"new.app"})").body, "null");
    clock.advance(1);
    EXPECT_EQ(call("app_for_window", R"({"exe":"","aumid":"new.app"})").body,
              R"({"name":"New","appId":"New.App"})");
}
