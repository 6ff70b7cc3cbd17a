// The taskbar and app bars as every process of the machine shares them, DWM attributes and
// display resets.
#include <gtest/gtest.h>

#include <string>

#include "win/error.h"
#include "win/monitors.h"
#include "win/shell.h"
#include "win/sim/sim.h"
#include "win/tests/sim_tool.h"
#include "win/windows.h"

namespace {

using win::tests::run_tool;

// Adds a second taskbar window to the one the seeded machine has, then checks that visibility and
// app bar state set through one call are seen through the others and by the tool's separate
// process.
TEST(Taskbar, HidingShowingAndAppBarStateAreShared) {
    win::sim::TestRoot root;
    auto secondary = win::sim::add_window({"Shell_SecondaryTrayWnd", "", 5000200, true, {}});
    auto bars = win::taskbar_windows();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], secondary);  // the newest window is on top of the enumeration
    EXPECT_EQ(win::find_window("Shell_TrayWnd"), bars[1]);
    EXPECT_FALSE(win::sim::taskbar_hidden());

    win::AppBarData data;
    data.hwnd = bars[1];
    // The state travels in different places: getstate returns it as the result, while setstate
    // takes it from lparam and returns 1.
    EXPECT_EQ(win::app_bar_message(win::k_abm_getstate, data), win::k_abs_alwaysontop);
    data.lparam = win::k_abs_autohide;
    EXPECT_EQ(win::app_bar_message(win::k_abm_setstate, data), 1u);
    EXPECT_EQ(win::sim::app_bar_state(), win::k_abs_autohide);

    // show_window answers whether the window was visible before the call, so hiding it twice gives
    // true, then false.
    EXPECT_TRUE(win::show_window(bars[0], win::k_sw_hide));
    EXPECT_FALSE(win::show_window(bars[0], win::k_sw_hide));
    // Only bars[0] has been hidden so far; one hidden bar is enough for taskbar_hidden().
    EXPECT_TRUE(win::sim::taskbar_hidden());
    EXPECT_FALSE(win::is_window_visible(bars[0]));
    win::show_window(bars[0], win::k_sw_showna);
    EXPECT_FALSE(win::sim::taskbar_hidden());

    // The command-line tool acts on the same table.
    run_tool("hide-taskbar");
    EXPECT_FALSE(win::is_window_visible(bars[0]));
    EXPECT_FALSE(win::is_window_visible(bars[1]));
}

TEST(Taskbar, AppBarsTakeTheirEdgeFromTheWorkArea) {
    win::sim::TestRoot root;
    auto monitor = win::monitor_from_point(0, 0, true);
    ASSERT_TRUE(monitor);
    // The taskbar keeps 1080 - 1032 = 48 rows at the bottom of the screen.
    EXPECT_EQ(win::get_monitor_info(*monitor)->work, (win::Rect{0, 0, 1920, 1032}));

    win::AppBarData bar;
    bar.hwnd = 0x77770;  // a window of a real program, unknown to the window table
    bar.edge = win::k_abe_bottom;
    bar.rc = {0, 1080 - 40, 1920, 1080};
    EXPECT_EQ(win::app_bar_message(win::k_abm_setpos, bar), 0u);  // not registered yet
    ASSERT_EQ(win::app_bar_message(win::k_abm_new, bar), 1u);
    ASSERT_EQ(win::app_bar_message(win::k_abm_querypos, bar), 1u);
    // Only the bottom is cut, from 1080 to 1032; the top stays at 1040, so the rectangle is
    // inverted. The caller has to restore the height itself: 1032 - 40 = 992.
    EXPECT_EQ(bar.rc, (win::Rect{0, 1040, 1920, 1032}));  // pushed above the taskbar
    bar.rc = {0, 992, 1920, 1032};
    ASSERT_EQ(win::app_bar_message(win::k_abm_setpos, bar), 1u);
    EXPECT_EQ(win::get_monitor_info(*monitor)->work, (win::Rect{0, 0, 1920, 992}));

    // An auto-hidden taskbar gives its 48 rows back, so the bar can sit on the screen's own edge
    // and only its 40 rows leave the work area: 1080 - 40 = 1040.
    win::AppBarData tray;
    tray.lparam = win::k_abs_autohide;
    win::app_bar_message(win::k_abm_setstate, tray);
    bar.rc = {0, 1040, 1920, 1080};
    win::app_bar_message(win::k_abm_setpos, bar);
    EXPECT_EQ(win::get_monitor_info(*monitor)->work, (win::Rect{0, 0, 1920, 1040}));

    win::app_bar_message(win::k_abm_remove, bar);
    EXPECT_EQ(win::get_monitor_info(*monitor)->work, (win::Rect{0, 0, 1920, 1080}));
}

TEST(Windows, DwmAttributesAndDisplayResetsAreRecorded) {
    win::sim::TestRoot root;
    // The length is passed because the value holds NULs; built from a plain C string it would end
    // after the first byte.
    std::string dark("\x01\x00\x00\x00", 4);
    EXPECT_EQ(win::set_window_attribute(0x12340, 20, dark), win::k_s_ok);
    EXPECT_EQ(win::sim::dwm_attribute(0x12340, 20), dark);
    EXPECT_EQ(win::set_window_attribute(0, 20, dark), win::k_e_handle);
    EXPECT_EQ(win::change_display_settings_reset(), win::k_disp_change_successful);
    EXPECT_EQ(win::sim::display_resets(), 1);

    auto notepad = win::find_window("Notepad");
    ASSERT_TRUE(notepad);
    EXPECT_EQ(win::get_window_text(*notepad), "notes.txt - Notepad");
    // The limit counts the terminating NUL, so 4 leaves room for three characters.
    EXPECT_EQ(win::get_class_name(*notepad, 4), "Not");
    EXPECT_EQ(win::get_foreground_window(), *notepad);

    auto game = win::sim::add_window({"GameWnd", "Game", 0, true, {0, 0, 1920, 1080}});
    EXPECT_TRUE(win::set_foreground_window(game));
    EXPECT_EQ(win::get_foreground_window(), game);
    EXPECT_FALSE(win::is_zoomed(game));
    // Minimizing masks the maximized state without losing it: the window is iconic and not zoomed,
    // and restoring it brings back the maximized form.
    win::show_window(game, win::k_sw_showmaximized);
    win::show_window(game, win::k_sw_minimize);
    EXPECT_TRUE(win::is_iconic(game));
    EXPECT_FALSE(win::is_zoomed(game));
    win::show_window(game, win::k_sw_restore);
    EXPECT_TRUE(win::is_zoomed(game));
    win::show_window(game, win::k_sw_minimize);

    // A closed foreground window hands the foreground to the next window that can take it.
    EXPECT_TRUE(win::post_message(game, win::k_wm_close, 0, 0));
    EXPECT_FALSE(win::is_window(game));
    EXPECT_EQ(win::get_foreground_window(), *notepad);
    auto tray = *win::find_window("Shell_TrayWnd");
    EXPECT_TRUE(win::post_message(tray, win::k_wm_close, 0, 0));
    EXPECT_TRUE(win::is_window(tray));
    // Counts the close posted to the game and the one to the tray. The tray's is recorded although
    // that window stays open.
    EXPECT_EQ(win::sim::posted_messages().size(), 2u);
    EXPECT_FALSE(win::post_message(game, win::k_wm_close, 0, 0));

    win::sim::remove_window(*notepad);
    EXPECT_FALSE(win::is_window(*notepad));
    EXPECT_NE(win::get_foreground_window(), *notepad);
    EXPECT_FALSE(win::get_class_name(*notepad, 64));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
}

}  // namespace
