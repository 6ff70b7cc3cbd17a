/*
 * Checks the equaliser support from the text of its file up to set-up, saving and removal. Set-up
 * and removal run the shipped PowerShell script against a simulated installation, while status and
 * saving are the shell's own code. Set-up has to come first: it adds the include line to
 * config.txt, makes the shell's file writable and records a journal entry. After that each save
 * rewrites only that file. Removal takes the line and the file away and marks the entry undone,
 * and the later tests check that it leaves other files and other journal entries alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/file.h"
#include "shell/app/app.h"
#include "shell/devices/eq_apo.h"
#include "shell/optimiser/runner.h"
#include "shell/optimiser/undo.h"
#include "shell/services/journal.h"
#include "shell/settings/apply.h"
#include "tests/support/shell_app.h"
#include "win/files.h"
#include "win/sim/equalizer.h"
#include "win/sim/powershell.h"
#include "win/sim/sim.h"
#include "win/sim/uac.h"

namespace shell::devices {
namespace {

namespace fs = std::filesystem;
using base::Json;

// These are the paths as Windows spells them, used for script arguments, messages and journal
// entries. To open the files on disk the tests go through the fixture's config folder instead.
constexpr const char* k_file = "C:\\Program Files\\EqualizerAPO\\config\\vyreshell-eq.txt";
constexpr const char* k_dir = "C:\\Program Files\\EqualizerAPO\\config";

// A missing file gives a marker text, so a comparison fails with a readable difference instead of
// stopping on an empty result.
std::string read(const fs::path& p) {
    auto text = base::read_file(p);
    return text ? *text : "<missing>";
}

// Returns the line without its break. If the line is missing, find gives npos and substr throws,
// which fails the test.
std::string graphic_eq(const std::string& text) {
    auto at = text.find("GraphicEQ: ");
    return text.substr(at, text.find("\r\n", at) - at);
}

std::string preamp(const std::string& text) {
    auto at = text.find("Preamp: ");
    return text.substr(at, text.find("\r\n", at) - at);
}

// The preamp is the negative of the largest gain, so the strongest boost ends at 0 dB. Here the
// largest is 6, which gives -6.0.
TEST(EqFileText, WritesPreampAndTenClampedGains) {
    const std::string bass = eq_file_text({6, 5, 4, 2, 0, 0, 0, 0, 0, 0}, true);
    EXPECT_EQ(bass,
              "# Written by Vyreshell. Remove with Vyreshell > Optimiser > Undo all changes.\r\n"
              "Preamp: -6.0 dB\r\n"
              "GraphicEQ: 31 6.0; 63 5.0; 125 4.0; 250 2.0; 500 0.0; 1000 0.0; 2000 0.0; 4000 "
              "0.0; 8000 0.0; 16000 0.0\r\n");
    struct Case {
        std::vector<float> gains;
        bool enabled;
        const char* preamp;
        const char* eq;
    };
    // Switched off, all bands and the preamp are written as zero. Gains are clamped to 12 either
    // way before the preamp is taken: 15 becomes 12.0 and gives -12.0, not -15.0. Missing bands
    // count as 0, and values after the tenth are dropped before the maximum is taken, so the two
    // 9s leave the preamp at -1.0.
    const Case cases[] = {
        {{6, 5, 4, 2, 0, 0, 0, 0, 0, 0},
         false,
         "Preamp: -0.0 dB",
         "GraphicEQ: 31 0.0; 63 0.0; 125 0.0; 250 0.0; 500 0.0; 1000 0.0; 2000 0.0; 4000 0.0; "
         "8000 0.0; 16000 0.0"},
        {{-1, -2.5, -12, 0, -3, -3, -3, -3, -3, -3},
         true,
         "Preamp: -0.0 dB",
         "GraphicEQ: 31 -1.0; 63 -2.5; 125 -12.0; 250 0.0; 500 -3.0; 1000 -3.0; 2000 -3.0; 4000 "
         "-3.0; 8000 -3.0; 16000 -3.0"},
        {{-4, 3, 7.5, -6, -1, -1, -1, -1, -1, -1},
         true,
         "Preamp: -7.5 dB",
         "GraphicEQ: 31 -4.0; 63 3.0; 125 7.5; 250 -6.0; 500 -1.0; 1000 -1.0; 2000 -1.0; 4000 "
         "-1.0; 8000 -1.0; 16000 -1.0"},
        {{15, -20},
         true,
         "Preamp: -12.0 dB",
         "GraphicEQ: 31 12.0; 63 -12.0; 125 0.0; 250 0.0; 500 0.0; 1000 0.0; 2000 0.0; 4000 0.0; "
         "8000 0.0; 16000 0.0"},
        {{1, 2, 3},
         true,
         "Preamp: -3.0 dB",
         "GraphicEQ: 31 1.0; 63 2.0; 125 3.0; 250 0.0; 500 0.0; 1000 0.0; 2000 0.0; 4000 0.0; "
         "8000 0.0; 16000 0.0"},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9},
         true,
         "Preamp: -1.0 dB",
         "GraphicEQ: 31 1.0; 63 1.0; 125 1.0; 250 1.0; 500 1.0; 1000 1.0; 2000 1.0; 4000 1.0; "
         "8000 1.0; 16000 1.0"},
    };
    for (const auto& c : cases) {
        const std::string text = eq_file_text(c.gains, c.enabled);
        EXPECT_EQ(preamp(text), c.preamp) << c.eq;
        EXPECT_EQ(graphic_eq(text), c.eq);
    }
}

struct Eq : app::testing::ShellApp<&register_eq_owners> {
    // The local folder of the simulated installation; empty until install has run.
    fs::path config;

    void SetUp() override {
        ShellApp::SetUp();
        // The shipped script runs, in the stand-in's PowerShell.
        optimiser::test_hooks::set_script_folder(fs::path(VYRE_SCRIPT_SOURCE_DIR));
    }
    void TearDown() override {
        // The script folder is set outside the app object, so it has to be cleared here or it
        // would reach later tests.
        optimiser::test_hooks::set_script_folder(std::nullopt);
        ShellApp::TearDown();
    }
    // The text becomes config.txt, and the shell's own file does not exist yet. A test may call
    // this again to start over with another text.
    void install(const std::string& text = "Device: all\r\nPreamp: 0 dB\r\n") {
        config = win::sim::install_equalizer_apo({.config_text = text});
    }
    fw::headless::Answer call(const std::string& name, const std::string& args = "{}") {
        return call_from("player", name, args);
    }
    Json status() { return eq_status(); }
    // Runs the script's Remove action directly, without the undo routine around it, so the tests
    // see the script's own answer with "reverted" and "errors".
    base::Result<Json> remove() {
        return optimiser::run_ps_script(*app, "eq-apo.ps1",
                                        {"-Action", "Remove", "-ConfigDir", k_dir}, true);
    }
    // Includes entries already marked undone, in journal order, so the size counts every equaliser
    // entry ever recorded in the test.
    std::vector<Json> eq_entries() {
        std::vector<Json> out;
        for (const auto& e : services::load_changes()) {
            if (e.value("kind", "") == "eqapo") {
                out.push_back(e);
            }
        }
        return out;
    }
};

TEST_F(Eq, NotInstalledIsReportedEverywhere) {
    EXPECT_EQ(status(), (Json{{"installed", false}, {"ready", false}}));
    EXPECT_EQ(eq_apply({1}, true).error(), "Equalizer APO isn't installed.");
    EXPECT_EQ(eq_setup(*app).error(), "Equalizer APO isn't installed.");
    // The folder is also found under the program-files folder without the registry value.
    config = win::sim::install_equalizer_apo({.registry_value = false});
    EXPECT_EQ(eq_apo_config_dir(), std::optional<std::string>(k_dir));
}

// Being installed is not enough: until set-up has run, the folder refuses the shell's write. The
// error must name the Windows path and carry the system's text, and the failed write must leave no
// file behind.
TEST_F(Eq, BeforeSetUpTheFileCannotBeWritten) {
    install();
    EXPECT_EQ(status(), (Json{{"installed", true}, {"ready", false}}));
    EXPECT_EQ(eq_apply({1}, true).error(),
              std::string("could not write ") + k_file + ": Access is denied.");
    EXPECT_FALSE(fs::exists(config / "vyreshell-eq.txt"));
}

TEST_F(Eq, SetUpMakesItReadyAndASaveRewritesTheFile) {
    // The script has to add a line break first here; otherwise its line would run on as "Preamp: 0
    // dBInclude: vyreshell-eq.txt".
    install("Device: all\r\nPreamp: 0 dB");  // no final line break
    auto r = eq_setup(*app);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["ok"], true);
    EXPECT_EQ((*r)["file"], k_file);
    EXPECT_EQ(read(config / "config.txt"),
              "Device: all\r\nPreamp: 0 dB\r\nInclude: vyreshell-eq.txt\r\n");
    EXPECT_EQ(status(), (Json{{"installed", true}, {"ready", true}}));
    ASSERT_EQ(eq_entries().size(), 1u);
    EXPECT_EQ(eq_entries()[0]["tweak"], "app:equalizer");
    // The backup lies in the shell's own data folder, in whichever form the shell named it.
    const fs::path backup = win::local_path((*r)["backup"].get<std::string>());
    EXPECT_TRUE(fs::exists(backup / "config.txt"));
    // The backup is a folder inside a folder that lies beside the journal, hence two steps up on
    // one side and one on the other.
    EXPECT_EQ(backup.parent_path().parent_path(), services::changes_path().parent_path());

    // The settings' apply routine writes the file on every change of the equaliser.
    const base::Lease eq_ops = shell::app::give_eq_file_ops({&eq_apo_config_dir, &write_eq_file});
    settings::Settings before = settings::default_settings();
    settings::Settings after = before;
    after.eq.enabled = true;
    after.eq.preset = "Bass";
    after.eq.gains = {6, 5, 4, 2, 0, 0, 0, 0, 0, 0};
    (void)settings::apply_settings(shell::app::settings_neighbours(*app), before, after);
    EXPECT_EQ(read(config / "vyreshell-eq.txt"), eq_file_text(after.eq.gains, true));

    // A second set-up keeps the file, the one line and the one open entry.
    ASSERT_TRUE(eq_setup(*app));
    EXPECT_EQ(read(config / "vyreshell-eq.txt"), eq_file_text(after.eq.gains, true));
    EXPECT_EQ(read(config / "config.txt"),
              "Device: all\r\nPreamp: 0 dB\r\nInclude: vyreshell-eq.txt\r\n");
    EXPECT_EQ(eq_entries().size(), 1u);
    // One gain is enough: the other nine bands are written as 0.
    EXPECT_TRUE(call("eq_apply", R"({"gains":[-3],"enabled":true})").ok);
    EXPECT_EQ(read(config / "vyreshell-eq.txt"), eq_file_text({-3}, true));
}

TEST_F(Eq, SetUpTakesTheLineInAnyCaseAsPresent) {
    install("include: VYRESHELL-EQ.TXT\n");
    ASSERT_TRUE(eq_setup(*app));
    // The script ignores case when it looks for its line, so it must not add a second one.
    EXPECT_EQ(read(config / "config.txt"), "include: VYRESHELL-EQ.TXT\n");
    // Only the exact line counts for the shell, so the set-up is not ready yet.
    EXPECT_EQ(status()["ready"], false);
}

TEST_F(Eq, DeclinedSetUpChangesNothing) {
    install();
    // Answers the elevation prompt with no. The script's work must not have begun: neither the
    // readiness nor the journal may show a trace of it.
    win::sim::set_runas_answer(false);
    EXPECT_EQ(eq_setup(*app).error(),
              "Administrator permission was not granted (UAC prompt cancelled).");
    EXPECT_EQ(status()["ready"], false);
    EXPECT_TRUE(eq_entries().empty());
}

TEST_F(Eq, ReadyNeedsTheIncludeLineAsItsOwnLine) {
    install();
    // Set-up runs once so that the shell's file exists. The loop then changes only config.txt, and
    // the result depends on the include line alone.
    ASSERT_TRUE(eq_setup(*app));
    struct Case {
        const char* config;
        bool ready;
    };
    // Spaces and tabs around the line are ignored and both kinds of line break count. Another
    // case, text after the file name or a stray byte makes it a different line.
    const Case cases[] = {
        {"Device: all\nInclude: vyreshell-eq.txt\n", true},
        {" \t Include: vyreshell-eq.txt\t \r\nPreamp: 1 dB", true},
        {"include: vyreshell-eq.txt\r\n", false},
        {"Include: vyreshell-eq.txt # mine\r\n", false},
        {"Include: vyreshell-eq.txt\xff\r\n", false},  // not UTF-8
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // status reads it. Binary mode keeps the line breaks as written.
        std::ofstream(config / "config.txt", std::ios::binary | std::ios::trunc) << c.config;
        EXPECT_EQ(status()["ready"], c.ready) << c.config;
    }
    // Now the line is right but the file is gone: readiness needs both.
    fs::remove(config / "vyreshell-eq.txt");
    std::ofstream(config / "config.txt", std::ios::binary | std::ios::trunc)
        << "Include: vyreshell-eq.txt\r\n";
    EXPECT_EQ(status()["ready"], false);
}

TEST_F(Eq, RemoveTakesEveryIncludeLineAndKeepsTheRest) {
    struct Case {
        const char* before;
        const char* after;
    };
    // Remove works without an earlier set-up. The first case has two matching lines, one indented
    // and in another case; the second keeps the byte order mark although the line right behind it
    // goes; the third has no final line break.
    const Case cases[] = {
        {"A\r\nInclude: vyreshell-eq.txt\r\nB\r\n  include: VYRESHELL-EQ.TXT\r\n", "A\r\nB\r\n"},
        {"\xEF\xBB\xBFInclude: vyreshell-eq.txt\nA\nB",
         "\xEF\xBB\xBF"
         "A\nB"},
        {"A\r\nInclude: vyreshell-eq.txt", "A\r\n"},
    };
    for (const auto& c : cases) {
        install(c.before);
        auto r = remove();
        ASSERT_TRUE(r) << r.error();
        // "reverted" counts the set-up as one, not the lines: it is 1 even where two were taken
        // out.
        EXPECT_EQ(*r, (Json{{"ok", true}, {"reverted", 1}}));
        EXPECT_EQ(read(config / "config.txt"), c.after);
    }
    // No journal: written as an empty one.
    EXPECT_EQ(base::parse_json(read(services::changes_path())).value(), Json::array());
}

TEST_F(Eq, RemoveMarksEveryEntryAndUndoAllRunsIt) {
    install();
    // An entry already undone before the set-up. It must not be counted again, so undoing
    // everything reports 1 although two entries exist at the end.
    ASSERT_TRUE(services::save_changes({Json{{"id", "old"}, {"kind", "eqapo"}, {"undone", true}}}));
    ASSERT_TRUE(eq_setup(*app));
    ASSERT_TRUE(call("eq_apply", R"({"gains":[2],"enabled":true})").ok);
    optimiser::UndoNeighbours n;
    // The undo routine learns the folder from this neighbour, so it has to be given before
    // undo_all_changes runs.
    n.eq_apo_config_dir = [] { return eq_apo_config_dir(); };
    const base::Lease given = optimiser::give_undo_neighbours(n);
    auto r = optimiser::undo_all_changes(*app);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["reverted"], 1);
    EXPECT_EQ(read(config / "config.txt"), "Device: all\r\nPreamp: 0 dB\r\n");
    EXPECT_FALSE(fs::exists(config / "vyreshell-eq.txt"));
    EXPECT_EQ(status(), (Json{{"installed", true}, {"ready", false}}));
    ASSERT_EQ(eq_entries().size(), 2u);
    for (const auto& e : eq_entries()) {
        EXPECT_EQ(e["undone"], true);
    }
    // Removing again, with the file gone, still succeeds.
    EXPECT_TRUE(remove());
}

// The shell records a change while Remove runs: the script's journal write keeps it.
TEST_F(Eq, RemoveKeepsWhatTheShellRecordedMeanwhile) {
    install();
    ASSERT_TRUE(eq_setup(*app));
    // Stops the script just before it writes the journal, which opens the gap in which the shell
    // records its own change.
    win::sim::hold_call(win::sim::ps::k_eq_apo_journal_write);
    // Starts out as an error, so a run that never delivers a result cannot pass for a success.
    base::Result<Json> removed = base::err("not run");
    std::thread run([&] { removed = remove(); });
    // The include file goes after the journal was read; give the run at most a minute.
    for (int i = 0; i < 6000 && fs::exists(config / "vyreshell-eq.txt"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(fs::exists(config / "vyreshell-eq.txt"));
    // The held run holds the journal's lock: the shell's record waits for the script's write.
    base::Status recorded = base::err("not run");
    // This needs a thread of its own: the record waits for the lock, and the main thread must stay
    // free to release the script.
    std::thread shell([&] {
        recorded = services::record_change(Json{{"kind", "wallpaper"}, {"tweak", "wallpaper"}});
    });
    // Release before joining, or both threads would wait for ever. Should the record start only
    // after the release, the expected journal is the same.
    win::sim::release_call(win::sim::ps::k_eq_apo_journal_write);
    run.join();
    shell.join();
    EXPECT_TRUE(recorded) << recorded.error();
    ASSERT_TRUE(removed) << removed.error();
    const auto entries = services::load_changes();
    ASSERT_EQ(entries.size(), 2u);
    // Both changes must survive: the script's mark on the first entry and the shell's new entry. A
    // script writing back the journal as it first read it would lose the second.
    EXPECT_EQ(entries[0]["undone"], true);
    EXPECT_EQ(entries[1]["kind"], "wallpaper");
    EXPECT_EQ(entries[1]["undone"], false);
}

// The journal lies where any program of the user may write it, and Remove runs elevated: an
// entry naming another config.txt or include file is reported and left open, and the files it
// names stay as they are.
TEST_F(Eq, RemoveLeavesEntriesNamingOtherFilesAloneAndSaysSo) {
    install();
    ASSERT_TRUE(eq_setup(*app));
    const fs::path hosts = *win::sim::native_path("C:\\Windows\\System32\\drivers\\etc\\hosts");
    fs::create_directories(hosts.parent_path());
    { std::ofstream(hosts) << "127.0.0.1 localhost\r\nInclude: vyreshell-eq.txt\r\n"; }
    const std::string planted_hosts = "C:\\Windows\\System32\\drivers\\etc\\hosts";
    // Each planted entry has one right path and one wrong one, first the config and then the file,
    // so checking only one of the two fields would let an entry through.
    ASSERT_TRUE(services::record_change(Json{{"kind", "eqapo"},
                                             {"tweak", "app:equalizer"},
                                             {"config", planted_hosts},
                                             {"file", k_file}}));
    ASSERT_TRUE(services::record_change(Json{{"kind", "eqapo"},
                                             {"tweak", "app:equalizer"},
                                             {"config", std::string(k_dir) + "\\config.txt"},
                                             {"file", "C:\\Windows\\win.ini"}}));
    auto r = remove();
    ASSERT_TRUE(r) << r.error();
    const std::string left =
        std::string(" is not the equaliser set-up in ") + k_dir + "; left alone";
    // Entries are handled newest first, so the one recorded last is reported first.
    EXPECT_EQ((*r)["errors"], Json::array({"app:equalizer: C:\\Windows\\win.ini" + left,
                                           "app:equalizer: " + planted_hosts + left}));
    // The planted file holds a matching include line, so following the entry would have shown here
    // as a missing line.
    EXPECT_EQ(read(hosts), "127.0.0.1 localhost\r\nInclude: vyreshell-eq.txt\r\n");
    // The genuine set-up is still removed in the same run, despite the two entries that were
    // passed over.
    EXPECT_EQ(read(config / "config.txt"), "Device: all\r\nPreamp: 0 dB\r\n");
    const auto entries = eq_entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["undone"], true);
    EXPECT_EQ(entries[1]["undone"], false);
    EXPECT_EQ(entries[2]["undone"], false);
}

}  // namespace
}  // namespace shell::devices
