// The optimiser's window as the running shell opens it: from its command and the tray, once.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/threads.h"
#include "framework/headless/headless.h"
#include "framework/window.h"
#include "shell/app/app.h"
#include "shell/core/lifecycle.h"
#include "tests/support/shell_app.h"

namespace {

namespace hl = fw::headless;

struct OptimiserWindow : shell::app::testing::ShellApp<&shell::app::register_owners> {
    // Counts window records by label, so a second window built under the same label shows up as 2.
    size_t built(const std::string& label) {
        auto all = hl::windows(*app);
        return std::count_if(all.begin(), all.end(),
                             [&](const hl::WindowRecord& w) { return w.options.label == label; });
    }
    long count(const std::vector<std::string>& changes, const std::string& what) {
        return std::count(changes.begin(), changes.end(), what);
    }
};

TEST_F(OptimiserWindow, OpeningTwiceBuildsOneFramelessFittedWindowAndBringsItBack) {
    const auto first = call_from("launcher", "open_optimiser");
    ASSERT_TRUE(first.ok) << first.body;
    EXPECT_EQ(first.body, "null");
    // Work queued for the main thread runs before the window's record is read.
    base::drain_main_queue();
    auto w = hl::window(*app, "optimiser");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->options.title, "Vyreshell Optimiser");
    EXPECT_EQ(w->options.page, "index.html");
    EXPECT_FALSE(w->options.decorations);
    ASSERT_TRUE(w->options.min_size);
    // Fitted to the primary monitor: never above the asked size, the minimum never above it.
    EXPECT_LE(w->options.inner_size.width, 1080);
    EXPECT_LE(w->options.inner_size.height, 720);
    EXPECT_LE(w->options.min_size->width, 820);
    EXPECT_LE(w->options.min_size->height, 540);
    // On a small monitor the minimum must shrink along with the size: a fitted width of 800 beside
    // a minimum still at 820 would fail here.
    EXPECT_LE(w->options.min_size->width, w->options.inner_size.width);

    shell::core::shell_started() = true;
    ASSERT_TRUE(shell::core::build_tray(*app).ok());
    // Minimized first, so the reopenings below have a state to undo and not just a visible window
    // to focus.
    app->window("optimiser")->minimize();
    base::drain_main_queue();
    ASSERT_TRUE(call_from("settings", "open_optimiser").ok);
    hl::click_tray_item(*app, "optimiser");
    base::drain_main_queue();
    EXPECT_EQ(built("optimiser"), 1u);
    // The record is fetched again after the queue has drained, so that it includes what the
    // reopenings did. Three openings, one from the launcher, one from settings and one from the
    // tray, leave one window with two shows and two focus calls.
    w = hl::window(*app, "optimiser");
    EXPECT_EQ(count(w->changes, "show"), 2);
    EXPECT_EQ(count(w->changes, "set_focus"), 2);
    EXPECT_FALSE(w->state.minimized);
    // The flag lives outside the fixture, so it is put back for the tests that follow.
    shell::core::shell_started() = false;
}

}  // namespace
