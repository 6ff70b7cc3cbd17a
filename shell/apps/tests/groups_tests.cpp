/*
 * Tests the groups file from reading to saving, the commands that change it, and the rules that
 * give an app its group. The fixture writes raw text to groups_file_path() and compares what
 * load_groups_file() makes of it; saves are tested both directly and through app_assign and
 * groups_save, whose answer, event and file must agree. Classification and folder names need no
 * app, so their tests are plain ones; the browser test works on a process-wide cache and clears it
 * before and after.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "base/utf.h"
#include "shell/apps/groups.h"
#include "shell/apps/tests/apps_fixture.h"
#include "win/registry.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::apps;

namespace {

struct Groups : shell::apps::testing::AppsApp {
    fs::path file() const { return groups_file_path(); }
    void write(const std::string& text) { ASSERT_TRUE(base::write_file_atomic(file(), text).ok()); }
    std::vector<std::string> ids(const GroupsFile& f) {
        std::vector<std::string> out;
        for (const auto& g : f.groups) {
            out.push_back(g.id);
        }
        return out;
    }
};

std::vector<std::string> builtin_ids() {
    std::vector<std::string> out;
    for (const auto& g : builtin_groups()) {
        out.push_back(g.id);
    }
    return out;
}

}  // namespace

TEST_F(Groups, MissingFileReadsAsTheBuiltInGroupsAndWritesNothing) {
    auto a = call("groups_get");
    ASSERT_TRUE(a.ok) << a.body;
    EXPECT_TRUE(
        a.body.starts_with(R"({"groups":[{"id":"games","name":"Games","color":"#f28c38"},)"));
    EXPECT_NE(a.body.find(R"({"id":"other","name":"Other","color":"#5c6370"}],"assign":{}})"),
              std::string::npos);
    // The order counts: absent built-in groups are added in this order when a file is read or
    // saved.
    EXPECT_EQ(builtin_ids(),
              (std::vector<std::string>{"games", "launchers", "browsers", "chat", "creative",
                                        "media", "dev", "tools", "other"}));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Groups, ReadingKeepsTheFilesGroupsAndFallsBackOnAnyFault) {
    struct Case {
        const char* text;
        std::vector<std::string> ids;  // empty: the built-in groups only
        size_t assigned;
    };
    // A file's own groups come first and the absent built-in ones follow in their usual order.
    const std::vector<std::string> user_first = {"g-1",   "games",    "launchers", "browsers",
                                                 "chat",  "creative", "media",     "dev",
                                                 "tools", "other"};
    // The file names all nine itself, so nothing is added and its order stands, with games at the
    // end.
    const std::vector<std::string> games_last = {
        "launchers", "browsers", "chat", "creative", "media", "dev", "tools", "other", "games"};
    // Unknown fields, a leading byte-order mark and a missing group list are accepted. A choice
    // naming an unknown group still counts on reading: x to nowhere gives 1. One bad entry refuses
    // the whole file: a missing colour, a repeated name field, a number where text belongs or a
    // byte that is not UTF-8 leaves the built-in groups and no choices.
    const Case cases[] = {
        {R"({"groups":[{"id":"g-1","name":"Mine","color":"#123456"}]})", user_first, 0},
        {"\xEF\xBB\xBF{\"groups\":[{\"id\":\"g-1\",\"name\":\"Mine\",\"color\":\"#1\"}],"
         "\"assign\":{\"a\":\"g-1\"}}",
         user_first, 1},
        {R"({"groups":[{"id":"launchers","name":"L","color":"#1"},{"id":"browsers","name":"B","color":"#1"},
            {"id":"chat","name":"C","color":"#1"},{"id":"creative","name":"Cr","color":"#1"},
            {"id":"media","name":"M","color":"#1"},{"id":"dev","name":"D","color":"#1"},
            {"id":"tools","name":"T","color":"#1"},{"id":"other","name":"O","color":"#1"},
            {"id":"games","name":"Play","color":"#000000","extra":1}],"unknown":[1]})",
         games_last, 0},
        {R"({"assign":{"x":"nowhere"}})", {}, 1},
        {R"({"groups":[{"id":"g-1","name":"Mine"}]})", {}, 0},
        {R"({"groups":[{"id":"g-1","name":"Mine","color":"#1","name":"Again"}]})", {}, 0},
        {R"({"groups":[{"id":"g-1","name":7,"color":"#1"}]})", {}, 0},
        {R"({"groups":[],"assign":{"a":1}})", {}, 0},
        {"not json", {}, 0},
        {"{\"groups\":[{\"id\":\"g\xff\",\"name\":\"n\",\"color\":\"c\"}]}", {}, 0},
    };
    for (const Case& c : cases) {
        write(c.text);
        GroupsFile f = load_groups_file();
        EXPECT_EQ(ids(f), c.ids.empty() ? builtin_ids() : c.ids) << c.text;
        EXPECT_EQ(f.assign.size(), c.assigned) << c.text;
        auto on_disk = base::read_file(file());
        EXPECT_EQ(*on_disk, c.text) << "a read never repairs the file";
    }
    // The entry in the file wins over the built-in one of the same id: games keeps the name Play
    // and the colour #000000, and the extra field is dropped.
    write(cases[2].text);
    const Group games = load_groups_file().groups.back();
    EXPECT_EQ(games, (Group{"games", "Play", "#000000"}));
}

TEST_F(Groups, SavingNormalisesNamesGroupsAndChoices) {
    GroupsFile in;
    // A name of white space alone falls back to the id, here g-1. The other names are trimmed and
    // cut to 24 characters, so the 30 x's lose six.
    in.groups = {{"g-1", "  \u00a0 \t", "#1"},
                 {"g-2", "  Padded name\u3000", "#2"},
                 {"g-3", std::string(30, 'x'), "#3"},
                 // 26 characters of two bytes each: cut by characters, not bytes
                 {"g-4",
                  "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                  "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                  "\u00e9\u00e9\u00e9\u00e9",
                  "#4"},
                 {"games", "Games", "#f28c38"},
                 {"g-1", "Twice", "#5"}};
    // The choice gone names no known group and is dropped. The choice builtin points at media,
    // which this input lacks, and is kept because the added built-in groups count as well.
    in.assign = {{"kept", "g-2"}, {"gone", "nowhere"}, {"builtin", "media"}};
    auto saved = save_groups_file(in);
    ASSERT_TRUE(saved.ok()) << saved.error();
    const auto& g = saved->groups;
    // Six groups were given, the second g-1 included; games is among them, so eight of the nine
    // built-in ones are added.
    ASSERT_EQ(g.size(), 6u + 8u);
    EXPECT_EQ(g[0].name, "g-1");
    EXPECT_EQ(g[1].name, "Padded name");
    EXPECT_EQ(g[2].name, std::string(24, 'x'));
    EXPECT_EQ(base::utf8_length(g[3].name), 24u);
    EXPECT_EQ(g[5].name, "Twice") << "groups are never de-duplicated";
    EXPECT_EQ(g.back(), (Group{"other", "Other", "#5c6370"}));
    // The added groups start at 6 without games: launchers, browsers, chat, creative, then media
    // at 10.
    EXPECT_EQ(g[6 + 4], (Group{"media", "Media", "#e8c45a"}));
    EXPECT_EQ(saved->assign,
              (std::map<std::string, std::string>{{"builtin", "media"}, {"kept", "g-2"}}));
    EXPECT_EQ(load_groups_file(), *saved);
    auto text = base::read_file(file());
    EXPECT_TRUE(text->starts_with("{\n  \"groups\": [\n    {\n      \"id\": \"g-1\",\n"));
    EXPECT_NE(text->find("\"assign\": {\n    \"builtin\": \"media\",\n"), std::string::npos);

    auto empty = save_groups_file({});
    ASSERT_TRUE(empty.ok());
    EXPECT_NE(base::read_file(file())->find("\"assign\": {}"), std::string::npos);
}

TEST_F(Groups, SaveAndAssignAnnounceTheSavedFile) {
    struct Case {
        const char* command;
        const char* args;
        const char* assigned;  // the app's group in the answer, "" for none
    };
    // The cases run in turn on one file, so there is something to clear: g-none undoes chat, and
    // null undoes dev. An unknown group, null and an absent argument all leave the app without a
    // choice.
    const Case cases[] = {
        {"app_assign", R"({"appId":"file:C:\\x.lnk","group":"chat"})", "chat"},
        {"app_assign", R"({"appId":"file:C:\\x.lnk","group":"g-none"})", ""},
        {"app_assign", R"({"appId":"file:C:\\x.lnk","group":"dev"})", "dev"},
        {"app_assign", R"({"appId":"file:C:\\x.lnk","group":null})", ""},
        {"app_assign", R"({"appId":"file:C:\\x.lnk"})", ""},
        {"groups_save",
         R"({"file":{"groups":[{"id":"g-7","name":"Seven","color":"#7"}],"assign":{"file:C:\\x.lnk":"g-7"}}})",
         "g-7"},
    };
    fw::WindowOptions o;
    o.label = "settings";
    ASSERT_TRUE(app->build_window(o).ok());
    for (const Case& c : cases) {
        hl::clear_events(*app);
        auto a = call(c.command, c.args);
        ASSERT_TRUE(a.ok) << a.body;
        auto answer = base::parse_json(a.body);
        ASSERT_TRUE(answer);
        const auto& assign = (*answer)["assign"];
        if (*c.assigned) {
            EXPECT_EQ(assign.value("file:C:\\x.lnk", ""), c.assigned) << c.args;
        } else {
            EXPECT_FALSE(assign.contains("file:C:\\x.lnk")) << c.args;
        }
        // Runs what waits on the main queue first, so an event posted there is counted.
        base::drain_main_queue();
        auto events = hl::events(*app);
        ASSERT_FALSE(events.empty()) << c.args;
        EXPECT_EQ(events.back().name, "groups://changed");
        EXPECT_EQ(events.back().payload_text, a.body);
        // The answer, the event's payload and the file read back must give the same text.
        EXPECT_EQ(groups_json(load_groups_file()), a.body);
    }
}

TEST_F(Groups, UndecodableArgumentsAreRefusedBeforeAnythingIsWritten) {
    // The third reason is empty and so is found in any text; only the opening of the message is
    // compared there.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"file":{"groups":[{"id":"g","name":"n"}]}})", "missing field `color`"},
        {R"({"file":{"assign":{"a":5}}})", "invalid type"},
        {R"({"file":[]})", ""},
        {R"({"file":"x"})", "invalid type"},
    };
    fw::WindowOptions o;
    o.label = "settings";
    ASSERT_TRUE(app->build_window(o).ok());
    for (const auto& [args, reason] : cases) {
        hl::clear_events(*app);
        auto a = call("groups_save", args);
        EXPECT_FALSE(a.ok) << args;
        EXPECT_TRUE(a.body.starts_with("invalid args `file` for command `groups_save`: "))
            << a.body;
        EXPECT_NE(a.body.find(reason), std::string::npos) << a.body;
        base::drain_main_queue();
        EXPECT_TRUE(hl::events(*app).empty());
        EXPECT_FALSE(fs::exists(file()));
    }
    EXPECT_FALSE(call("app_assign", R"({"appId":3})").ok);
}

TEST_F(Groups, AFailedWriteAnswersItsTextAndSendsNothing) {
    fw::WindowOptions o;
    o.label = "settings";
    ASSERT_TRUE(app->build_window(o).ok());
    // A folder with something in it stands at the file's path, so the rename that ends a save
    // cannot replace it.
    fs::create_directories(file() / "in-the-way");
    hl::clear_events(*app);
    auto a = call("app_assign", R"({"appId":"x","group":"chat"})");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.body.find("(os error "), std::string::npos) << a.body;
    base::drain_main_queue();
    EXPECT_TRUE(hl::events(*app).empty());
}

TEST_F(Groups, AnUnreadableFileIsKeptAsBadBeforeTheSaveReplacesIt) {
    const fs::path bad = fs::path(file()) += ".bad";
    write("{\"older\":");
    ASSERT_TRUE(base::write_file_atomic(bad, "an older bad file").ok());
    // Valid JSON, but the group lacks its name and colour, so the file is refused as a whole. Its
    // choice for a does not reach the new file and survives only in the .bad copy.
    write("{\"groups\":[{\"id\":\"g\"}],\"assign\":{\"a\":\"chat\"}}");
    ASSERT_TRUE(call("app_assign", R"({"appId":"b","group":"dev"})").ok);
    EXPECT_EQ(*base::read_file(bad), "{\"groups\":[{\"id\":\"g\"}],\"assign\":{\"a\":\"chat\"}}");
    EXPECT_EQ(load_groups_file().assign, (std::map<std::string, std::string>{{"b", "dev"}}));
    // A readable file is not kept: the .bad stays as it was.
    ASSERT_TRUE(call("app_assign", R"({"appId":"c","group":"dev"})").ok);
    EXPECT_EQ(*base::read_file(bad), "{\"groups\":[{\"id\":\"g\"}],\"assign\":{\"a\":\"chat\"}}");
}

TEST(Classification, PicksTheFirstMatchingRule) {
    struct Case {
        const char* name;
        const char* id;
        const char* target;
        const char* group;
    };
    // The first match decides, so narrow rules must come before broad ones: Minecraft Launcher
    // before Minecraft, Notepad++ before Notepad, one steam target before the steam targets that
    // mean games. Names match by whole words: Steam Link is a launcher and Steamworks Tool is not,
    // Git Bash is dev and GitHub Desktop is other. The id or the target can decide when the name
    // says nothing: Anything becomes a browser through the Chrome path in its target.
    const Case cases[] = {
        {"Wallpaper", "file:C:\\Users\\u\\Desktop\\WE.url", "steam://rungameid/431960", "creative"},
        {"Some Game", "file:C:\\d\\g.url", "steam://rungameid/570", "games"},
        {"Steam", "Valve.Steam", "", "launchers"},
        {"Steam Link", "x", "", "launchers"},
        {"Steamworks Tool", "x", "", "other"},
        {"Minecraft Launcher", "x", "", "launchers"},
        {"Minecraft", "x", "", "games"},
        {"Roblox Player", "x", "", "games"},
        {"Roblox Studio", "x", "", "creative"},
        {"Photoshop", "x", "", "creative"},
        {"Photos", "x", "", "media"},
        {"Notepad++", "x", "", "dev"},
        {"Notepad", "x", "", "tools"},
        {"Git", "x", "", "dev"},
        {"Git Bash", "x", "", "dev"},
        {"GitHub Desktop", "x", "", "other"},
        {"System Information", "x", "", "tools"},
        {"Systems", "x", "", "other"},
        {"Opera GX Browser", "x", "", "browsers"},
        {"Anything", "file:C:\\d\\a.lnk", "C:\\Program Files\\Google\\Chrome\\chrome.exe",
         "browsers"},
        {"Internet Explorer", "x", "", "other"},
        {"Thing", "Microsoft.WebBrowser", "", "browsers"},
        {"Signal", "x", "", "chat"},
        {"Signals Lab", "x", "", "other"},
        {"DISCORD PTB", "x", "", "chat"},
        {"Game", "file:C:\\d\\g.lnk", "D:\\SteamApps\\Common\\g\\g.exe", "games"},
        {"\u00c9DITEUR", "x", "", "other"},
        {"", "", "", "other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_app_group(c.name, c.id, c.target), c.group) << c.name;
    }
}

TEST(Classification, RegisteredBrowsersAreReadOnce) {
    win::sim::TestRoot root;
    // The list of browsers is kept for the whole process, so one filled by an earlier test would
    // hide the keys made below.
    test_hooks::forget_registered_browsers();
    const std::string key = "SOFTWARE\\Clients\\StartMenuInternet";
    using win::RegRoot;
    using win::RegValue;
    ASSERT_EQ(win::reg_set_value(RegRoot::local_machine, key + "\\Google Chrome", "",
                                 RegValue::sz("Google Chrome")),
              0u);
    ASSERT_EQ(win::reg_set_value(RegRoot::local_machine, key + "\\IEXPLORE.EXE", "",
                                 RegValue::sz("Internet Explorer")),
              0u);
    // No default value is set here, so the key's own name has to serve: Quill Web Beta is matched
    // by it.
    ASSERT_EQ(win::reg_create_key(RegRoot::current_user, key + "\\Quill Web"), 0u);
    ASSERT_EQ(win::reg_set_value(RegRoot::current_user, key + "\\Blank", "", RegValue::sz("")), 0u);
    EXPECT_EQ(classify_app_group("Google Chrome", "Chrome", ""), "browsers");
    EXPECT_EQ(classify_app_group("Quill Web Beta", "x", ""), "browsers");
    // Registered above like the others, yet expected to stay out of the browsers.
    EXPECT_EQ(classify_app_group("Internet Explorer", "x", ""), "other");
    EXPECT_EQ(classify_app_group("Unrelated", "x", ""), "other") << "an empty name is skipped";
    // Made after the first classification has read the list, so it goes unnoticed.
    ASSERT_EQ(win::reg_create_key(RegRoot::current_user, key + "\\Later Browser"), 0u);
    EXPECT_EQ(classify_app_group("Later Browser", "x", ""), "other") << "read once per process";
    test_hooks::forget_registered_browsers();
}

// Whatever a group is named, its folder is one folder inside the desktop, the same one for the
// tidy and the launcher.
TEST(GroupFolderName, NamesThatAreNoFolderOfTheirOwnMapToSafeOnes) {
    // Slashes turn into dashes, so a name can't climb out of its folder. Names of dots alone
    // become as many underscores once trimmed (three dots give three), and blank ones a single
    // underscore. Windows device names get an underscore in front in upper or lower case, also
    // with an extension or a superscript digit; COM0, COM10 and Console are not reserved and stay
    // as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"Games", "Games"},
        {"A/B", "A-B"},
        {"..\\..\\Windows", "..-..-Windows"},
        {"../x", "..-x"},
        {"..", "__"},
        {".", "_"},
        {" ... ", "___"},
        {"", "_"},
        {"   ", "_"},
        {"CON", "_CON"},
        {"nul", "_nul"},
        {"Aux.txt", "_Aux.txt"},
        {"com1", "_com1"},
        {"LPT9", "_LPT9"},
        {"COM\u00b2", "_COM\u00b2"},
        {"conin$", "_conin$"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"Console", "Console"},
        {"Nullable", "Nullable"},
        {".hidden", ".hidden"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(group_folder_name(in), out) << in;
    }
}

TEST(SanitizeFileName, ReplacesForbiddenCharactersInPlaceAndTrims) {
    // Each forbidden character becomes one dash, so neighbours give two: the > and | after a turn
    // into --. White space is trimmed at the ends only. An empty result and two dots come back as
    // they are; group_folder_name is what turns those into usable names.
    const std::pair<const char*, const char*> cases[] = {
        {"Games: what?", "Games- what-"},   {"<a>|b\\c/d\"e*", "-a--b-c-d-e-"},
        {"  \u3000Media\t ", "Media"},      {"   ", ""},
        {"tab\x01inside", "tab\x01inside"}, {"..", ".."},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(sanitize_file_name(in), out) << in;
    }
}
