// The optimiser's script commands: the runs they ask for, the metrics file and the desktop icons'
// sync with HideIcons.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/json.h"
#include "shell/optimiser/desktop_icons.h"
#include "shell/optimiser/optimise_commands.h"
#include "win/registry.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace {

using base::Json;
using shell::optimiser::ScriptAction;
namespace fs = std::filesystem;

TEST(OptimiseCommands, BuildTheScriptRunEachCommandAsksFor) {
    using namespace shell::optimiser;
    struct Case {
        ScriptAction got, want;
    };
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
    EXPECT_EQ(shell::optimiser::metrics_list(file), Json::array());
    struct Case {
        std::string text;
        Json want;
    };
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
    const std::vector<Step> steps = {
        {1, false}, {1, false}, {2, true}, {3, false}, {std::nullopt, true}, {0, true},
    };
    for (const auto& s : steps) {
        if (s.hide_icons) {
            win::reg_set_value(win::RegRoot::current_user, adv, "HideIcons",
                               win::RegValue::dword(*s.hide_icons));
        } else {
            win::reg_delete_value(win::RegRoot::current_user, adv, "HideIcons");
        }
        shell::optimiser::sync_desktop_icons();
        EXPECT_EQ(win::is_window_visible(*list), s.visible)
            << (s.hide_icons ? std::to_string(*s.hide_icons) : "none");
    }
}

}  // namespace
