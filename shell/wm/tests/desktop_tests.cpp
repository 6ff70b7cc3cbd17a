// The desktop tidy on a fixture desktop: the plan, then the moves with the journal written,
// failing, and a target taken between the plan and the move.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "shell/apps/groups.h"
#include "shell/services/journal.h"
#include "shell/settings/data_dir.h"
#include "shell/wm/tests/fixture.h"
#include "win/links.h"
#include "win/registry.h"
#include "win/shell.h"

namespace shell::wm::tests {
namespace {

namespace fs = std::filesystem;
using base::Json;

// Binary mode keeps the line ends as given, which matters for the .url files below. The stream is
// a temporary, so the file is closed and complete when this returns.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Builds a desktop where each item stands for one case of the plan, and supplies operations whose
// journal and launcher calls can be counted.
class Tidy : public WmTest {
  public:
    void SetUp() override {
        WmTest::SetUp();
        desk = *win::known_folder(win::KnownFolder::desktop);
        fs::create_directories(desk);
        // The extensions differ in letter case here and in the next two files, which also differ
        // in line ends and in the case of the URL key. All three must count as shortcuts.
        win::save_shell_link(desk / "App.LNK", {"C:\\Program Files\\App\\app.exe", "--fast", ""});
        write(desk / "Site.Url", "[InternetShortcut]\r\nURL=https://example.org/\r\n");
        write(desk / "Lower.url", "[InternetShortcut]\nurl=https://example.org/\n");
        write(desk / "Notes.txt", "not a shortcut");
        win::save_shell_link(desk / "Dots.lnk", {"C:\\dots.exe", "", ""});
        win::save_shell_link(desk / "Taken.lnk", {"C:\\taken.exe", "", ""});
        // Occupies the destination of Taken.lnk, so the plan has to skip that shortcut. It also
        // makes "Other" a folder that exists before any tidy.
        write(desk / "Other" / "Taken.lnk", "already there");
        fs::create_directories(desk / "Games");
        // A shortcut already inside a folder must stay out of the plan.
        win::save_shell_link(desk / "Games" / "Inside.lnk", {"C:\\inside.exe", "", ""});
        // Shortcuts on the public desktop are counted, here 2, but get no row among the moves.
        const auto pub = *win::known_folder(win::KnownFolder::public_desktop);
        fs::create_directories(pub);
        win::save_shell_link(pub / "Shared.lnk", {"C:\\shared.exe", "", ""});
        write(pub / "Shared web.url", "[InternetShortcut]\nURL=https://example.org/\n");
        const auto file = [&](const char* name) { return "file:" + (desk / name).string(); };
        // Just "ab" and "dots" are defined groups. The ids "removed" and "other" match none, so
        // their shortcuts go to the folder Other. Both names need changing to serve as folders:
        // "A/B" becomes "A-B" and ".." becomes "__".
        const Json groups{
            {"groups", Json::array({Json{{"id", "ab"}, {"name", "A/B"}, {"color", "#ffffff"}},
                                    Json{{"id", "dots"}, {"name", ".."}, {"color", "#000000"}}})},
            {"assign", Json{{file("App.LNK"), "ab"},
                            {file("Site.Url"), "removed"},
                            {file("Lower.url"), "ab"},
                            {file("Dots.lnk"), "dots"},
                            {file("Taken.lnk"), "other"}}}};
        write(apps::groups_file_path(), groups.dump());
    }
    // Builds the row expected in a plan. group is the name as shown and folder the name on disk,
    // which differ for "A/B" and "A-B".
    Json move(const char* file, const char* name, const char* group, const std::string& folder) {
        return Json{{"file", file},
                    {"from", (desk / file).string()},
                    {"group", group},
                    {"name", name},
                    {"to", (desk / folder / file).string()}};
    }
    // The plan is the real one; the journal and the launcher are replaced. The lambdas hold this,
    // so the result must not outlive the fixture.
    TidyOps ops() {
        TidyOps o;
        o.plan = plan_desktop_tidy;
        o.record_change = [this](const Json& entry) -> base::Status {
            // The entry is kept before the failure is returned, so entries counts attempts, failed
            // ones included.
            entries.push_back(entry);
            if (journal_fails) {
                return base::err("Access is denied. (os error 5)");
            }
            return {};
        };
        o.rebuild_launcher = [this] { ++rebuilds; };
        return o;
    }

