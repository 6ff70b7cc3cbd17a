/*
 * Tests how the shell runs its PowerShell scripts, plain or elevated, and turns what they leave
 * behind into a result or an error text. A run appends -DataRoot and -OutFile to the caller's
 * arguments, the script writes JSON to that file, and the runner reads it and deletes it. Some
 * tests fix the script's outcome and look at the runner alone; others let the scripts bind their
 * parameters and answer themselves. The script folder, clock and run counter are shared hooks, so
 * the fixture sets or resets the ones that would reach into other tests. Many tests end by
 * counting the files in tmp, as a leftover there means that a run did not clean up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/json.h"
#include "shell/optimiser/runner.h"
#include "shell/optimiser/scan.h"
#include "shell/platform/platform.h"
#include "shell/settings/data_dir.h"
#include "shell/settings/store.h"
#include "tests/support/shell_app.h"
#include "win/error.h"
#include "win/paths.h"
#include "win/processes.h"
#include "win/sim/powershell.h"
#include "win/sim/sim.h"
#include "win/sim/uac.h"

namespace shell::optimiser {
namespace {

namespace fs = std::filesystem;
using base::Json;
using win::sim::ScriptEnd;
using win::sim::ScriptOutcome;

// Builds on the shell app fixture with the scan owners registered, and gives each test its own
// copy of the scripts.
struct Runner : app::testing::ShellApp<&register_scan_owners> {
    fs::path scripts;

    // The base goes first, because root and the app must exist before the folder is made under
    // root.
    void SetUp() override {
        ShellApp::SetUp();
        scripts = root.path() / "scripts";
        fs::create_directories(scripts);
        // The shipped scripts, in a folder a test may change.
        for (const char* name : {"phase1-scan.ps1", "phase2-optimise.ps1", "eq-apo.ps1"}) {
            fs::copy_file(fs::path(VYRE_SCRIPT_SOURCE_DIR) / name, scripts / name);
        }
        test_hooks::set_script_folder(scripts);
    }
    // The hooks outlive a single test, so they are cleared here; otherwise the next test would
    // find a deleted folder or a stopped clock.
    void TearDown() override {
        test_hooks::set_script_folder(std::nullopt);
        test_hooks::set_clock(nullptr);
        ShellApp::TearDown();
    }

    base::Result<Json> scan(const std::vector<std::string>& args, bool elevated) {
        return run_ps_script(*app, "phase1-scan.ps1", args, elevated);
    }
    // Needs at least one run before it, since back() on an empty list is undefined.
    static Json last_run() { return win::sim::script_runs().back(); }
    // The arguments as the script received them, including the four that the runner adds at the
    // end.
    static std::vector<std::string> last_args() {
        return last_run()["args"].get<std::vector<std::string>>();
    }
    static fs::path tmp() { return platform::data_subdir("tmp"); }
    // Counts the entries in the folder that holds the out files; 0 means that the finished runs
    // removed theirs.
    static size_t files_in_tmp() {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp())) {
            ++n;
        }
        return n;
    }
};

TEST_F(Runner, AnswersEachFailureWithItsText) {
    struct Case {
        const char* what;
        std::optional<ScriptOutcome> outcome;
        bool elevated;
        std::string error;  // empty: the run succeeds
    };
    const std::string cancelled = "the script produced no result (was it cancelled?)";
    // A plain run hands on standard error as it is, line break included, unless it is blank. An
    // elevated run's error text does not come back, so "boom" is lost and the general text about a
    // cancelled run is given. A result that was written counts as a failure when ok is false and
    // error is a string.
    const Case cases[] = {
        {"standard error, untrimmed", ScriptOutcome{ScriptEnd::error_only, "  bad thing\r\n"},
         false, "  bad thing\r\n"},
        {"blank standard error", ScriptOutcome{ScriptEnd::error_only, " \r\n\t"}, false,
         "the script produced no result"},
        {"nothing at all", ScriptOutcome{ScriptEnd::no_result, ""}, false,
         "the script produced no result"},
        {"nothing, elevated", ScriptOutcome{ScriptEnd::no_result, ""}, true, cancelled},
        {"error text, elevated", ScriptOutcome{ScriptEnd::error_only, "boom"}, true, cancelled},
        {"unreadable", ScriptOutcome{ScriptEnd::unreadable, ""}, false, cancelled},
        {"script error",
         ScriptOutcome{ScriptEnd::written, R"({"ok":false,"error":"Nothing selected."})"}, true,
         "Nothing selected."},
    };
    for (const auto& c : cases) {
        win::sim::set_script_outcome("phase1-scan.ps1", c.outcome);
        auto r = scan({}, c.elevated);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what;
    }
    // An unreadable result is left where it is; the others leave nothing behind.
    EXPECT_EQ(files_in_tmp(), 1u);

    // A result that can be read but not parsed gives the parser's message, not the text about a
    // missing result.
    win::sim::set_script_outcome("phase1-scan.ps1", ScriptOutcome{ScriptEnd::written, "{not json"});
    auto bad = scan({}, false);
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("parse error"), std::string::npos) << bad.error();
}

TEST_F(Runner, TakesWhatTheScriptWroteAsTheResult) {
    // More than one byte order mark is skipped. An ok of false is not enough for a failure: with a
    // list of errors, or an error that is not a string, the whole object is the result and the
    // caller has to look at it.
    const std::pair<const char*, Json> cases[] = {
        {"\xEF\xBB\xBF\xEF\xBB\xBF[1,2]", Json::parse("[1,2]")},
        {R"({"ok":false,"reverted":0,"errors":["x: y"]})",
         Json::parse(R"({"ok":false,"reverted":0,"errors":["x: y"]})")},
        {R"({"ok":false,"error":7})", Json::parse(R"({"ok":false,"error":7})")},
    };
    for (const auto& [text, value] : cases) {
        // Both modes read the same file, so the values must be equal.
        for (bool elevated : {false, true}) {
            win::sim::set_script_outcome("phase1-scan.ps1",
                                         ScriptOutcome{ScriptEnd::written, text});
            auto r = scan({}, elevated);
            ASSERT_TRUE(r.ok()) << text << ": " << r.error();
            EXPECT_EQ(*r, value);
        }
    }
    EXPECT_EQ(files_in_tmp(), 0u);
}

TEST_F(Runner, PowerShellThatCannotStartOrADeclinedPromptGivesTheSystemsAnswer) {
    win::sim::fail_call("CreateProcessW:POWERSHELL.EXE", win::k_error_file_not_found, 1);
    auto plain = scan({}, false);
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error(), "The system cannot find the file specified. (os error 2)");

    // The user says no to the prompt, so no script starts and there is no out file to read.
    win::sim::set_runas_answer(false);
    auto declined = scan({}, true);
    ASSERT_FALSE(declined.ok());
    EXPECT_EQ(declined.error(), "Administrator permission was not granted (UAC prompt cancelled).");
    EXPECT_EQ(win::sim::runas_prompts().size(), 1u);
    // Neither attempt reached a script: the first had no PowerShell to run it, the second no
    // permission.
    EXPECT_TRUE(win::sim::script_runs().empty());
    EXPECT_EQ(files_in_tmp(), 0u);
}

// Every argument reaches the script as it was given, in both modes: one by one in a plain run,
// through the quoted command line of the prompt in an elevated one.
TEST_F(Runner, HandsEveryArgumentOverWhole) {
    win::sim::set_script_outcome("phase1-scan.ps1", ScriptOutcome{ScriptEnd::written, "[]"});
    // Chosen for what breaks quoting: a space, an empty value, quotes, a backslash at the end and
    // backslashes before a quote.
    const std::vector<std::string> args = {"before cleanup", "",         "say \"hi\"",
                                           "C:\\my dir\\",   "a\\\\\"b", "plain\\path"};
    for (bool elevated : {false, true}) {
        ASSERT_TRUE(scan(args, elevated).ok());
        auto got = last_args();
        // The four extra ones are -DataRoot, its folder, -OutFile and its path.
        ASSERT_EQ(got.size(), args.size() + 4);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 6), args);
        // The shell's own data folder, whichever account the elevated run runs as.
        EXPECT_EQ(got[6], "-DataRoot");
        EXPECT_EQ(got[7], settings::data_dir().string());
        EXPECT_EQ(got[8], "-OutFile");
        EXPECT_EQ(last_run()["elevated"], elevated);
    }
    const std::string params = win::sim::runas_prompts().back()["params"];
    // Backslashes are doubled just where a quote follows. The one that ends "C:\my dir\" becomes
    // two, or it would escape the closing quote; the two before the inner quote become four, plus
    // one for the quote itself. plain\path needs no quotes and keeps its single backslash.
    for (const char* quoted : {R"( "before cleanup" "" "say \"hi\"" "C:\my dir\\" "a\\\\\"b" )",
                               R"( plain\path -DataRoot )"}) {
        EXPECT_NE(params.find(quoted), std::string::npos) << params;
    }
    EXPECT_TRUE(params.starts_with("-NoProfile -NonInteractive -ExecutionPolicy Bypass -File "));
}

// A value that begins with a dash, or holds what would end a quoted PowerShell string, reaches
// the real script as the one value it was, in a plain run and through the prompt's command line.
TEST_F(Runner, BindsANamedValueThatBeginsWithADashAsItsValue) {
    // A small script that writes back what PowerShell bound to each parameter. Its Flag switch
    // shows whether a value was mistaken for a parameter name.
    std::ofstream(scripts / "echo.ps1")
        << R"(param([string]$Label, [string]$Ids, [switch]$Flag, [string]$OutFile)
Set-Content -LiteralPath $OutFile -Encoding UTF8 -Value (ConvertTo-Json -Compress @{ label = $Label; ids = $Ids; flag = [bool]$Flag })
)";
    const std::string values[] = {"-Flag",
                                  "-Ids",
                                  "--",
                                  "\xE2\x80\x93"
                                  "Flag",
                                  "\xE2\x80\x94x y",
                                  "-x\xE2\x80\x98+(New-Item x)+\xE2\x80\x98",
                                  "$(New-Item x); \"q\"",
                                  "plain"};
    for (bool elevated : {false, true}) {
        for (const auto& v : values) {
            std::vector<std::string> args;
            add_named(args, "-Label", v);
            // This value begins with "a", so the dash lies inside it; the label above tests the
            // dash at the front.
            add_named(args, "-Ids", "a;;" + v);
            auto r = run_ps_script(*app, "echo.ps1", args, elevated);
            ASSERT_TRUE(r.ok()) << v << ": " << r.error();
            EXPECT_EQ((*r)["label"], v) << elevated;
            EXPECT_EQ((*r)["ids"], "a;;" + v) << elevated;
            EXPECT_EQ((*r)["flag"], false) << v;
        }
    }
    // Had one of the values run as code, New-Item would have left a file named x in the working
    // folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(Runner, PassesTheThemesAccentToPlanAndApplyOnlyReadAtEachRun) {
    win::sim::set_script_outcome("phase2-optimise.ps1", ScriptOutcome{ScriptEnd::written, "[]"});
    // The ASSERT leaves the lambda, not the test, when the update fails.
    auto set_accent = [](const std::string& accent) {
        ASSERT_TRUE(settings::settings_store()
                        .update([&](settings::Settings& s) {
                            s.theme.accent = accent;
                            return true;
                        })
                        .ok());
    };
    set_accent("#aabbcc");
    // The second field says whether the run gets -Accent. The action is compared by exact case, so
    // "plan" gets none, although PowerShell accepts it as Plan.
    const std::pair<const char*, bool> actions[] = {
        {"Plan", true},  {"Apply", true},      {"Startup", false}, {"Measure", false},
        {"Undo", false}, {"CleanScan", false}, {"Clean", false},   {"plan", false}};
    for (const auto& [action, accent] : actions) {
        ASSERT_TRUE(run_optimise_action(*app, action, {"-Ids", "a;;b"}, false).ok()) << action;
        // The order is fixed: the action, the accent if there is one, the caller's arguments, then
        // the data folder and the out file.
        std::vector<std::string> expected = {"-Action", action};
        if (accent) {
            expected.insert(expected.end(), {"-Accent", "#aabbcc"});
        }
        expected.insert(expected.end(),
                        {"-Ids", "a;;b", "-DataRoot", settings::data_dir().string(), "-OutFile"});
        auto got = last_args();
        // The path of the out file differs from run to run, so it is dropped before the
        // comparison.
        got.pop_back();
        EXPECT_EQ(got, expected) << action;
    }
    set_accent("#123456");
    ASSERT_TRUE(run_optimise_action(*app, "Plan", {}, false).ok());
    // Index 3 is the value after -Action, Plan and -Accent. The new colour shows that the setting
    // is read at each run and not kept from the first.
    EXPECT_EQ(last_args()[3], "#123456");
}

// A damaged list in the shell's data folder failed every later "Measure now"; the script keeps it
// aside and starts a new list there, which the shell's table then reads.
TEST_F(Runner, MeasureNowWorksAgainAfterADamagedList) {
    const fs::path metrics = settings::data_dir() / "metrics.json";
    // A list cut off in the middle, as an interrupted write would leave it.
    ASSERT_TRUE(base::write_file_atomic(metrics, "[{\"label\": ").ok());
    for (const char* label : {"manual", "after cleanup"}) {
        auto r = run_optimise_action(*app, "Measure", {"-Label", label}, false);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ((*r)["label"], label);
    }
    // The += joins ".bad" straight onto the file name, giving metrics.json.bad. It still holds the
    // damaged text after the second run, which found a sound list and had nothing to set aside.
    EXPECT_EQ(*base::read_file(fs::path(metrics) += ".bad"), "[{\"label\": ");
    const Json list = Json::parse(*base::read_file(metrics));
    // Both measurements are there: the second run added to the new list and did not start another.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["label"], "manual");
}

TEST_F(Runner, NamesEachRunsOutFileApartAndClearsAStaleOne) {
    // With the clock stopped and the counter back at its start, the names of the next out files
    // are known in advance: process id, milliseconds, run number.
    test_hooks::set_clock([] { return int64_t{1700000000123}; });
    test_hooks::reset_run_counter();
    const std::string pid = std::to_string(win::current_pid());
    // A file a crashed run left under the next run's name is not taken for its result.
    const fs::path stale = tmp() / ("out-" + pid + "-1700000000123-0.json");
    ASSERT_TRUE(base::write_file_atomic(stale, R"({"stale":true})").ok());
    // The script writes nothing, so a result could only come from the stale file. The error proves
    // that it was removed before the run.
    win::sim::set_script_outcome("phase1-scan.ps1", ScriptOutcome{ScriptEnd::no_result, ""});
    auto first = scan({}, false);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), "the script produced no result");
    EXPECT_FALSE(fs::exists(stale));

    // Runs in one millisecond each get a name of their own.
    win::sim::set_script_outcome("phase1-scan.ps1", ScriptOutcome{ScriptEnd::written, "[true]"});
    ASSERT_TRUE(scan({}, false).ok());
    const std::string second = last_args().back();
    ASSERT_TRUE(scan({}, true).ok());
    const std::string third = last_args().back();
    // The failed run used up number 0, so these are 1 and 2. Without the counter the two would
    // share one name, as the clock stands still.
    EXPECT_TRUE(second.ends_with("out-" + pid + "-1700000000123-1.json")) << second;
    EXPECT_TRUE(third.ends_with("out-" + pid + "-1700000000123-2.json")) << third;
}

TEST_F(Runner, LetsPowerShellRefuseABadActionBeforeTheScriptRuns) {
    // PowerShell's own text, which lists the allowed actions in the order in which the script
    // declares them.
    const char* refusal =
        "Cannot validate argument on parameter 'Action'. The argument \"Bogus\" "
        "does not belong to the set "
        "\"Plan,Startup,Measure,Apply,Undo,CleanScan,Clean\"";
    auto plain = run_optimise_action(*app, "Bogus", {}, false);
    ASSERT_FALSE(plain.ok());
    EXPECT_NE(plain.error().find(refusal), std::string::npos) << plain.error();
    auto elevated = run_optimise_action(*app, "Bogus", {}, true);
    ASSERT_FALSE(elevated.ok());
    // An elevated run does not bring its error text back, so the refusal comes from binding the
    // same arguments once more without elevation.
    EXPECT_NE(elevated.error().find(refusal), std::string::npos) << elevated.error();
    // An elevated run that binds but ends without a result is bound once more and nothing else:
    // the measurement is not taken unelevated.
    win::sim::set_script_outcome("phase2-optimise.ps1", ScriptOutcome{ScriptEnd::no_result, ""});
    auto ended = run_optimise_action(*app, "Measure", {"-Label", "x"}, true);
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error(), "the script produced no result (was it cancelled?)");
    // The measurement would have written this file, so its absence shows that the second binding
    // did not run the script's body.
    EXPECT_FALSE(fs::exists(settings::data_dir() / "metrics.json"));
    win::sim::set_script_outcome("phase2-optimise.ps1", std::nullopt);

    // The action is given but the mandatory ConfigDir is not. The run ends with an error naming it
    // and does not wait for input.
    auto missing = run_ps_script(*app, "eq-apo.ps1", {"-Action", "remove"}, false);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("missing mandatory parameters: ConfigDir."), std::string::npos)
        << missing.error();
    EXPECT_EQ(files_in_tmp(), 0u);
}

TEST_F(Runner, FindsTheScriptsWhereTheShellIsInstalledOrAsksForAReinstall) {
    const fs::path installed = root.path() / "Programs" / "Vyreshell";
    fs::create_directories(installed);
    // The folder exists but has no scripts in it, and the error tells the user how to get them
    // back.
    auto missing = script_folder_for(installed);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("Reinstall Vyreshell"), std::string::npos);

    fs::create_directories(installed / "scripts");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // lookup. Its content does not matter here.
    std::ofstream(installed / "scripts" / "phase2-optimise.ps1") << "#";
    auto found = script_folder_for(installed);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, installed / "scripts");

    // These tests run inside the build tree, as a development build does.
    auto exe = win::current_exe_native_path();
    ASSERT_TRUE(exe);
    // There is no installed copy beside the test program, so the lookup has to find the scripts of
    // the source tree.
    auto dev = script_folder_for(fs::path(*exe).parent_path());
    ASSERT_TRUE(dev.ok()) << dev.error();
    EXPECT_TRUE(fs::exists(*dev / "phase1-scan.ps1")) << *dev;
}

// Reads one of the tables shared with the script checks. gtest's ASSERT cannot be used in a
// function that returns a value, so an unreadable file is noted as a failure and "null" is parsed
// in its place.
Json script_table(const char* name) {
    auto text = base::read_file(fs::path(VYRE_SCRIPT_TABLES) / name);
    EXPECT_TRUE(text.ok()) << name;
    return Json::parse(text.ok() ? *text : "null");
}

// PowerShell binds the parameters the scripts declare as the script checks' table has them.
TEST_F(Runner, BindsTheValidationSetsAndMandatoryParametersOfTheInterfaceTable) {
    const Json table = script_table("script-interface.json");
    for (const auto& [script, row] : table.items()) {
        // Filler for the mandatory parameters, so that a refusal is about the value under test and
        // not about one that was left out. Action is skipped because the loop below sets it.
        std::vector<std::string> others;
        for (const auto& m : row["mandatory"]) {
            if (m != "Action") {
                others.insert(others.end(), {"-" + m.get<std::string>(), "x"});
            }
        }
        for (const auto& [parameter, values] : row["validateSets"].items()) {
            for (const auto& v : values) {
                auto args = others;
                args.insert(args.end(), {"-" + parameter, v.get<std::string>()});
                auto r = run_ps_script(*app, script, args, false);
                // The script may still fail for reasons of its own with such filler. What counts
                // is that PowerShell did not refuse the value.
                EXPECT_TRUE(r.ok() ||
                            r.error().find("Cannot validate argument") == std::string::npos)
                    << script << " " << v << ": " << r.error();
            }
            auto args = others;
            // A value outside the set must be refused by the parameter's name. This catches a
            // script that has lost a set which the table still lists.
            args.insert(args.end(), {"-" + parameter, "Nope"});
            auto r = run_ps_script(*app, script, args, false);
            ASSERT_FALSE(r.ok()) << script;
            EXPECT_NE(r.error().find("Cannot validate argument on parameter '" + parameter + "'"),
                      std::string::npos)
                << r.error();
        }
        // Leaves out one mandatory parameter at a time and gives the others, so the message has to
        // name just that one.
        for (const auto& m : row["mandatory"]) {
            std::vector<std::string> args;
            for (const auto& o : row["mandatory"]) {
                if (o != m) {
                    args.insert(args.end(), {"-" + o.get<std::string>(), "Setup"});
                }
            }
            auto r = run_ps_script(*app, script, args, false);
            ASSERT_FALSE(r.ok()) << script << " without " << m;
            EXPECT_NE(r.error().find("missing mandatory parameters: " + m.get<std::string>()),
                      std::string::npos)
                << r.error();
        }
    }
}

// The script's plan lists the catalogue the script checks hold it to.
TEST_F(Runner, PlanListsTheTweakCatalogueOfTheTable) {
    if (!fs::exists(fs::path(VYRE_SCRIPT_SOURCE_DIR) / "phase2-optimise.ps1")) {
        GTEST_SKIP() << "phase2-optimise.ps1 is not in the tree yet";
    }
    // Uses the source folder itself in place of the fixture's copy; TearDown resets the hook
    // either way.
    test_hooks::set_script_folder(fs::path(VYRE_SCRIPT_SOURCE_DIR));
    auto plan = run_optimise_action(*app, "Plan", {}, false);
    ASSERT_TRUE(plan.ok()) << plan.error();
    std::vector<std::string> ids;
    // A plan of one entry may arrive as a bare object, so it is wrapped and the loop sees a list
    // in both cases.
    for (const auto& entry : plan->is_array() ? *plan : Json::array({*plan})) {
        ids.push_back(entry.value("id", ""));
    }
    // Compared as lists, so the order of the tweaks counts too. An entry without an id gives an
    // empty string and fails here.
    EXPECT_EQ(ids, script_table("tweak-catalogue.json").get<std::vector<std::string>>());
}

}  // namespace
}  // namespace shell::optimiser
