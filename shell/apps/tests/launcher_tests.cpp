/*
 * Tests the Start menu list, the launcher list built from it and from desktop shortcuts, and the
 * commands that start programs. The list comes from a simulated query, passes through filtering
 * and sorting, and is kept both in memory and in apps.json. The fixtures collect background
 * refreshes instead of running them, so a test decides when one happens. The launcher tests add
 * real shortcut files in the desktop folders and compare the resulting names, groups and ids.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "shell/apps/apps.h"
#include "shell/apps/groups.h"
#include "shell/apps/tests/apps_fixture.h"
#include "shell/platform/platform.h"
#include "win/links.h"
#include "win/shell.h"
#include "win/sim/apps.h"
#include "win/sim/sim.h"

namespace fs = std::filesystem;
using namespace shell::apps;
using win::sim::StartApp;
using win::sim::StartAppsOutput;

namespace {

// Holds each refresh body in refreshes until a test calls it, which makes visible both that a
// refresh was asked for and how often.
struct StartMenu : shell::apps::testing::AppsApp {
    std::vector<std::function<void()>> refreshes;

    void SetUp() override {
        AppsApp::SetUp();
        test_hooks::forget_caches();
        test_hooks::set_refresh_starter(
            [this](std::function<void()> body) { refreshes.push_back(std::move(body)); });
    }
    void TearDown() override {
        // The starter from SetUp captures this fixture, so it has to be replaced before the
        // fixture is destroyed.
        test_hooks::set_refresh_starter({});
        test_hooks::forget_caches();
        AppsApp::TearDown();
    }
    fs::path apps_file() const { return shell::platform::data_subdir("state") / "apps.json"; }
    static std::vector<std::string> names(const std::vector<App>& apps) {
        std::vector<std::string> out;
        for (const auto& a : apps) {
            out.push_back(a.Name);
        }
        return out;
    }
    static void set_apps(const std::vector<std::pair<std::string, std::string>>& apps) {
        std::vector<StartApp> list;
        for (const auto& [name, id] : apps) {
            list.push_back({name, id, "", "", ""});
        }
        win::sim::set_start_apps(list);
    }
};

}  // namespace

TEST_F(StartMenu, TheQueryFiltersSortsAndDropsNeighbouringRepeats) {
    // The word uninstall hides an entry at the start, in the middle or at the end of a name,
    // whereas "Thing Uninstaller" stays. ReadMe as one word is hidden but "Read me" is not, and an
    // entry whose id is a web address is dropped.
    set_apps({
        {"b", "id-b"},
        {"A", "id-a1"},
        {"a", "id-a2"},
        {"Uninstall Thing", "u1"},
        {"UNINSTALLER Thing", "u2"},
        {"Thing Uninstall", "u3"},
        {"Thing uninstall now", "u4"},
        {"Thing Uninstaller", "kept-1"},
        {"Thing ReadMe", "r1"},
        {"Read me", "kept-2"},
        {"Site", "https://x.example/Page.URL"},
        {"Twin", "twin"},
        {"Twin", "twin"},
        {"Alpha Twin", "twin"},
        {"\u00c9clair", "e"},
    });
    auto apps = start_apps(true);
    // Sorting ignores case, so "A" and "a" stand together before "b". The two equal Twin entries
    // end up side by side and become one; "Alpha Twin" has the same id but sorts elsewhere and is
    // kept.
    EXPECT_EQ(names(apps), (std::vector<std::string>{"A", "a", "Alpha Twin", "b", "Read me",
                                                     "Thing Uninstaller", "Twin", "\u00c9clair"}));
    // The file holds exactly the text that apps_json gives for the returned list, with non-ASCII
    // letters written as they are and not as escapes.
    EXPECT_EQ(*base::read_file(apps_file()), apps_json(apps));
    EXPECT_TRUE(apps_json(apps).starts_with(R"([{"Name":"A","AppID":"id-a1"},{"Name":"a",)"));
    EXPECT_NE(apps_json(apps).find("\"\u00c9clair\""), std::string::npos);
}

TEST_F(StartMenu, OddOutputsGiveOneAppOrNoneAndKeepWhatWasThere) {
    set_apps({{"Orbit", "orbit"}, {"Kestrel", "kestrel"}});
    ASSERT_EQ(start_apps(true).size(), 2u);
    const std::string kept = *base::read_file(apps_file());
    struct Case {
        StartAppsOutput output;
        bool fail_start;
        std::vector<std::string> names;
    };
    // A lone object instead of an array still counts as one app. No output, a warning after the
    // list and a query that can't be started all give an empty answer.
    const Case cases[] = {
        {StartAppsOutput::lone_object, false, {"Orbit"}},
        {StartAppsOutput::nothing, false, {}},
        {StartAppsOutput::warning_after, false, {}},
        {StartAppsOutput::list, true, {}},
    };
    for (const Case& c : cases) {
        win::sim::set_start_apps_output(c.output);
        if (c.fail_start) {
            win::sim::fail_call("CreateProcessW:POWERSHELL", 2);
        }
        EXPECT_EQ(names(start_apps(true)), c.names) << static_cast<int>(c.output);
        win::sim::clear_failure("CreateProcessW:POWERSHELL");
        if (c.names.empty()) {
            // An empty answer must not replace the good list, or one failed query would blank the
            // menu.
            EXPECT_EQ(start_apps(false).size(), 2u) << "the cache stays";
        }
        // restore the two-app state for the next case
        win::sim::set_start_apps_output(StartAppsOutput::list);
        // The lone object case really did shrink the cached list to one app, so every round ends
        // by reading the full list again.
        ASSERT_EQ(start_apps(true).size(), 2u);
        EXPECT_EQ(*base::read_file(apps_file()), kept);
    }
}

TEST_F(StartMenu, AnInvalidByteBecomesAReplacementCharacter) {
    set_apps({{"Orbit", "orbit"}});
    win::sim::set_start_apps_output(StartAppsOutput::invalid_utf8);
    auto apps = start_apps(true);
    ASSERT_EQ(apps.size(), 1u);
    // The bad byte stands before the name and costs one character only; the entry itself survives.
    EXPECT_EQ(apps[0].Name, "\uFFFDOrbit");
}

TEST_F(StartMenu, TheFileIsServedFirstAndRefreshedInTheBackground) {
    set_apps({{"Orbit", "orbit"}});
    // An empty array is a valid stored list, so it is served as it is and Windows is asked only by
    // the refresh.
    ASSERT_TRUE(base::write_file_atomic(apps_file(), "[]").ok());
    EXPECT_TRUE(start_apps(false).empty());
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_TRUE(start_apps(false).empty()) << "served from the cache";
    EXPECT_EQ(refreshes.size(), 1u);
    // Running the collected body by hand stands for the background thread; its result replaces the
    // cached empty list.
    refreshes[0]();
    EXPECT_EQ(names(start_apps(false)), std::vector<std::string>{"Orbit"});

    // A file in the array form of the record and one that does not decode.
    test_hooks::forget_caches();
    // With the caches forgotten, the next call has to read the file again. A record may also be a
    // plain array, name first and id second.
    ASSERT_TRUE(base::write_file_atomic(apps_file(), R"([["Pair","pair"]])").ok());
    EXPECT_EQ(names(start_apps(false)), std::vector<std::string>{"Pair"});
    test_hooks::forget_caches();
    // The repeated Name key makes the record undecodable.
    ASSERT_TRUE(
        base::write_file_atomic(apps_file(), R"([{"Name":"x","AppID":"y","Name":"z"}])").ok());
    EXPECT_EQ(names(start_apps(false)), std::vector<std::string>{"Orbit"}) << "Windows was asked";
    // One refresh came from the empty file and one from the Pair file. The undecodable file adds
    // none, because the list was fetched directly.
    EXPECT_EQ(refreshes.size(), 2u);
}

TEST_F(StartMenu, ListAppsAnswersTheListAsStored) {
    set_apps({{"Orbit", "orbit"}});
    auto a = call("list_apps", R"({"refresh":true})");
    ASSERT_TRUE(a.ok) << a.body;
    EXPECT_EQ(a.body, R"([{"Name":"Orbit","AppID":"orbit"}])");
}

namespace {

// Builds on StartMenu and makes sure both the user's and the public desktop folder exist, since
// tests put shortcuts in each.
struct Launcher : StartMenu {
    fs::path desktop, common;
    void SetUp() override {
        StartMenu::SetUp();
        desktop = *win::known_folder(win::KnownFolder::desktop);
        common = *win::known_folder(win::KnownFolder::public_desktop);
        fs::create_directories(desktop);
        fs::create_directories(common);
    }
    static void link(const fs::path& at, const std::string& target, const std::string& args = "") {
        fs::create_directories(at.parent_path());
        ASSERT_EQ(win::save_shell_link(at, {target, args, ""}), 0u);
    }
    static void url(const fs::path& at, const std::string& address) {
        fs::create_directories(at.parent_path());
        ASSERT_TRUE(
            base::write_file_atomic(at, "[InternetShortcut]\r\nURL=" + address + "\r\n").ok());
    }
    // Gives "name|group" for each app, so that one comparison covers order, names and groups.
    static std::vector<std::string> rows(const std::vector<LauncherApp>& apps) {
        std::vector<std::string> out;
        for (const auto& a : apps) {
            out.push_back(a.name + "|" + a.group);
        }
        return out;
    }
};

}  // namespace

TEST_F(Launcher, StartAppsWinOverShortcutsAndFoldersAreReadInOrder) {
    set_apps({{"Orbit Music", "OrbitAudio.Orbit"}, {"Web Help", "https://help.example"}});
    // Has the same name as the Start menu app apart from case, so it is left out. The id checked
    // at the end shows that the Start menu entry is the one kept.
    link(desktop / "ORBIT MUSIC.lnk", "C:\\Orbit\\orbit.exe");
    // A link to a web page isn't listed, while the steam address on the next line is, and goes to
    // the games group.
    url(desktop / "News.url", "https://news.example");
    url(desktop / "Some Game.URL", "steam://rungameid/570");
    // Shortcuts of the same name on the two desktops are both kept, because their ids contain
    // different paths.
    link(desktop / "Twin.lnk", "C:\\twin.exe");
    link(common / "Twin.lnk", "C:\\twin.exe");
    base::write_file_atomic(desktop / "notes.txt", "x");
    GroupsFile groups = load_groups_file();
    // Group names become folder names: " A/B " is trimmed and turned into "A-B", and ".." into
    // "__", which keeps the search from climbing out of the desktop.
    groups.groups.insert(
        groups.groups.begin(),
        {{"g-1", " A/B ", "#1"}, {"g-2", "..", "#2"}, {"g-3", ".", "#3"}, {"g-4", "  ", "#4"}});
    ASSERT_TRUE(save_groups_file(groups).ok());
    link(desktop / "A-B" / "Sub Tool.lnk", "C:\\sub.exe");
    link(desktop / "Games" / "Chess.lnk", "C:\\chess.exe");
    // The folders the tidy gives ".." and the two names without a folder of their own ("." and
    // blanks share one): read, and read once.
    link(desktop / "__" / "Up Tool.lnk", "C:\\up.exe");
    link(desktop / "_" / "Dot Tool.lnk", "C:\\dot.exe");
    // Must not show up in the result, although a group is named "..".
    link(desktop / ".." / "Outside.lnk", "C:\\outside.exe");
    auto apps = build_launcher_apps(false);
    // The folder a shortcut lies in doesn't choose its group: Chess sits in Games and still lands
    // in other.
    EXPECT_EQ(rows(apps),
              (std::vector<std::string>{"Chess|other", "Dot Tool|other", "Orbit Music|media",
                                        "Some Game|games", "Sub Tool|other", "Twin|other",
                                        "Twin|other", "Up Tool|other"}));
    EXPECT_EQ(apps[5].appId, "file:" + (desktop / "Twin.lnk").string());
    EXPECT_EQ(apps[6].appId, "file:" + (common / "Twin.lnk").string());
    EXPECT_EQ(apps[2].appId, "OrbitAudio.Orbit");
}

TEST_F(Launcher, ChoicesApplyAtOnceWhileTheListWaitsForARefresh) {
    set_apps({{"Orbit Music", "orbit"}});
    EXPECT_EQ(rows(build_launcher_apps(false)), std::vector<std::string>{"Orbit Music|media"});
    ASSERT_TRUE(call("app_assign", R"({"appId":"orbit","group":"tools"})").ok);
    // Kestrel Code is known to Windows from here on but stays out of the list until the refresh
    // below, while the new group of Orbit Music shows at once.
    set_apps({{"Orbit Music", "orbit"}, {"Kestrel Code", "kestrel"}});
    EXPECT_EQ(rows(build_launcher_apps(false)), std::vector<std::string>{"Orbit Music|tools"});
    // A null group removes the choice, so the app falls back to media, the group it had at first.
    ASSERT_TRUE(call("app_assign", R"({"appId":"orbit","group":null})").ok);
    auto a = call("launcher_apps", R"({"refresh":true})");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.body, R"([{"name":"Kestrel Code","appId":"kestrel","group":"other"},)"
                      R"({"name":"Orbit Music","appId":"orbit","group":"media"}])");
}

TEST_F(Launcher, LaunchAppOpensKnownAppsAndExistingShortcutsOnly) {
    win::sim::set_start_apps(
        {{"Orbit Music", "orbit", "C:\\Program Files\\Orbit\\orbit.exe", "OrbitMain", "Orbit"},
         {"No Program", "bare", "", "", ""}});
    link(desktop / "Tool.LNK", "C:\\tool.exe");
    base::write_file_atomic(desktop / "prog.exe", "x");
    struct Case {
        std::string id;
        bool started;
    };
    // A shortcut needs the lower-case "file:" prefix, an existing file and the .lnk extension,
    // whose case doesn't matter. An existing .exe is refused, and so is a listed app without a
    // program.
    const Case cases[] = {
        {"orbit", true},
        {"unknown.app", false},
        {"bare", false},
        {"file:" + (desktop / "Tool.LNK").string(), true},
        {"file:" + (desktop / "prog.exe").string(), false},
        {"file:" + (desktop / "Gone.lnk").string(), false},
        {"FILE:" + (desktop / "Tool.LNK").string(), false},
    };
    for (const Case& c : cases) {
        auto a = call("launch_app", base::Json{{"appId", c.id}}.dump());
        // Failing to start is not a failed command: the call succeeds and its body says false.
        ASSERT_TRUE(a.ok) << a.body;
        EXPECT_EQ(a.body, c.started ? "true" : "false") << c.id;
    }
    auto launches = win::sim::launches();
    ASSERT_FALSE(launches.empty());
    EXPECT_EQ(launches[0].value("file", ""), "shell:AppsFolder\\orbit");
    EXPECT_TRUE(launches[0].contains("pid"));
}

TEST_F(Launcher, RunCommandSplitsAtTheFirstBlank) {
    struct Case {
        const char* command;
        const char* file;
        base::Json params;
    };
    // Outer blanks are trimmed and the rest is cut at its first blank, so the second blank before
    // notes.txt stays in the parameters. Without parameters the value is null, not an empty
    // string, and a blank command is still passed on with an empty file name.
    const Case cases[] = {
        {"  notepad  notes.txt ", "notepad", " notes.txt"},
        {"calc", "calc", nullptr},
        {"   ", "", nullptr},
    };
    for (const Case& c : cases) {
        const size_t before = win::sim::launches().size();
        ASSERT_TRUE(call("run_command", base::Json{{"command", c.command}}.dump()).ok);
        auto launches = win::sim::launches();
        ASSERT_EQ(launches.size(), before + 1) << c.command;
        EXPECT_EQ(launches.back().value("file", "?"), c.file);
        EXPECT_EQ(launches.back()["params"], c.params) << c.command;
    }
}
