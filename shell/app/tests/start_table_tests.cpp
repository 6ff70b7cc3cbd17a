// The start table the program fills: the windows it counts as shown and the views it finds built.
#include <gtest/gtest.h>

#include "base/threads.h"
#include "framework/window.h"
#include "shell/app/app.h"
#include "shell/core/start.h"
#include "shell/core/windows.h"
#include "shell/looks/neighbours.h"
#include "tests/support/shell_app.h"
#include "win/windows.h"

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
    EXPECT_TRUE(ops.view_built("presets"));
    EXPECT_TRUE(ops.view_built("looks"));
    EXPECT_TRUE(ops.view_built("fade"));
    EXPECT_TRUE(ops.view_built("optimiser"));
    EXPECT_TRUE(ops.view_built("livewall"));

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

// The fade window looks build: the cover of the old wallpaper, one at a time, told by event when
// it may go.
TEST_F(RunningShellTable, LooksBuildOneFadeWindowAndReachItByLabel) {
    const shell::looks::Neighbours n = shell::app::looks_neighbours(*app);
    ASSERT_TRUE(n.build_fade_window().ok());
    base::drain_main_queue();
    auto built = fw::headless::window(*app, "fade");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->options.title, "Vyreshell Fade");
    EXPECT_TRUE(built->options.transparent);
    EXPECT_FALSE(built->options.decorations);
    EXPECT_FALSE(built->options.always_on_top);
    EXPECT_TRUE(built->options.skip_taskbar);
    auto exists = n.window_exists("fade");
    ASSERT_TRUE(exists.ok());
    EXPECT_TRUE(*exists);
    // A second cover while the first is up is refused.
    EXPECT_FALSE(n.build_fade_window().ok());

    fw::headless::clear_events(*app);
    ASSERT_TRUE(n.emit_to("fade", "fade://go", "null").ok());
    base::drain_main_queue();
    const auto events = fw::headless::events(*app);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "fade");
    EXPECT_EQ(events[0].name, "fade://go");
    EXPECT_TRUE(events[0].payload.is_null());

    // The cover goes behind the desktop icons, over the primary monitor.
    ASSERT_TRUE(shell::looks::attach_to_desktop_workerw(n, "fade").ok());
    base::drain_main_queue();
    const win::Hwnd fade = app->window("fade")->native_handle();
    EXPECT_NE(win::get_parent(fade), 0);
    EXPECT_TRUE(win::is_window_visible(fade));

    ASSERT_TRUE(n.destroy_window("fade").ok());
    base::drain_main_queue();
    exists = n.window_exists("fade");
    ASSERT_TRUE(exists.ok());
    EXPECT_FALSE(*exists);
    EXPECT_FALSE(n.destroy_window("fade").ok());
    EXPECT_FALSE(win::is_window(fade));
    auto attached = shell::looks::attach_to_desktop_workerw(n, "fade");
    ASSERT_FALSE(attached.ok());
    EXPECT_EQ(attached.error(), "no window fade");
}
