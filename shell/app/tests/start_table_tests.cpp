// The start table the program fills: the windows it counts as shown and the views it finds built.
#include <gtest/gtest.h>

#include "base/threads.h"
#include "framework/window.h"
#include "shell/app/app.h"
#include "shell/core/start.h"
#include "shell/core/windows.h"
#include "tests/support/shell_app.h"

using namespace shell::core;

namespace {

struct RunningShellTable : shell::app::testing::ShellApp<&shell::app::register_owners> {
    base::ManualClock clock;
};

}  // namespace

TEST_F(RunningShellTable, TheRunningShellSeesOnlyShownWindowsAndTheViewsItsPageHolds) {
    const StartOps ops = shell::app::start_ops(*app);
    EXPECT_TRUE(ops.view_built("bar"));
    EXPECT_TRUE(ops.view_built("settings"));
    EXPECT_FALSE(ops.view_built("presets"));
    EXPECT_FALSE(ops.view_built("looks"));

    auto o = floating_window_options("whatsnew", "Vyreshell What's new", 560, 640);
    ASSERT_TRUE(app->build_window(o).ok());
    base::drain_main_queue();
    EXPECT_FALSE(ops.window_shown("whatsnew")) << "built hidden";
    app->window("whatsnew")->show();
    base::drain_main_queue();
    EXPECT_TRUE(ops.window_shown("whatsnew"));
    app->window("whatsnew")->destroy();
    base::drain_main_queue();
    EXPECT_FALSE(ops.window_shown("whatsnew"));
    EXPECT_FALSE(ops.window_shown("presets"));
}