    fs::path desk;
    std::vector<Json> entries;
    bool journal_fails = false;
    int rebuilds = 0;
};

TEST_F(Tidy, ThePlanNamesEveryShortcutsFolderAndWhatCannotMove) {
    const Json plan = plan_desktop_tidy();
    EXPECT_EQ(plan["desktop"], desk.string());
    EXPECT_EQ(plan["publicCount"], 2);
    EXPECT_EQ(plan["iconsHidden"], false);
    // Keyed by file name, because the rows follow the folder's own listing order.
    std::map<std::string, Json> moves;
    for (const auto& m : plan["moves"]) {
        moves[m["file"]] = m;
    }
    // Five shortcuts lie directly on the desktop; Taken.lnk is skipped, which leaves 4. Notes.txt
    // and the shortcut inside Games do not count.
    EXPECT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves["App.LNK"], move("App.LNK", "App", "A/B", "A-B"));
    EXPECT_EQ(moves["Site.Url"], move("Site.Url", "Site", "Other", "Other"));
    EXPECT_EQ(moves["Lower.url"], move("Lower.url", "Lower", "A/B", "A-B"));
    // A group named ".." gets a folder inside the desktop, never the desktop's parent.
    EXPECT_EQ(moves["Dots.lnk"], move("Dots.lnk", "Dots", "..", "__"));
    EXPECT_EQ(plan["skipped"],
              Json::parse(
                  R"([{"file":"Taken.lnk","reason":"Other already has a file with this name"}])"));
    // Checked on the text, where the order of the keys shows.
    EXPECT_TRUE(plan.dump().starts_with("{\"desktop\":"));

    win::reg_set_value(win::RegRoot::current_user,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                       "HideIcons", win::RegValue::dword(1));
    // Failing to find the public desktop costs just its count, which becomes 0; the plan is still
    // made.
    win::sim::fail_call("SHGetKnownFolderPath:PublicDesktop", 2);
    const Json again = plan_desktop_tidy();
    EXPECT_EQ(again["iconsHidden"], true);
    EXPECT_EQ(again["publicCount"], 0);

    // Without the user's own desktop there is no plan. The plan carries the reason as an object,
    // and tidy_desktop turns it into a failure with the same text.
    win::sim::fail_call("SHGetKnownFolderPath:Desktop", 2);
    EXPECT_EQ(plan_desktop_tidy(),
              Json::parse(R"({"error":"Could not find your desktop folder."})"));
    EXPECT_EQ(tidy_desktop({"App.LNK"}, ops()).error(), "Could not find your desktop folder.");
}

TEST_F(Tidy, MovesTheTickedShortcutsAndJournalsThem) {
    // Five names are ticked and three move. Taken.lnk was skipped by the plan and Gone.lnk does
    // not exist; neither has a row to move, and neither is reported as an error.
    auto done = tidy_desktop({"App.LNK", "Lower.url", "Dots.lnk", "Taken.lnk", "Gone.lnk"}, ops());
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(*done, Json::parse(R"({"errors":[],"moved":3})"));
    EXPECT_TRUE(fs::exists(desk / "A-B" / "App.LNK"));
    EXPECT_TRUE(fs::exists(desk / "A-B" / "Lower.url"));
    EXPECT_TRUE(fs::exists(desk / "__" / "Dots.lnk"));
    EXPECT_FALSE(fs::exists(desk.parent_path() / "Dots.lnk"));
    EXPECT_TRUE(fs::exists(desk / "Taken.lnk"));
    // This one had a row in the plan but was not ticked, so it stays.
    EXPECT_TRUE(fs::exists(desk / "Site.Url"));
    // One call writes one entry for all its moves, not one for each file.
    ASSERT_EQ(entries.size(), 1u);
    const auto moved = [&](const char* file, const char* folder) {
        return Json{{"from", (desk / file).string()}, {"to", (desk / folder / file).string()}};
    };
    // Three moves need two new folders, since A-B takes two of the files.
    const Json expected{
        {"kind", "desktopmove"},
        {"tweak", "app:desktop-tidy"},
        {"moves", Json::array({moved("App.LNK", "A-B"), moved("Dots.lnk", "__"),
                               moved("Lower.url", "A-B")})},
        {"createdDirs", Json::array({(desk / "A-B").string(), (desk / "__").string()})}};
    // The desktop folder lists in its own order; the moves and folders follow it.
    Json got = entries[0];
    // Sorting by text puts App.LNK before Dots.lnk before Lower.url, and A-B before __, the order
    // in which the expected arrays are written.
    const auto by_text = [](const Json& a, const Json& b) { return a.dump() < b.dump(); };
    std::sort(got["moves"].begin(), got["moves"].end(), by_text);
    std::sort(got["createdDirs"].begin(), got["createdDirs"].end(), by_text);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rebuilds, 1);

