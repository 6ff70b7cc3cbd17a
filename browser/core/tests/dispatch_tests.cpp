/*
 * Drives a whole browser on the headless framework: commands go in as a page would send them, and
 * the tests look at the answer, the stored files and the window's record of changes. Each browser
 * gets a fresh data folder, and the cached settings are dropped around it, since that cache
 * outlives one browser. Work posted to the main thread runs when a test drains the main queue, so
 * a test that looks for its effect drains first. The tests go from start-up through the commands
 * and their argument checks to a second launch and to quitting, which runs in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "base/file.h"
#include "base/threads.h"
#include "browser/core/dispatch.h"
#include "browser/core/entry.h"
#include "browser/core/popup.h"
#include "browser/core/quit.h"
#include "browser/core/tests/browser_app.h"
#include "browser/manifest/manifest.h"
#include "browser/state/settings.h"
#include "browser/state/store.h"
#include "browser/ui/assets.h"
#include "framework/headless/headless.h"
#include "tests/support/special_files.h"
#include "win/sim/sim.h"

using namespace browser;

namespace {

// The address calls are sent from unless a test names another. The dispatcher looks at it as well
// as at the view, so it has to be a page of the program's own for a command to be let through.
constexpr const char* k_page = "vyrebrowser://localhost/index.html";

// The order of the members counts: they are destroyed in reverse, so the app goes before the root
// its files lie under.
struct Browser {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    // The cache is dropped before the build, so that start-up reads the settings from this root
    // and not those a former test left in memory.
    Browser() {
        forget_cached_settings();
        app = test_support::build_browser_app();
    }
    // Runs before the members go, and leaves no settings of this root in the cache for the next
    // test.
    ~Browser() { forget_cached_settings(); }

    // Goes through the app's invoke handler, so an answer may come from the check of the caller,
    // from the reading of the arguments or from the command itself. The arguments are JSON text,
    // which lets a test send missing or wrongly typed values.
    fw::headless::Answer call(const std::string& name, const std::string& args = "{}",
                              const std::string& window = "main") {
        return fw::headless::call(*app, name, args, window, k_page);
    }
};

// For answers that are JSON; a refusal's body is plain text, which the tests compare as it stands.
base::Json body(const fw::headless::Answer& a) {
    return base::Json::parse(a.body);
}

}  // namespace

TEST(BrowserSetup, BuildsTheHiddenMainWindowWithItsPageViewAndThePopup) {
    Browser b;
    auto main = fw::headless::window(*b.app, "main");
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(main->options.webview_label, "ui");
    EXPECT_EQ(main->options.title, "Vyrebrowser");
    EXPECT_FALSE(main->options.visible);
    EXPECT_FALSE(main->options.decorations);
    EXPECT_EQ(main->options.inner_size.width, 1320);
    EXPECT_EQ(main->options.min_size->height, 380);
    auto pop = fw::headless::window(*b.app, "pop");
    ASSERT_TRUE(pop.has_value());
    EXPECT_EQ(pop->options.owner, "main");
    EXPECT_FALSE(pop->options.focused);
    EXPECT_TRUE(pop->options.skip_taskbar);
    EXPECT_EQ(pop->options.title, "Vyrebrowser menu");

    // The window is built invisible and this command shows it, so the window's record is read
    // again afterwards.
    ASSERT_TRUE(b.call("ui_ready").ok);
    const auto changes = fw::headless::window(*b.app, "main")->changes;
    EXPECT_NE(std::find(changes.begin(), changes.end(), "show"), changes.end());
}

// The popup's page would load in the renderer the main view starts in: it waits until half a
// second after the main window's first paint, unless a popup is asked for before.
TEST(BrowserSetup, ThePopupsPageLoadsAfterTheMainWindowsFirstPaintOrItsFirstShowing) {
    // Counts the page loads in the popup's record, read anew at each call, so that 1 means loaded
    // and not loaded twice.
    const auto loads = [](fw::App& app) {
        const auto c = fw::headless::window(app, "pop")->changes;
        return std::count(c.begin(), c.end(), "load_page");
    };
    {
        Browser b;
        EXPECT_TRUE(fw::headless::window(*b.app, "pop")->options.page_on_demand);
        // Made before the paint event, so that the wait it starts is measured on this clock: at
        // 499 ms nothing has loaded, and the 1 ms more that makes 500 loads the page. The queue is
        // drained after each step so that a load posted there has run before it is counted.
        base::ManualClock clock;
        on_window_event(*b.app, {fw::RunEventKind::WindowPainted, "main", 0});
        clock.advance(499);
        base::drain_main_queue();
        EXPECT_EQ(loads(*b.app), 0);
        clock.advance(1);
        base::drain_main_queue();
        EXPECT_EQ(loads(*b.app), 1);
    }
    // No paint is reported to this browser and no clock is moved, so the one load comes from
    // pop_show.
    Browser b;
    ASSERT_TRUE(b.call("pop_show", R"({"kind": "menu", "x": 0, "y": 0, "w": 10, "h": 10,
                                       "payload": {}, "activate": true})")
                    .ok);
    base::drain_main_queue();
    EXPECT_EQ(loads(*b.app), 1);
    reset_popup();
}

// The fixture is not used here, as the geometry has to be in the store before the start-up hook
// runs. The app is built by hand on a root of its own; no command is called, so the builder gets
// no invoke handler.
TEST(BrowserSetup, TheSavedGeometryIsAppliedBeforeTheWindowShows) {
    win::sim::TestRoot outer;
    ASSERT_TRUE(
        kv_write("window",
                 base::Json{{"x", 100}, {"y", 120}, {"w", 1000}, {"h", 700}, {"maximized", true}})
            .ok());
    forget_cached_settings();
    fw::AppBuilder builder;
    builder.setup(setup_browser);
    auto app = builder.build(manifest::generated_context(ui::asset_table()));
    ASSERT_TRUE(app.ok()) << app.error();
    base::drain_main_queue();
    const auto changes = fw::headless::window(**app, "main")->changes;
    // The index of the first such change; one that did not happen gets the length of the list. The
    // first assertion therefore compares with that length: it shows that the size was set at all
    // before the order is looked at.
    auto at = [&](const std::string& c) {
        return std::find(changes.begin(), changes.end(), c) - changes.begin();
    };
    ASSERT_LT(at("set_size_physical 1000 700"), static_cast<long>(changes.size()));
    // The window has its normal rectangle, 1000 by 700 at 100, 120, before it is maximised.
    EXPECT_LT(at("set_size_physical 1000 700"), at("set_position_physical 100 120"));
    EXPECT_LT(at("set_position_physical 100 120"), at("toggle_maximize"));
}

// The caller is checked before the name is looked up: from a foreign view even no_such_command
// gets the refusal, while the page view gets to hear that the command is not found.
TEST(Dispatcher, OnlyThePageViewsUiAndPopMayCallTheBrowsersCommands) {
    Browser b;
    EXPECT_TRUE(b.call("boot").ok);
    EXPECT_TRUE(b.call("boot", "{}", "pop").ok);
    fw::WindowOptions tab;
    tab.label = "tab-3";
    ASSERT_TRUE(b.app->build_window(tab).ok());
    fw::WindowOptions named;
    named.label = "other";
    // Begins with the permitted label "ui", which shows that labels are compared whole and not by
    // their start.
    named.webview_label = "uix";
    ASSERT_TRUE(b.app->build_window(named).ok());
    for (const char* window : {"tab-3", "other"}) {
        for (const char* name : {"boot", "quit", "kv_set", "no_such_command"}) {
            const auto a = b.call(name, "{}", window);
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.body, std::string("Command ") + name + " not allowed by ACL");
        }
    }
    // A page that is not the program's own is refused even in the page view "ui".
    const auto remote = fw::headless::call(*b.app, "boot", "{}", "main", "https://evil.example/");
    EXPECT_EQ(remote.body, "Command boot not allowed by ACL");
    const auto unknown = b.call("no_such_command");
    EXPECT_EQ(unknown.body, "Command no_such_command not found");
    // Adding or removing a command changes this number, so it has to be changed here too.
    EXPECT_EQ(command_names().size(), 38u);
}

TEST(Dispatcher, BootReadsTheKeysAnewAndCarriesTheLookBlockerAndDownloadFolder) {
    Browser b;
    // Written after the browser was built, so it can appear in the answer only if boot reads the
    // store at the call.
    ASSERT_TRUE(kv_write("bookmarks", base::Json{{"items", base::Json::array()}}).ok());
    // A file that does not parse comes out as null below and does not make boot fail.
    std::ofstream(browser_data_dir() / "session.json") << "not json";
    // The program's name and the flag fall away, which leaves one address in openUrls.
    set_process_args({"vyrebrowser", "--x", "https://example.com/"});
    const auto a = b.call("boot");
    ASSERT_TRUE(a.ok) << a.body;
    const base::Json boot = body(a);
    EXPECT_TRUE(boot["settings"].is_null());
    EXPECT_EQ(boot["bookmarks"], (base::Json{{"items", base::Json::array()}}));
    EXPECT_TRUE(boot["session"].is_null());
    EXPECT_EQ(boot["openUrls"], (base::Json{"https://example.com/"}));
    EXPECT_EQ(boot["version"], "0.1.6");
    EXPECT_EQ(boot["vyre"]["installed"], false);
    EXPECT_TRUE(boot["blocker"]["rules"].is_number_unsigned());
    EXPECT_TRUE(boot["blocker"]["listsUpdated"].is_null());
    EXPECT_TRUE(boot["downloadsFolder"].get<std::string>().ends_with("Downloads"));
    EXPECT_EQ(boot["formSaving"], false);  // this engine neither saves passwords nor fills forms
    ASSERT_TRUE(kv_write("todo", base::Json{{"items", {1}}}).ok());
    EXPECT_EQ(body(b.call("boot"))["todo"], (base::Json{{"items", {1}}}));
    // The arguments belong to the process and not to this browser, so they are emptied for the
    // tests that follow.
    set_process_args({});
}

TEST(Dispatcher, ThePageTitlesTheWindowAndABadTitleChangesNothing) {
    Browser b;
    ASSERT_TRUE(b.call("set_title", R"({"title": "Loopback page – Vyrebrowser"})").ok);
    base::drain_main_queue();
    EXPECT_EQ(fw::headless::window(*b.app, "main")->state.title, "Loopback page – Vyrebrowser");
    EXPECT_EQ(fw::headless::window(*b.app, "pop")->state.title, "Vyrebrowser menu");
    // A number, a missing title and null are each refused. The queue is drained again before the
    // last look, since a title change that slipped through could still be waiting there.
    for (const char* args : {R"({"title": 4})", R"({})"}) {
        EXPECT_FALSE(b.call("set_title", args).ok) << args;
    }
    EXPECT_EQ(b.call("set_title", R"({"title": null})").body,
              "invalid args `title` for command `set_title`: expected a string");
    base::drain_main_queue();
    EXPECT_EQ(fw::headless::window(*b.app, "main")->state.title, "Loopback page – Vyrebrowser");
}

TEST(Dispatcher, KvSetStoresOnlyThePagesKeysAndRefreshesTheSettings) {
    Browser b;
    const auto refused = b.call("kv_set", R"({"name": "history", "value": []})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, "not allowed");
    EXPECT_FALSE(std::filesystem::exists(browser_data_dir() / "history.json"));

    // Nothing is stored yet, so this is the default; the checks below rely on it being true.
    EXPECT_TRUE(browser_settings().privacy.dnt);
    ASSERT_TRUE(
        b.call("kv_set", R"({"name": "settings", "value": {"privacy": {"dnt": false}}})").ok);
    EXPECT_FALSE(browser_settings().privacy.dnt);
    // The store keeps the object as sent, without the defaults filled in.
    EXPECT_EQ(kv_read("settings"), (base::Json{{"privacy", {{"dnt", false}}}}));
    // A bad object is stored as sent; the native side falls back to its defaults.
    ASSERT_TRUE(b.call("kv_set", R"({"name": "settings", "value": {"tabs": {"suspendMinutes": -1},
                                      "privacy": {"dnt": false}}})")
                    .ok);
    // One bad field rejects the whole object: the suspendMinutes of -1 also sets aside the valid
    // dnt beside it, which was sent as false and reads true again.
    EXPECT_TRUE(browser_settings().privacy.dnt);

    const auto missing = b.call("kv_set", R"({"value": 1})");
    EXPECT_EQ(missing.body, "command kv_set missing required key name");
    const auto wrong = b.call("kv_set", R"({"name": 4, "value": 1})");
    // Searching backwards from position 0 tests the beginning alone; the rest of the message is
    // left open.
    EXPECT_EQ(wrong.body.rfind("invalid args `name` for command `kv_set`: ", 0), 0u) << wrong.body;
}

TEST(Dispatcher, SettingsFilesAreJsonByNameAndBoundedInSize) {
    Browser b;
    const std::string dir = b.root.path().string();
    // The ending in capitals passes, so names are compared without regard to case.
    const auto written =
        b.call("file_write",
               base::Json{{"path", dir + "/export.JSON"}, {"text", "{\"vyrebrowser\": 1}"}}.dump());
    ASSERT_TRUE(written.ok) << written.body;
    const auto read = b.call("file_read", base::Json{{"path", dir + "/export.JSON"}}.dump());
    ASSERT_TRUE(read.ok);
    // The answer is the file's text as a JSON string, so parsing it once gives the text back and
    // not an object.
    EXPECT_EQ(body(read), "{\"vyrebrowser\": 1}");

    EXPECT_EQ(b.call("file_write", base::Json{{"path", dir + "/a.txt"}, {"text", "x"}}.dump()).body,
              "Settings files end in .json");
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.txt"));
    // The ending has to come last and needs its dot: a.json.txt and a bare json are both refused.
    EXPECT_EQ(b.call("file_read", base::Json{{"path", dir + "/a.json.txt"}}.dump()).body,
              "Pick a .json settings file");
    EXPECT_EQ(b.call("file_read", base::Json{{"path", "json"}}.dump()).body,
              "Pick a .json settings file");
    const auto missing = b.call("file_read", base::Json{{"path", dir + "/none.json"}}.dump());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.body.find("No such file"), std::string::npos) << missing.body;

    // The limit is inclusive: 4,000,000 bytes are read, one byte more is refused. The file holds
    // nothing but spaces, so reading it does not ask for valid JSON.
    std::ofstream(dir + "/exact.json") << std::string(4'000'000, ' ');
    EXPECT_TRUE(b.call("file_read", base::Json{{"path", dir + "/exact.json"}}.dump()).ok);
    std::ofstream(dir + "/big.json") << std::string(4'000'001, ' ');
    EXPECT_EQ(b.call("file_read", base::Json{{"path", dir + "/big.json"}}.dump()).body,
              "That file is too big to be a settings file");
    // Neither of these two bytes can occur in UTF-8.
    std::ofstream(dir + "/bad.json") << "\xFF\xFE";
    EXPECT_EQ(b.call("file_read", base::Json{{"path", dir + "/bad.json"}}.dump()).body,
              "stream did not contain valid UTF-8");
}

// A pipe, a link to /dev/zero or a huge file at a picked settings file or at a data file: refused
// at once (a read that waited on the pipe would hang here), and left where it is.
TEST(Dispatcher, APipeADeviceOrAHugeFileIsRefusedAndLeftAlone) {
    Browser b;
    const std::filesystem::path dir = b.root.path();
    const std::filesystem::path picked = dir / "picked.json";
    const std::filesystem::path data = browser_data_dir() / "settings.json";
    // One way to reach a file. The answer is a function because it has to run after the special
    // file is planted, once for each kind.
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::function<std::string()> answer;
        const char* want;       // what the answer holds
        const char* want_huge;  // and for a file past the limit
        bool file_write = false;
    };
    // The data file's row expects "none" in both places: a stored file that is refused reads like
    // one that is not there.
    const Case cases[] = {
        {"file_read", picked,
         [&] {
             return b.call("file_read", base::Json{{"path", picked.string()}}.dump()).body;
         },
         "it is not a regular file", "That file is too big to be a settings file"},
        {"file_write", picked,
         [&] {
             return b
                 .call("file_write", base::Json{{"path", picked.string()}, {"text", "{}"}}.dump())
                 .body;
         },
         "it is not a regular file", "", true},
        {"a data file", data, [] { return kv_read("settings") ? "read" : "none"; }, "none", "none"},
    };
    for (const Case& c : cases) {
        for (test_files::SpecialFile kind : test_files::k_special_files) {
            SCOPED_TRACE(std::string(c.what) + " on " + test_files::special_file_name(kind));
            const bool huge = kind == test_files::SpecialFile::huge;
            if (huge && c.file_write)
                continue;  // a regular file is the writer's to replace
            // The file is planted, then accessed, then checked to be still as planted. It is
            // removed at the end because the next kind goes to the same path.
            ASSERT_TRUE(test_files::plant(c.file, kind));
            const std::string got = c.answer();
            EXPECT_NE(got.find(huge ? c.want_huge : c.want), std::string::npos) << got;
            EXPECT_TRUE(test_files::left_alone(c.file, kind));
            std::filesystem::remove(c.file);
        }
    }
}

TEST(Dispatcher, DataCommandsCheckTheirArgumentsAndClearingEmptiesTheStores) {
    Browser b;
    EXPECT_EQ(b.call("suggest", R"({"q": "a"})").body, "[]");
    EXPECT_EQ(b.call("suggest", R"({})").body, "command suggest missing required key q");
    // A city of blanks counts as no city.
    EXPECT_EQ(b.call("weather", R"({"city": " ", "fahrenheit": false})").body,
              "Set your city in Vyreshell (Settings → Weather) or in the new-tab settings.");
    // An empty list and an unknown kind are accepted; a value that is not a list is refused, as
    // the last check shows.
    EXPECT_TRUE(b.call("clear_data", R"({"kinds": []})").ok);
    EXPECT_TRUE(b.call("clear_data", R"({"kinds": ["bogus"]})").ok);
    EXPECT_TRUE(b.call("clear_data", R"({"kinds": ["history"]})").ok);
    // Clearing leaves a file that holds an empty list and does not remove it.
    EXPECT_EQ(base::read_file(browser_data_dir() / "history.json").value(), "[]");
    EXPECT_TRUE(b.call("clear_data", R"({"kinds": ["cache"]})").ok);
    EXPECT_EQ(b.call("clear_data", R"({"kinds": "cache"})").body,
              "invalid args `kinds` for command `clear_data`: expected a sequence of strings");
}

// Every command, the stores' included, refuses a value nested 100,000 deep under the keys that
// take any value before anything holds it; the browser runs on, and a value at the limit is kept.
TEST(Dispatcher, EveryCommandRefusesDeepArgumentsBeforeReadingThem) {
    Browser b;
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The deep value sits under four keys, but reading stops in the first, "value", so the message
    // is the same whatever keys a command takes. The text before its first bracket is 9 characters
    // long, so column 136 is the 127th bracket, which the object around it makes level 128.
    std::string args = "{";
    for (const char* key : {"value", "payload", "look", "kinds"}) {
        args += "\"" + std::string(key) + "\":" + deep + ",";
    }
    args += "\"name\":\"settings\"}";
    // The names include quit, which would end the process here if it ran before its arguments were
    // refused.
    for (std::string_view name : command_names()) {
        SCOPED_TRACE(std::string(name));
        const auto a = b.call(std::string(name), args);
        EXPECT_FALSE(a.ok);
        // The 128th level, counting the object around the arguments.
        EXPECT_EQ(a.body, "invalid args for command `" + std::string(name) +
                              "`: recursion limit exceeded at line 1 column 136");
    }
    // The loop called kv_set with the name settings, and nothing of it reached the store.
    EXPECT_FALSE(kv_read("settings").has_value());
    EXPECT_TRUE(b.call("boot").ok);

    const auto nested = [](size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // 126 levels and the object around them make 127, which is accepted and stored whole; 127 and
    // the object make 128, the level refused above.
    ASSERT_TRUE(b.call("kv_set", R"({"name":"todo","value":)" + nested(126) + "}").ok);
    EXPECT_EQ(base::dump_compact(kv_read("todo").value()), nested(126));
    EXPECT_FALSE(b.call("kv_set", R"({"name":"todo","value":)" + nested(127) + "}").ok);
}

TEST(SecondLaunch, HandsTheAddressesToBothPagesAndBringsTheWindowBack) {
    Browser b;
    // Start-up may have sent events of its own; they are cleared so that what is found below came
    // from this launch.
    fw::headless::clear_events(*b.app);
    on_second_launch(*b.app, {"vyrebrowser", "https://example.com/"}, "/");
    base::drain_main_queue();
    std::vector<std::string> targets;
    for (const auto& e : fw::headless::events(*b.app)) {
        if (e.name == "app://open") {
            targets.push_back(e.target);
            EXPECT_EQ(e.payload, (base::Json{{"urls", {"https://example.com/"}}}));
        }
    }
    // One event for each page, the main one first.
    EXPECT_EQ(targets, (std::vector<std::string>{"main", "pop"}));
    const auto changes = fw::headless::window(*b.app, "main")->changes;
    EXPECT_NE(std::find(changes.begin(), changes.end(), "show"), changes.end());
    EXPECT_NE(std::find(changes.begin(), changes.end(), "set_focus"), changes.end());
}

// A maximised window comes back maximised, whether it was minimised or hidden.
TEST(SecondLaunch, BringsAMaximisedWindowBackMaximised) {
    for (const bool minimise : {true, false}) {
        SCOPED_TRACE(minimise ? "minimised" : "hidden");
        Browser b;
        auto main = b.app->window("main");
        ASSERT_TRUE(main);
        // The window is built hidden, so it has to be shown before it can be minimised or hidden
        // as a user would do it.
        main->show();
        main->toggle_maximize();
        minimise ? main->minimize() : main->hide();
        base::drain_main_queue();
        // Minimising or hiding keeps the maximised mark, so the state that bring_forward has to
        // preserve is really there.
        ASSERT_TRUE(main->state().maximized);
        bring_forward(*main);
        base::drain_main_queue();
        const fw::WindowState s = main->state();
        EXPECT_TRUE(s.visible);
        EXPECT_FALSE(s.minimized);
        // Fails if bringing the window forward restores its normal size or toggles the maximising
        // once more.
        EXPECT_TRUE(s.maximized);
        EXPECT_TRUE(s.focused);
    }
}

// Quitting ends the process (and arms a watchdog that would end it later), so it runs in a child.
TEST(QuitDeathTest, ACloseRequestSavesTheInnerSizeAndEndsTheLoopWithZero) {
    // The threadsafe style runs the test program anew for the child and does not just fork, which
    // would copy a process without its other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The close is posted before the loop starts, so the loop finds it waiting. The saved values
    // are read with defaults that fail the check, such as maximized true and a width of 0, so a
    // missing key counts as wrong; keep shows that saving merges into the stored object. The
    // output is flushed by hand because _Exit runs no destructors or exit handlers, and the exit
    // code 3 means that a check failed.
    EXPECT_EXIT(
        {
            Browser b;
            ASSERT_TRUE(kv_write("window", base::Json{{"x", 5}, {"y", 6}, {"keep", true}}).ok());
            fw::App* app = b.app.get();
            base::post_to_main([app] { fw::headless::close_by_user(*app, "main"); });
            const int code = fw::AppBuilder::run(*b.app, [](fw::App& a, const fw::RunEvent& e) {
                if (e.label == "main") {
                    on_window_event(a, e);
                }
            });
            const auto saved = kv_read("window");
            const bool ok = code == 0 && saved && saved->value("keep", false) &&
                            saved->value("maximized", true) == false &&
                            saved->value("w", 0) == 1320 && saved->value("h", 0) == 860 &&
                            fw::headless::window(*b.app, "main")->state.visible == false;
            std::fflush(nullptr);
            std::_Exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
