// The optimiser's script commands: the runs they ask for, the metrics file and the desktop icons'
// sync with HideIcons.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "shell/optimiser/desktop_icons.h"
#include "shell/optimiser/optimise_commands.h"
#include "shell/settings/store.h"
#include "tests/support/bare_app.h"
#include "win/registry.h"
#include "win/sim/sim.h"
#include "win/sim/uac.h"
#include "win/windows.h"

namespace {

using base::Json;
using shell::optimiser::ScriptAction;
namespace fs = std::filesystem;

// The commands through the dispatcher, on a shell whose script runner is not there yet.
struct Dispatched : ::testing::Test {
    // Declared before app, so it is destroyed after it: the simulated Windows outlives the shell
    // that runs on it.
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;

    void SetUp() override {
        base::mark_main_thread();
        shell::settings::start_fresh_settings_store();
        // The settings store and the owners are in place before the app is built, so a command
        // finds both from its first call.
        ASSERT_TRUE(shell::optimiser::register_optimise_owners().ok());
        fw::AppContext ctx = test_support::bare_shell_context();
        fw::AppBuilder b;
        b.invoke_handler(shell::commands::invoke_handler);
        auto built = b.build(ctx);
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    // The order matters: the owners go first, then work still queued for the main thread runs
    // while the app exists, and only then is the app freed.
    void TearDown() override {
        shell::commands::test_hooks::clear_owners();
        base::drain_main_queue();
        app.reset();
    }
    // Sends one command through the dispatcher with args as JSON text. The answer's body holds the
    // result when ok is true and the error text when it is false.
    fw::headless::Answer call(const std::string& name, const std::string& args) {
        return fw::headless::call(*app, name, args, "optimiser",
                                  "vyreshell://localhost/index.html");
    }
};

TEST_F(Dispatched, ApplyAndUndoBringTheIconsInLineWhateverTheRunAnswered) {
    const auto view = win::find_window_ex(*win::find_window("Progman"), 0, "SHELLDLL_DefView");
    // The icons are drawn by this list view inside Progman's SHELLDLL_DefView child, so its
    // visibility is what shows that a sync took place.
    const auto list = win::find_window_ex(*view, 0, "SysListView32");
    const std::string adv = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
    // The test writes the value itself, because the declined run below never gets as far as
    // changing it.
    win::reg_set_value(win::RegRoot::current_user, adv, "HideIcons", win::RegValue::dword(1));
    // A declined prompt: the run fails, and the icons still follow the value.
    win::sim::set_runas_answer(false);
    auto applied = call("opt_apply",
                        R"({"ids":["desktop.hide-icons"],"disableStartup":[],"enableStartup":[]})");
    EXPECT_FALSE(applied.ok);
    EXPECT_EQ(applied.body, "Administrator permission was not granted (UAC prompt cancelled).");
    // HideIcons is 1, so the list is hidden although the command failed: the sync does not depend
    // on the run's success.
    EXPECT_FALSE(win::is_window_visible(*list));
    // An undo with nothing to undo answers its count, and the icons follow the value again.
    win::reg_set_value(win::RegRoot::current_user, adv, "HideIcons", win::RegValue::dword(0));
    auto undone = call("opt_undo_tweak", R"({"ids":["desktop.hide-icons"]})");
    ASSERT_TRUE(undone.ok) << undone.body;
    // The default of -1 keeps an answer without a count from passing as a count of 0.
    EXPECT_EQ(base::parse_json(undone.body)->value("reverted", -1), 0);
    EXPECT_TRUE(win::is_window_visible(*list));
    auto metrics = call("opt_metrics", "{}");
    ASSERT_TRUE(metrics.ok) << metrics.body;
    EXPECT_EQ(metrics.body, "[]");
}

// Compares the script action, its arguments in order and the flag for an elevated run. Nothing is
// launched here.
TEST(OptimiseCommands, BuildTheScriptRunEachCommandAsksFor) {
    using namespace shell::optimiser;
    struct Case {
        ScriptAction got, want;
    };
    // Lists are joined with ";;", so the single ";" in "HKCU:\Run|x;y" stays part of its value.
    // Apply leaves an empty list out, while Undo still passes -Ids with an empty value. The long
    // label is cut at 100 characters, not bytes: 99 letters and one two-byte é remain, and the é
    // is not split. Clean is elevated for the component cleanup or when its third argument is
    // true, but not for the recycle bin alone.
    const std::vector<Case> cases = {
        {apply_action({"desktop.hide-icons"}, {}, {}),
         {"Apply", {"-Ids", "desktop.hide-icons"}, true}},
        {apply_action({}, {}, {}), {"Apply", {}, true}},
        {apply_action({"a", "b"}, {"HKCU:\\Run|x;y"}, {"C:\\Startup|z.lnk"}),
         {"Apply",
          {"-Ids", "a;;b", "-DisableStartup", "HKCU:\\Run|x;y", "-EnableStartup",
           "C:\\Startup|z.lnk"},
          true}},
        {undo_tweak_action({}), {"Undo", {"-Ids", ""}, false}},
        {undo_tweak_action({"x", "y"}), {"Undo", {"-Ids", "x;;y"}, false}},
        {measure_action("before cleanup"), {"Measure", {"-Label", "before cleanup"}, false}},
        // A value that begins with a dash goes joined to its name, or it would be read as one.
        {measure_action("-Action"), {"Measure", {"-Label:-Action"}, false}},
        {undo_tweak_action({"-x", "y"}), {"Undo", {"-Ids:-x;;y"}, false}},
        {apply_action({"a"}, {"\xE2\x80\x94Run|x"}, {}),
         {"Apply", {"-Ids", "a", "-DisableStartup:\xE2\x80\x94Run|x"}, true}},
        {measure_action(std::string(99, 'a') + "\xC3\xA9\xC3\xA9" + std::string(1 << 20, 'b')),
         {"Measure", {"-Label", std::string(99, 'a') + "\xC3\xA9"}, false}},
        {clean_action(true, false, false), {"Clean", {"-EmptyRecycleBin"}, false}},
        {clean_action(false, false, true), {"Clean", {}, true}},
        {clean_action(false, true, false), {"Clean", {"-ComponentCleanup"}, true}},
        {clean_action(true, true, true),
         {"Clean", {"-EmptyRecycleBin", "-ComponentCleanup"}, true}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

TEST(OptimiseCommands, MetricsAreAlwaysAList) {
    win::sim::TestRoot root;
    const fs::path file = root.path() / "metrics.json";
    // The file does not exist yet, and that reads as an empty list, not as an error.
    EXPECT_EQ(shell::optimiser::metrics_list(file), Json::array());
    struct Case {
        std::string text;
        Json want;
    };
    // A lone object, here behind a UTF-8 byte order mark, is wrapped into a list of one. An array
    // stays as it is, and text that does not parse gives an empty list.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF{\"label\":\"manual\"}", Json::array({{{"label", "manual"}}})},
        {"[{\"a\":1},{\"a\":2}]", Json::parse("[{\"a\":1},{\"a\":2}]")},
        {"not json", Json::array()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(base::write_file_atomic(file, c.text));
        EXPECT_EQ(shell::optimiser::metrics_list(file), c.want) << c.text;
    }
}

TEST(DesktopIcons, FollowTheLowestBitOfHideIcons) {
    win::sim::TestRoot root;
    const auto progman = win::find_window("Progman");
    ASSERT_TRUE(progman);
    const auto view = win::find_window_ex(*progman, 0, "SHELLDLL_DefView");
    ASSERT_TRUE(view);
    const auto list = win::find_window_ex(*view, 0, "SysListView32");
    ASSERT_TRUE(list);
    const std::string adv = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
    struct Step {
        std::optional<uint32_t> hide_icons;
        bool visible;
    };
    // Bit 0 decides: 2 is binary 10 and shows the icons, 3 is binary 11 and hides them. The
    // repeated 1 proves that a second sync leaves hidden icons hidden and does not flip them. The
    // absent value comes right after a hidden state, so its visible result must come from the sync
    // itself.
    const std::vector<Step> steps = {
        {1, false}, {1, false}, {2, true}, {3, false}, {std::nullopt, true}, {0, true},
    };
    for (const auto& s : steps) {
        if (s.hide_icons) {
            win::reg_set_value(win::RegRoot::current_user, adv, "HideIcons",
                               win::RegValue::dword(*s.hide_icons));
        } else {
            // An absent value is a case of its own, not the same as a stored 0, though both show
            // the icons.
            win::reg_delete_value(win::RegRoot::current_user, adv, "HideIcons");
        }
        shell::optimiser::sync_desktop_icons();
        EXPECT_EQ(win::is_window_visible(*list), s.visible)
            << (s.hide_icons ? std::to_string(*s.hide_icons) : "none");
    }
}

}  // namespace
