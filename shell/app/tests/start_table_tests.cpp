// The start table the program fills: the windows it counts as shown and the views it finds built.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/file.h"
#include "base/threads.h"
#include "framework/window.h"
#include "shell/account/vyrebrowser.h"
#include "shell/app/app.h"
#include "shell/apps/apps.h"
#include "shell/core/start.h"
#include "shell/core/windows.h"
#include "shell/looks/apply.h"
#include "shell/looks/list.h"
#include "shell/looks/neighbours.h"
#include "shell/looks/store.h"
#include "shell/settings/store.h"
#include "shell/surface/windows.h"
#include "tests/support/shell_app.h"
#include "win/sim/apps.h"
#include "win/windows.h"

using namespace shell::core;
using namespace shell::surface;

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

// The launcher and the settings window come to the front through the window manager's routine,
// over whatever window had the keyboard.
TEST_F(RunningShellTable, TheShellsWindowsAreBroughtToTheFront) {
    for (const char* label : {"other", "launcher"}) {
        ASSERT_TRUE(app->build_window(floating_window_options(label, label, 300, 200)).ok());
    }
    base::drain_main_queue();
    auto other = app->window("other");
    other->show();
    base::drain_main_queue();
    ASSERT_TRUE(win::set_foreground_window(other->native_handle()));
    auto launcher = app->window("launcher");
    ASSERT_TRUE(window_neighbours().force_foreground(launcher->native_handle()).ok());
    EXPECT_EQ(win::get_foreground_window(), launcher->native_handle());
}

// Installing or removing the browser from the shell gives the Start menu and the launcher their
// new lists at once, though both keep what they found before.
TEST_F(RunningShellTable, AnInstallOrRemovalRefreshesTheAppLists) {
    shell::apps::test_hooks::forget_caches();
    // No background refresh of the Start menu's list comes between.
    shell::apps::test_hooks::set_refresh_starter([](std::function<void()>) {});
    const auto has_browser = [] {
        const auto start = shell::apps::start_apps(false);
        const auto launcher = shell::apps::build_launcher_apps(false);
        const bool in_start = std::any_of(start.begin(), start.end(),
                                          [](const auto& a) { return a.Name == "Vyrebrowser"; });
        const bool in_launcher = std::any_of(launcher.begin(), launcher.end(),
                                             [](const auto& a) { return a.name == "Vyrebrowser"; });
        EXPECT_EQ(in_start, in_launcher);
        return in_start;
    };
    const win::sim::StartApp explorer{"File Explorer", "Microsoft.Windows.Explorer", "", "", ""};
    const win::sim::StartApp browser{"Vyrebrowser", "Vyre.Vyrebrowser", "", "", ""};
    win::sim::set_start_apps({explorer});
    EXPECT_FALSE(has_browser());
    win::sim::set_start_apps({explorer, browser});
    EXPECT_FALSE(has_browser()) << "the lists are kept";
    shell::account::installed_apps_changed();
    EXPECT_TRUE(has_browser()) << "after the install";
    win::sim::set_start_apps({explorer});
    shell::account::installed_apps_changed();
    EXPECT_FALSE(has_browser()) << "after the removal";
    shell::apps::test_hooks::set_refresh_starter({});
    shell::apps::test_hooks::forget_caches();
}

// The generated wallpaper is drawn again under one name by every look that has one: Ocean, then
// Forest, then Undo shows Ocean's picture again, and a look saved on Ocean's desktop keeps it.
TEST_F(RunningShellTable, UndoAndSavedLooksShowTheGeneratedPictureThatWasThere) {
    (void)shell::settings::settings_store().update([](shell::settings::Settings& s) {
        s.theme.animationMs = 0;  // no fade cover to wait for
        return true;
    });
    const shell::looks::Neighbours n = shell::app::looks_neighbours(*app);
    const auto gradient_look = [](const char* id, const char* from, const char* to) {
        auto look = shell::looks::find_look(id);
        EXPECT_TRUE(look) << id;
        look->wallpaper.source = "gradient";
        look->theme.animationMs = 0;
        look->theme.wallpaper.gradientFrom = from;
        look->theme.wallpaper.gradientTo = to;
        return *look;
    };
    const auto picture = [](const std::string& path) {
        auto bytes = base::read_file(path);
        EXPECT_TRUE(bytes) << path;
        return bytes ? *bytes : std::string();
    };
    const auto desktop = [&] { return picture(shell::looks::current_wallpaper(n)->path); };

    ASSERT_TRUE(shell::looks::apply_look(n, gradient_look("ocean", "#0a3d62", "#3c6382")));
    const std::string ocean = desktop();
    auto saved = shell::looks::look_save_current(n, "Mine");
    ASSERT_TRUE(saved) << saved.error();

    auto undo = shell::looks::apply_look(n, gradient_look("forest", "#1e3d2f", "#4b7f52"));
    ASSERT_TRUE(undo) << undo.error();
    ASSERT_NE(desktop(), ocean) << "the two looks draw the same picture";
    EXPECT_EQ(picture(saved->wallpaper.path), ocean);

    ASSERT_TRUE(shell::looks::undo_look(n, *undo).ok());
    EXPECT_EQ(desktop(), ocean);
    EXPECT_EQ(picture(shell::settings::load_settings().theme.wallpaper.path), ocean);
}
