/*
 * Exercises undo_all_changes, which walks the change journal from the newest entry to the oldest,
 * reverses the kinds it knows itself and hands the rest to an undo script. The tests save a
 * journal, plan failures in Fakes, run the undo and compare the answer, the recorded steps and the
 * undone mark of each entry. Fakes replaces the neighbours, PowerShell, powercfg and the script,
 * while registry, settings, files and journal are those of the simulated machine. An entry is
 * marked only if its reversal worked, so a later undo tries the others again. The last test goes
 * through the commands a page calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "shell/optimiser/start_entry.h"
#include "shell/optimiser/store_apps.h"
#include "shell/optimiser/undo.h"
#include "shell/services/journal.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/sim.h"

namespace shell::optimiser {
namespace {

namespace fs = std::filesystem;
using base::Json;

// Every step the undo takes outside the journal, as "step argument", and what it answers.
struct Fakes {
    std::vector<std::string> steps;
    std::map<std::string, std::string> fail;  // step name → its error text
    // By default the script succeeds without reverting anything, so the counts in the answer are
    // the undo's own.
    Json script_result = Json{{"ok", true}, {"reverted", 0}, {"errors", Json::array()}};
    // When set, the run fails as a whole. That differs from a script_result with ok false, where
    // the script ran and lists its errors.
    std::optional<std::string> script_error;
    std::vector<bool> script_runs;  // the elevated flag of each run
    int settings_events = 0;

    base::Status step(const std::string& name, const std::string& arg) {
        // Recorded before the planned failure is looked up, so failed steps are listed too. A step
        // without an argument keeps the space, which is why the tests expect "close_livewall "
        // with a blank at its end.
        steps.push_back(name + " " + arg);
        // A planned failure stays in force for each later call of that name until the test clears
        // it.
        if (auto f = fail.find(name); f != fail.end()) {
            return base::err(f->second);
        }
        return {};
    }

    UndoOps ops() {
        // Starts from the real operations, so whatever is not replaced below keeps its normal
        // behaviour. The lambdas hold this, so the Fakes object must outlive the returned
        // operations.
        UndoOps o = system_undo_ops();
        o.neighbours.close_livewall = [this] { return step("close_livewall", ""); };
        o.neighbours.apply_wallpaper_on_thread = [this](const std::string& p, int32_t pos) {
            return step("apply_wallpaper", p + " " + std::to_string(pos));
        };
        o.neighbours.restore_wallpaper_engine = [this](const std::string& p) {
            return step("restore_wallpaper_engine", p);
        };
        o.run_ps_command = [this](std::string_view c) -> base::Result<std::string> {
            if (auto s = step("ps", std::string(c)); !s) {
                return base::err(s.error());
            }
            return std::string();
        };
        o.shell_open = [this](std::string_view t) { return step("open", std::string(t)).ok(); };
        o.run_powercfg = [this](const std::vector<std::string>& a) -> base::Result<std::string> {
            std::string joined;
            for (const auto& x : a) {
                // Joins the arguments with single spaces, so a step reads like "powercfg
                // /setactive" followed by the plan's id.
                joined += (joined.empty() ? "" : " ") + x;
            }
            if (auto s = step("powercfg", joined); !s) {
                return base::err(s.error());
            }
            return std::string();
        };
        o.run_undo_script = [this](bool elevated) -> base::Result<Json> {
            // Noted before a planned error returns, so a test can check the elevation of a failed
            // run as well.
            script_runs.push_back(elevated);
            if (script_error) {
                return base::err(*script_error);
            }
            return script_result;
        };
        o.settings_changed = [this] { ++settings_events; };
        return o;
    }
};

class UndoAll : public ::testing::Test {
  protected:
    // Declared before the fakes, so the simulated machine exists before them and is destroyed
    // after them.
    win::sim::TestRoot root_;
    Fakes fakes;

    void SetUp() override {
        // The settings store is reached through a global function, so it is started anew for each
        // test and nothing carries over from the one before.
        settings::start_fresh_settings_store();
        // With the setting on, the first undo of a test has something to turn off, even when the
        // journal is empty.
        set_start(true);
    }
    static void set_start(bool on) {
        ASSERT_TRUE(settings::settings_store()
                        .update([on](settings::Settings& s) {
                            s.startWithWindows = on;
                            return true;
                        })
                        .ok());
    }
    // Replaces the whole journal, so a loop can call it again to get open entries back. A failed
    // ASSERT leaves only this helper, not the test that called it.
    static void journal(const char* json) {
        ASSERT_TRUE(services::save_changes(Json::parse(json).get<std::vector<Json>>()).ok());
    }
    static std::vector<Json> undone() {
        std::vector<Json> out;
        for (const auto& e : services::load_changes()) {
            // Gives null for an entry without the field, so the result shows by position which
            // entries were never marked.
            out.push_back(e.value("undone", Json()));
        }
        return out;
    }
    // For undos that must give an answer. Tests that expect the whole undo to fail call
    // undo_all_changes themselves, because an error is reported as a test failure here.
    Json run() {
        auto r = undo_all_changes(fakes.ops());
        EXPECT_TRUE(r.ok()) << r.error();
        return r.ok() ? *r : Json();
    }
    static fs::path desktop() { return root_path() / "Desktop"; }
    static fs::path root_path() { return fs::path(std::getenv("USERPROFILE")); }
    static fs::path store_apps() {
        return *win::sim::native_path("C:\\Program Files\\WindowsApps");
    }
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
};

TEST_F(UndoAll, AnEmptyJournalRunsNothingAndStillTurnsTheStartEntryOff) {
    EXPECT_EQ(run(), Json::parse(R"({"ok": true, "reverted": 0})"));
    EXPECT_TRUE(fakes.script_runs.empty());
    EXPECT_FALSE(settings::load_settings().startWithWindows);
    // The setting went from on to off, which is one change and so one event.
    EXPECT_EQ(fakes.settings_events, 1);
    // Nothing changed the second time: no event for it.
    run();
    EXPECT_EQ(fakes.settings_events, 1);
}

TEST_F(UndoAll, ReversesEachOfItsKindsNewestFirstWithoutTheScript) {
    // The picture must exist and lie in the backups folder of the shell's data: a path elsewhere,
    // such as C:\lock.jpg, is refused in a later test.
    const fs::path picture = settings::data_dir() / "backups" / "kept-lock.jpg";
    touch(picture);
    // Creates a real Run value together with its journal entry, which becomes the oldest one in
    // the list.
    ASSERT_TRUE(set_start_with_windows(true).ok());
    auto entries = services::load_changes();
    const Json more = Json::parse(R"([
        {"kind": "cursors", "tweak": "app:cursors", "previous": {"Arrow": "a.cur"}},
        {"kind": "soundscheme", "tweak": "app:soundscheme", "previous": {".Default": "b.wav"}},
        {"kind": "wallpaper", "tweak": "app:wallpaper", "previous": "C:\\w.jpg",
         "previousPosition": 2},
        {"kind": "wallpaper", "tweak": "app:wallpaper", "previous": "", "previousPosition": 2.5},
        {"kind": "wallpaperengine", "tweak": "app:wallpaper-engine", "previous": "C:\\p.json"},
        {"kind": "powerplan-app", "tweak": "app:powerplan",
         "previous": "381b4222-f694-41f0-9685-ff5bb260df2e"},
        {"kind": "powerplan-app", "tweak": "app:powerplan", "previous": ""},
        {"kind": "appx", "tweak": "app:debloat", "family": "Contoso.Weather_8wekyb3d8bbwe",
         "location": ""},
        {"kind": "eqapo", "tweak": "app:equalizer", "undone": true},
        {"kind": "lockscreen", "tweak": "app:lockscreen"}
    ])");
    for (const auto& e : more) {
        entries.push_back(e);
    }
    // The picture's path is known only at run time and is filled in here. The lock-screen entry
    // must therefore stay the last one in the list above.
    entries.back()["previous"] = picture.string();
    ASSERT_TRUE(services::save_changes(entries).ok());

    // Eleven entries are stored, the start entry and ten more. One of them is already undone and
    // is not counted, which leaves 10.
    EXPECT_EQ(run(), Json::parse(R"({"ok": true, "reverted": 10})"));
    EXPECT_TRUE(fakes.script_runs.empty());
    // Reads from the newest entry to the oldest. The empty power plan and the lock screen are
    // reversed without a step of their own here. A position of 2.5 is no whole number, so 4 is
    // used, and the empty picture path leaves two spaces before it.
    EXPECT_EQ(fakes.steps, (std::vector<std::string>{
                               "open ms-windows-store://pdp/?PFN=Contoso.Weather_8wekyb3d8bbwe",
                               "powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e",
                               "restore_wallpaper_engine C:\\p.json",
                               "close_livewall ",
                               "apply_wallpaper  4",
                               "close_livewall ",
                               "apply_wallpaper C:\\w.jpg 2",
                           }));
    for (const auto& u : undone()) {
        EXPECT_EQ(u, true);
    }
    EXPECT_FALSE(win::reg_get_value(win::RegRoot::current_user,
                                    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                    "Vyreshell", win::k_rrf_rt_any));
    // Without the no-expand flag Windows would hand an expandable string back as a plain one, and
    // the type could not be checked.
    EXPECT_EQ(win::reg_get_value(win::RegRoot::current_user, "Control Panel\\Cursors", "Arrow",
                                 win::k_rrf_rt_any | win::k_rrf_noexpand),
              win::RegValue::expand_sz("a.cur"));
    // Undoing the lock screen and the start entry also has to leave the setting that goes with
    // each of them off.
    EXPECT_FALSE(settings::load_settings().lockFollowsLook);
    EXPECT_FALSE(settings::load_settings().startWithWindows);
}

TEST_F(UndoAll, AFailedReversalIsCollectedAndTheWalkGoesOnToTheScript) {
    journal(R"([
        {"kind": "cursors", "tweak": "app:cursors", "previous": {}},
        {"kind": "registry", "tweak": "desktop.hide-icons", "path": "HKCU:\\Software\\X"},
        {"kind": "lockscreen", "tweak": "app:lockscreen"},
        {"kind": "powerplan-app", "previous": "381b4222-f694-41f0-9685-ff5bb260df2e"},
        {"kind": "wallpaperengine", "tweak": "app:wallpaper-engine", "previous": "C:\\p.json"}
    ])");
    // Errors from here on must not end the walk: the cursors entry is older than the failing ones
    // and is still reversed.
    fakes.fail["powercfg"] = "Invalid Parameters";
    fakes.script_result = Json::parse(
        R"({"ok": false, "reverted": 0, "errors": ["desktop.hide-icons: denied"], "note": "n"})");
    const Json answer = run();
    // The shell's own errors come first, newest entry first, and the script's follow. The
    // power-plan entry has no tweak, so its kind labels the error. The count of 2 is the cursors
    // and the wallpaper engine, plus 0 from the script.
    EXPECT_EQ(answer, Json::parse(R"({"ok": false, "reverted": 2, "note": "n", "errors": [
        "powerplan-app: Invalid Parameters",
        "app:lockscreen: the saved lock-screen picture is missing",
        "desktop.hide-icons: denied"]})"));
    EXPECT_EQ(fakes.script_runs, std::vector<bool>{false});
    // The reversed ones are marked; the failed ones and the script's stay open.
    EXPECT_EQ(Json(undone()), Json::parse("[true, null, null, null, true]"));
}

TEST_F(UndoAll, TheScriptsErrorTextIsTheAnswerOrJoinsTheCollectedOnes) {
    journal(R"([{"kind": "registry", "path": "HKLM:\\Software\\X"},
                {"kind": "cursors", "previous": {}}])");
    fakes.script_error = "Administrator permission was not granted (UAC prompt cancelled).";
    // Called directly, since the whole undo is expected to fail here. With no collected errors to
    // join, the script's text becomes the error itself, even though one entry was reversed.
    auto r = undo_all_changes(fakes.ops());
    EXPECT_EQ(r.error(), *fakes.script_error);
    EXPECT_EQ(fakes.script_runs, std::vector<bool>{true});
    // The shell's own reversal was written before the script ran.
    EXPECT_EQ(Json(undone()), Json::parse("[null, true]"));

    journal(R"([{"kind": "registry", "path": "HKLM:\\Software\\X"},
                {"kind": "lockscreen", "tweak": "app:lockscreen"}])");
    // Now the shell has a failure of its own to report, so the undo gives an answer and the
    // script's text becomes the last of its errors.
    EXPECT_EQ(run(), Json::parse(R"({"ok": false, "reverted": 0, "errors": [
        "app:lockscreen: the saved lock-screen picture is missing",
        "Administrator permission was not granted (UAC prompt cancelled)."]})"));
}

TEST_F(UndoAll, TheScriptRunsAsAdministratorOnlyForMachineWideEntries) {
    struct Case {
        const char* entries;
        bool elevated;
    };
    // One matching entry is enough. A path must be a string that starts with HKLM in capitals,
    // with or without the colon, so hklm: and a path inside an array do not count. The kind
    // powerplan needs no path, but its spelling must be exact.
    const Case cases[] = {
        {R"([{"kind": "registry", "path": "HKCU:\\Software\\X"}])", false},
        {R"([{"kind": "registry", "path": "HKLM:\\Software\\X"}])", true},
        {R"([{"kind": "powerplan", "previous": ""}])", true},
        {R"([{"kind": "registry", "path": "hklm:\\Software\\X"}])", false},
        {R"([{"kind": "registry", "path": ["HKLM:"]}, {"kind": "Powerplan"}])", false},
        {R"([{"kind": "registry", "path": "HKCU:\\A"}, {"kind": "x", "path": "HKLM"}])", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(undo_script_needs_elevation(Json::parse(c.entries).get<std::vector<Json>>()),
                  c.elevated)
            << c.entries;
    }
    // Only what is left for the script decides: the shell's own entries are done by then.
    journal(R"([{"kind": "registry", "path": "HKCU:\\X"},
                {"kind": "startwithwindows", "path": "HKLM:\\X"},
                {"kind": "registry", "path": "HKLM:\\X", "undone": true}])");
    run();
    // The entry already undone does not count either, so its HKLM path has no say. What remains is
    // the one under HKCU.
    EXPECT_EQ(fakes.script_runs, std::vector<bool>{false});
}

TEST_F(UndoAll, MergesTheScriptsCountWithItsOwn) {
    struct Case {
        Json script_reverted;
        int64_t reverted;
    };
    // The shell reverses two entries itself, cursors and soundscheme, and adds the script's count
    // if it is a whole number that is not negative: 3 gives 5 and 2.0 gives 4. A missing field,
    // the text "4", 1.5 and -3 add nothing and leave 2.
    const Case cases[] = {{3, 5}, {Json(), 2}, {"4", 2}, {2.0, 4}, {1.5, 2}, {-3, 2}};
    for (const auto& c : cases) {
        journal(R"([{"kind": "cursors", "previous": {}}, {"kind": "unknown-kind"},
                    {"kind": "soundscheme"}, {"kind": 7}])");
        fakes.script_result = Json{{"ok", true}, {"errors", Json::array()}, {"note", "n"}};
        // Null stands for a reply without the field at all, not for a field that holds null.
        if (!c.script_reverted.is_null()) {
            fakes.script_result["reverted"] = c.script_reverted;
        }
        const Json answer = run();
        EXPECT_EQ(answer["reverted"], c.reverted) << c.script_reverted;
        EXPECT_EQ(answer["ok"], true);
        EXPECT_EQ(answer["note"], "n");
    }
    // The unknown kinds stay open, so every undo hands them to the script again.
    EXPECT_EQ(fakes.script_runs.size(), std::size(cases));
    // A kind that is not a string is treated like an unknown one: it is left to the script and
    // causes no error.
    EXPECT_EQ(Json(undone()), Json::parse("[true, null, true, null]"));
}

TEST_F(UndoAll, PutsDesktopFilesBackWhereTheyCanGo) {
    const fs::path d = desktop();
    touch(d / "Documents" / "a.txt");  // still where the tidy put it
    touch(d / "b.txt");                // taken back by hand
    touch(d / "Documents" / "c.txt");  // its old place taken again
    touch(d / "c.txt");
    fs::create_directories(d / "Pictures");  // the tidy's folder, empty again
    Json entry = Json{{"kind", "desktopmove"}, {"tweak", "app:desktop-tidy"}};
    // The first move can be taken back, the second has nothing left to move, and the third is
    // blocked by a file in its old place. An empty path and an element that is not an object are
    // passed over without an error.
    entry["moves"] = Json::array({
        Json{{"from", (d / "a.txt").string()}, {"to", (d / "Documents" / "a.txt").string()}},
        Json{{"from", (d / "b.txt").string()}, {"to", (d / "Pictures" / "b.txt").string()}},
        Json{{"from", (d / "c.txt").string()}, {"to", (d / "Documents" / "c.txt").string()}},
        Json{{"from", ""}, {"to", (d / "Documents" / "c.txt").string()}},
        Json("not a move"),
    });
    // Folders are removed only when they are empty, and the number among them is ignored.
    entry["createdDirs"] = Json::array({(d / "Documents").string(), (d / "Pictures").string(), 3});
    ASSERT_TRUE(services::save_changes({entry}).ok());

    const Json answer = run();
    const std::string message = (d / "c.txt").string() + " exists again; left " +
                                (d / "Documents" / "c.txt").string() + " where it is";
    // One blocked file keeps the whole entry from counting, although the rest of its work has been
    // done, as the checks below show.
    EXPECT_EQ(answer, Json({{"ok", false},
                            {"reverted", 0},
                            {"errors", Json::array({"app:desktop-tidy: " + message})}}));
    EXPECT_TRUE(fs::exists(d / "a.txt"));
    // Documents has to stay for now, because c.txt is still in it.
    EXPECT_FALSE(fs::exists(d / "Pictures"));
    EXPECT_TRUE(fs::exists(d / "Documents" / "c.txt"));
    EXPECT_EQ(undone(), std::vector<Json>{Json()});  // open: a later undo tries again

    fs::remove(d / "c.txt");
    // The repeated run must accept that a.txt is already back and move only c.txt. That empties
    // Documents, which can then be removed.
    EXPECT_EQ(run(), Json::parse(R"({"ok": true, "reverted": 1})"));
    EXPECT_TRUE(fs::exists(d / "c.txt"));
    EXPECT_FALSE(fs::exists(d / "Documents"));
}

TEST_F(UndoAll, BringsStoreAppsBackOrShowsTheirStorePage) {
    // The install folder as Windows names it.
    const fs::path folder = store_apps() / "Contoso.Weather";
    // The manifest must exist on disk, otherwise the undo goes to the store page without trying to
    // register the folder.
    touch(folder / "AppxManifest.xml");
    const std::string app = win::sim::windows_path(folder);
    const std::string manifest = app + "\\AppxManifest.xml";
    struct Case {
        std::string location;
        std::string family;
        bool registers;
        std::vector<std::string> steps;
    };
    const std::string reg = "ps Add-AppxPackage -Register '";
    const std::string tail = "' -DisableDevelopmentMode -ErrorAction Stop";
    const std::string page = "open ms-windows-store://pdp/?PFN=Contoso.Weather_8we";
    // The first two rows have no steps because the loop builds them. A folder without a manifest
    // leads to the store page. A family name with a space in it, or none, opens no page either, so
    // nothing is left to do.
    const Case cases[] = {
        {app, "Contoso.Weather_8we", true, {}},
        {app, "Contoso.Weather_8we", false, {}},
        {app + "\\It's", "Contoso.Weather_8we", true, {page}},
        {"", "Contoso Weather", true, {}},
        {app + "\\Gone", "", true, {}},
    };
    for (const auto& c : cases) {
        fakes.steps.clear();
        // Planned failures stay until they are cleared, so without this the second case would
        // spoil the ones after it.
        fakes.fail.clear();
        if (!c.registers) {
            fakes.fail["ps"] = "Deployment failed";
        }
        ASSERT_TRUE(services::save_changes({Json{{"kind", "appx"},
                                                 {"tweak", "app:debloat"},
                                                 {"location", c.location},
                                                 {"family", c.family}}})
                        .ok());
        // The same answer in each case: an app entry counts as reversed even if only a page was
        // opened, or nothing could be done at all.
        EXPECT_EQ(run(), Json::parse(R"({"ok": true, "reverted": 1})")) << c.location;
        std::vector<std::string> want = c.steps;
        if (c.location == app) {
            // Registration is tried first, and the store page follows only if it fails.
            want = {reg + manifest + tail};
            if (!c.registers) {
                want.push_back(page);
            }
        }
        EXPECT_EQ(fakes.steps, want) << c.location;
        EXPECT_EQ(undone(), std::vector<Json>{true});
    }
}

TEST_F(UndoAll, AStoreAppFolderWithQuotesOrSemicolonsReachesPowerShellAsOneLiteral) {
    // Each of PowerShell's single quotes would end a literal; the semicolon then starts a command.
    for (std::string quote : std::vector<std::string>{"\xE2\x80\x99", "\xE2\x80\x98",
                                                      "\xE2\x80\x9A", "\xE2\x80\x9B", ""}) {
        win::sim::StorePackage p;
        p.name = "Contoso.Notes";
        p.location = "C:\\Program Files\\WindowsApps\\x" + quote + "; Start-Process calc; #";
        win::sim::set_store_packages({p});
        const std::string full = win::sim::installed_store_packages().at(0);
        // The package is first removed for real, so that its return below can only come from the
        // undo.
        ASSERT_TRUE(run_ps_command("Remove-AppxPackage -Package " + win::powershell_literal(full) +
                                   " -ErrorAction Stop")
                        .ok());
        ASSERT_TRUE(win::sim::installed_store_packages().empty());
        journal(Json::array({Json{{"kind", "appx"}, {"location", p.location}}}).dump().c_str());
        // Taken after the removal, so the one extra launch expected below is the registration.
        const size_t before = win::sim::launches().size();

        UndoOps ops = fakes.ops();
        // Puts the real PowerShell call back, so the command line reaches the simulated
        // PowerShell, while the other steps stay replaced.
        ops.run_ps_command = system_undo_ops().run_ps_command;
        auto r = undo_all_changes(ops);
        ASSERT_TRUE(r.ok()) << r.error();
        // The answer alone would not be enough, since an app entry can count as reversed without
        // being registered. The installed packages are therefore compared as well.
        EXPECT_EQ(*r, Json::parse(R"({"ok": true, "reverted": 1})")) << quote;
        // The stand-in reads the command as PowerShell does: the whole folder was the manifest's
        // path, and nothing else ran.
        EXPECT_EQ(win::sim::installed_store_packages(), std::vector<std::string>{full}) << quote;
        const auto launches = win::sim::launches();
        ASSERT_EQ(launches.size(), before + 1) << quote;
        const auto args = launches.back()["args"];
        ASSERT_EQ(args.size(), 4u);
        // With a quote in it the folder must not appear unchanged in the command text, the last
        // argument. Without a quote there is nothing to double and the check does not apply.
        if (!quote.empty()) {
            EXPECT_EQ(args[3].get<std::string>().find(p.location), std::string::npos)
                << "only in its doubled-quote form: " << args[3];
        }
    }
}

TEST_F(UndoAll, LeavesPathsOutsideTheShellsOwnPlacesAloneAndSaysSo) {
    const fs::path d = desktop();
    const fs::path elsewhere = root_path() / "Documents" / "kept";
    touch(elsewhere / "a.txt");
    touch(d / "Folder" / "b.txt");
    Json move = Json{{"kind", "desktopmove"}, {"tweak", "app:desktop-tidy"}};
    // Each move has one end outside the desktop, the target in the first and the old place in the
    // second. Either is enough to leave the file where it is.
    move["moves"] = Json::array({
        Json{{"from", (d / "a.txt").string()}, {"to", (elsewhere / "a.txt").string()}},
        Json{{"from", (elsewhere / "b.txt").string()}, {"to", (d / "Folder" / "b.txt").string()}},
    });
    move["createdDirs"] = Json::array({elsewhere.string()});
    // Empty, so its contents would not keep it from being removed. It must stay because it lies in
    // the profile but not on the desktop.
    fs::create_directories(root_path() / "Empty");
    Json more = Json::array({
        Json{{"kind", "desktopmove"},
             {"tweak", "app:desktop-tidy"},
             {"moves", Json::array()},
             {"createdDirs", Json::array({(root_path() / "Empty").string()})}},
        Json{{"kind", "appx"}, {"tweak", "app:debloat"}, {"location", "C:\\Users\\u\\Apps\\X"}},
        Json{{"kind", "wallpaper"}, {"tweak", "app:wallpaper"}, {"previous", "\\\\host\\s\\w.jpg"}},
        Json{{"kind", "wallpaper"}, {"tweak", "app:wallpaper"}, {"previous", "//host/s/w.jpg"}},
        Json{{"kind", "lockscreen"}, {"tweak", "app:lockscreen"}, {"previous", "C:\\lock.jpg"}},
    });
    std::vector<Json> entries{move};
    // The move entry stays in front as the oldest, so its errors are the last in the answer.
    entries.insert(entries.end(), more.begin(), more.end());
    ASSERT_TRUE(services::save_changes(entries).ok());

    const Json answer = run();
    const std::string left = " is not a place the shell writes to; left alone";
    auto refused = [&](const std::string& tweak, const std::string& path) {
        return tweak + ": " + path + left;
    };
    EXPECT_EQ(answer["reverted"], 0);
    // Newest entry first, with both spellings of a network path refused. The three refusals of the
    // oldest entry are joined by "; " into one error. The helper adds the closing words only after
    // the last path, so the first two carry their own.
    EXPECT_EQ(answer["errors"],
              Json::array({
                  refused("app:lockscreen", "C:\\lock.jpg"),
                  refused("app:wallpaper", "//host/s/w.jpg"),
                  refused("app:wallpaper", "\\\\host\\s\\w.jpg"),
                  refused("app:debloat", "C:\\Users\\u\\Apps\\X"),
                  refused("app:desktop-tidy", (root_path() / "Empty").string()),
                  refused("app:desktop-tidy", (elsewhere / "a.txt").string() + left + "; " +
                                                  (elsewhere / "b.txt").string() + left + "; " +
                                                  elsewhere.string()),
              }));
    // The paths are checked before anything runs, so even close_livewall, the step before a new
    // wallpaper, is not called.
    EXPECT_TRUE(fakes.steps.empty()) << Json(fakes.steps);
    EXPECT_TRUE(fs::exists(elsewhere / "a.txt"));
    EXPECT_TRUE(fs::exists(d / "Folder" / "b.txt"));
    EXPECT_TRUE(fs::exists(root_path() / "Empty"));
    EXPECT_EQ(Json(undone()), Json::parse("[null, null, null, null, null, null]"));
}

TEST_F(UndoAll, MarksWhatItReversedWithoutLosingEntriesRecordedMeanwhile) {
    journal(R"([{"kind": "appx", "tweak": "app:debloat", "family": "A.B_1"},
                {"kind": "cursors", "tweak": "app:cursors", "previous": {}}])");
    UndoOps ops = fakes.ops();
    // Another thread of the shell records while the walk runs.
    ops.shell_open = [](std::string_view) {
        // The app entry has no location, so its store page is opened. This puts the new entry into
        // the journal after the walk has begun but before it has ended.
        EXPECT_TRUE(services::record_change(Json{{"kind", "wallpaper"}, {"previous", ""}}).ok());
        return true;
    };
    auto r = undo_all_changes(ops);
    ASSERT_TRUE(r.ok()) << r.error();
    const auto entries = services::load_changes();
    // Writing back the list as it stood at the start would drop the third entry. The marks must
    // reach the journal as it is now, and the new entry must stay open.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["undone"], true);
    EXPECT_EQ(entries[1]["undone"], true);
    EXPECT_TRUE(services::is_open_change(entries[2], "wallpaper"));
}

TEST_F(UndoAll, NeighboursNotHandedOverFailAsNotAvailable) {
    journal(R"([{"kind": "wallpaperengine", "tweak": "app:wallpaper-engine", "previous": "x"}])");
    UndoOps ops = fakes.ops();
    // Clears each neighbour function. The undo has to notice this and report the entry as failed
    // instead of calling into nothing.
    ops.neighbours = {};
    auto r = undo_all_changes(ops);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r)["errors"],
              Json::array({"app:wallpaper-engine: Wallpaper Engine is not available yet."}));
}

// The commands as a page calls them.
class JournalCommands : public UndoAll {
  protected:
    std::unique_ptr<fw::App> app;

    void SetUp() override {
        // The simulated machine and the settings store must be ready before the app is built on
        // them.
        UndoAll::SetUp();
        // Makes the test's own thread the main one, so the test can drain the main queue itself.
        base::mark_main_thread();
        ASSERT_TRUE(register_journal_owners().ok());
        fw::AppContext ctx;
        ctx.identity = {"Vyreshell", "0.3.20", "org.vyre.shell", "", "vyreshell"};
        ctx.scheme = "vyreshell";
        ctx.csp = "default-src 'self'";
        fw::AppBuilder b;
        // Page calls go through this handler to the owners registered above.
        b.invoke_handler(commands::invoke_handler);
        auto built = b.build(ctx);
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
        fw::WindowOptions o;
        // The same label is given as the caller in call, so the two must be changed together.
        o.label = "optimiser";
        ASSERT_TRUE(app->build_window(o).ok());
    }
    void TearDown() override {
        // Owners are registered globally, so they are cleared before another test registers its
        // own.
        commands::test_hooks::clear_owners();
        // Queued work may still use the app, so it has to run before the app is destroyed.
        base::drain_main_queue();
        app.reset();
    }
    fw::headless::Answer call(const std::string& name) {
        // Passes no arguments and comes from an address with the scheme that SetUp gave the app.
        return fw::headless::call(*app, name, "{}", "optimiser",
                                  "vyreshell://localhost/index.html");
    }
};

TEST_F(JournalCommands, ListTheJournalAsStoredAndUndoIt) {
    // An empty journal is an empty array for the page, not an error or null.
    EXPECT_EQ(call("opt_changes").body, "[]");
    journal(R"([{"kind": "cursors", "tweak": "app:cursors", "previous": {}, "id": "app-1-0"}])");
    EXPECT_EQ(Json::parse(call("opt_changes").body), Json(services::load_changes()));

    // Drops earlier events, so that only those of the undo are counted.
    fw::headless::clear_events(*app);
    const auto undone_all = call("opt_undo_all");
    ASSERT_TRUE(undone_all.ok) << undone_all.body;
    EXPECT_EQ(Json::parse(undone_all.body), Json::parse(R"({"ok": true, "reverted": 1})"));
    // Work queued for the main thread has to run first, otherwise the event could be missing from
    // the count.
    base::drain_main_queue();
    size_t changed = 0;
    for (const auto& e : fw::headless::events(*app)) {
        if (e.name == "settings://changed") {
            ++changed;
            EXPECT_EQ(e.payload["startWithWindows"], false);
        }
    }
    // Exactly one event: the undo changes the settings once, and the page must not be told twice.
    EXPECT_EQ(changed, 1u);
    // An undone entry is not deleted. It stays in the list and carries its mark.
    EXPECT_EQ(Json::parse(call("opt_changes").body)[0]["undone"], true);
}

}  // namespace
}  // namespace shell::optimiser