    entries.clear();
    // With nothing ticked there is nothing to journal, yet the launcher is rebuilt again, from 1
    // to 2.
    EXPECT_EQ(*tidy_desktop({}, ops()), Json::parse(R"({"errors":[],"moved":0})"));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(Tidy, AJournalThatCannotBeWrittenPutsEveryShortcutBack) {
    journal_fails = true;
    auto done = tidy_desktop({"App.LNK", "Site.Url"}, ops());
    // The journal's own error text reaches the caller unchanged.
    EXPECT_EQ(done.error(), "Access is denied. (os error 5)");
    EXPECT_TRUE(fs::exists(desk / "App.LNK"));
    EXPECT_TRUE(fs::exists(desk / "Site.Url"));
    // Undoing the moves also removes the folder this call had created.
    EXPECT_FALSE(fs::exists(desk / "A-B"));
    // The folder that was there before stays, with what it held.
    EXPECT_TRUE(fs::exists(desk / "Other" / "Taken.lnk"));
    // A tidy that was undone leaves the launcher as it was.
    EXPECT_EQ(rebuilds, 0);
}

TEST_F(Tidy, ATargetTakenAfterThePlanIsNeverReplaced) {
    TidyOps o = ops();
    // The file is written after the real plan is made, so the plan still says App.LNK can move.
    // This forces the check at the moment of the move.
    o.plan = [this] {
        Json plan = plan_desktop_tidy();
        write(desk / "A-B" / "App.LNK", "arrived meanwhile");
        return plan;
    };
    auto done = tidy_desktop({"App.LNK", "Lower.url"}, o);
    ASSERT_TRUE(done.ok());
    // The blocked file gives an error of its own and does not stop Lower.url, which makes the 1
    // move.
    EXPECT_EQ((*done)["errors"],
              Json::parse(R"(["App.LNK: a file with this name is already there"])"));
    EXPECT_EQ((*done)["moved"], 1);
    // The content is read because mere existence would not tell the earlier file from a replaced
    // one.
    std::ifstream in(desk / "A-B" / "App.LNK");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "arrived meanwhile");
    EXPECT_TRUE(fs::exists(desk / "App.LNK"));
    // The folder was there before this call made it: it is not listed as created.
    EXPECT_EQ(entries.at(0)["createdDirs"], Json::array());
}

// The tidy moves only into a folder directly inside the desktop, whatever a plan says.
TEST_F(Tidy, APlanPointingOutOfTheDesktopMovesNothing) {
    TidyOps o = ops();
    o.plan = [this] {
        Json plan = plan_desktop_tidy();
        for (auto& m : plan["moves"]) {
            if (m["file"] == "Dots.lnk") {
                // Rewrites one planned target to the parent of the desktop, a place the real plan
                // does not give.
                m["to"] = (desk / ".." / "Dots.lnk").string();
            }
        }
        return plan;
    };
    auto done = tidy_desktop({"Dots.lnk"}, o);
    ASSERT_TRUE(done.ok());
    // A refused target counts as an error for that file, so the call as a whole succeeds. With no
    // move made, nothing is journaled.
    EXPECT_EQ(*done, Json::parse(R"({"errors":["Dots.lnk: unexpected destination"],"moved":0})"));
    EXPECT_TRUE(fs::exists(desk / "Dots.lnk"));
    EXPECT_TRUE(entries.empty());
}

TEST_F(Tidy, TheJournalGetsItsIdTimeAndUndoneFlag) {
    // This goes through the real journal, not the fixture's replacement. The caller passes just
    // its own fields; id, time and undone flag are added on writing, and a later entry goes after
    // the earlier ones.
    ASSERT_TRUE(services::record_change(Json{{"kind", "desktopmove"}}).ok());
    ASSERT_TRUE(services::record_change(Json{{"kind", "other"}}).ok());
    std::ifstream in(settings::data_dir() / "changes.json");
    const Json journal = Json::parse(in);
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0]["kind"], "desktopmove");
    EXPECT_EQ(journal[0]["undone"], false);
    EXPECT_TRUE(journal[0]["id"].get<std::string>().starts_with("app-"));
    EXPECT_TRUE(journal[0]["ts"].is_string());
}

}  // namespace
}  // namespace shell::wm::tests
