// The foreground watcher: game mode from the window in front, and the island bar giving way to
// the companion browser.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/foreground.h"
#include "shell/core/tests/watchers_fixture.h"
#include "shell/session/shell.h"
#include "shell/settings/settings.h"
#include "shell/surface/foreground.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace hl = fw::headless;
using namespace shell::core;
using namespace shell::surface;
using shell::core::testing::Watchers;
using Cfg = shell::settings::Settings;

namespace {

constexpr int64_t k_popup = 0x90000000;       // WS_POPUP | WS_VISIBLE: a borderless game
// A caption needs both bits of WS_CAPTION, 0x00C00000. Here 0x10400000 & 0x00C00000 gives
// 0x00400000, so the window counts as borderless, while k_overlapped gives the full 0x00C00000.
constexpr int64_t k_dlgframe = 0x10400000;    // one of the two caption bits only
constexpr int64_t k_overlapped = 0x10CF0000;  // WS_OVERLAPPEDWINDOW | WS_VISIBLE
constexpr win::Rect k_screen{0, 0, 1920, 1080};

// One window in front and what a single tick must make of it. The two results are separate: a
// window can fill the screen without being a game, as a maximised editor does, but in this table a
// game fills the screen in each case.
struct FrontCase {
    const char* name;
    const char* cls;
    const char* image;  // empty: the shell's own process; "?" unreadable
    win::Rect rect;
    int64_t style;
    bool maximized;
    // The notification state that Windows reports. In the rows for covering windows with a
    // caption, 3 and 4 alone make a game of them; 5, 2 and a failed query leave the decision to
    // the style.
    std::optional<uint32_t> state;  // none: the query fails
    // Names the Windows call to break during the tick; an empty string breaks none. Without the
    // rectangle or the monitor the window neither fills the screen nor is a game. Without the
    // class it still fills the screen but is no game.
    const char* failing;            // a call that fails meanwhile
    bool game;
    bool fills;
};

TEST_F(Watchers, GameModeFollowsTheWindowInFrontWithFlagsEventsAndTaskbars) {
    const std::vector<FrontCase> cases = {
        {"borderless covering game", "UnityWndClass", "game.exe", k_screen, k_popup, false, 5, "",
         true, true},
        {"one caption bit is no caption", "GameWnd", "game.exe", k_screen, k_dlgframe, false, 5, "",
         true, true},
        {"larger than its monitor",
         "GameWnd",
         "game.exe",
         {-8, -8, 1928, 1088},
         k_popup,
         false,
         5,
         "",
         true,
         true},
        {"maximised window fills but is no game", "Chrome_WidgetWin_1", "editor.exe", k_screen,
         k_overlapped, true, 5, "", false, true},
        {"framed covering window", "Notepad", "notepad.exe", k_screen, k_overlapped, false, 5, "",
         false, true},
        {"full-screen Direct3D", "Notepad", "notepad.exe", k_screen, k_overlapped, true, 3, "",
         true, true},
        {"presentation mode", "Notepad", "notepad.exe", k_screen, k_overlapped, false, 4, "", true,
         true},
        {"busy 2 is not enough", "Notepad", "notepad.exe", k_screen, k_overlapped, false, 2, "",
         false, true},
        {"failed query counts as not busy", "Notepad", "notepad.exe", k_screen, k_overlapped, true,
         std::nullopt, "", false, true},
        {"failed query, borderless game", "GameWnd", "game.exe", k_screen, k_popup, false,
         std::nullopt, "", true, true},
        {"small borderless window",
         "GameWnd",
         "game.exe",
         {100, 100, 900, 700},
         k_popup,
         false,
         3,
         "",
         false,
         false},
        {"immersive window", "Windows.UI.Core.CoreWindow", "app.exe", k_screen, k_popup, false, 3,
         "", false, true},
        {"desktop", "WorkerW", "explorer.exe", k_screen, k_popup, false, 3, "", false, false},
        {"taskbar", "Shell_TrayWnd", "explorer.exe", k_screen, k_popup, false, 3, "", false, false},
        {"start menu host in any case", "Host", "StartMenuExperienceHost.EXE", k_screen, k_popup,
         false, 3, "", false, true},
        {"overlay in any case", "Overlay", "NVIDIA Overlay.exe", k_screen, k_popup, false, 3, "",
         false, true},
        {"lock screen", "LockApp", "LOCKAPP.exe", k_screen, k_popup, false, 3, "", false, true},
        {"own process", "VyreWebWindow", "", k_screen, k_popup, false, 3, "", false, false},
        {"unreadable image", "GameWnd", "?", k_screen, k_popup, false, 3, "", false, true},
        {"unreadable monitor", "GameWnd", "game.exe", k_screen, k_popup, false, 3,
         "GetMonitorInfoW", false, false},
        {"unreadable class", "GameWnd", "game.exe", k_screen, k_popup, false, 3, "GetClassNameW",
         false, true},
        {"unreadable rectangle", "GameWnd", "game.exe", k_screen, k_popup, false, 3,
         "GetWindowRect", false, false},
    };
    auto bar = build("bar");
    // The watcher touches the taskbars only when the session says the shell hid them, so without
    // this the visibility checks below would fail for the games.
    update_session([](Session& s) { s.taskbar_hidden = true; });
    const auto taskbars = taskbar_windows();
    ASSERT_FALSE(taskbars.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start outside game mode. Two games in a row would otherwise be one
        // unchanged state, and the second would send no event and make no call.
        auto& flags = foreground_flags();
        flags.game_mode_active = false;
        flags.taskbar_keeper_game_mode = false;
        flags.wm_game_mode = false;
        // A game in the previous case left the taskbars hidden, which would fail the check of a
        // case that is no game.
        for (auto t : taskbars)
            win::show_window(t, win::k_sw_showna);
        calls.clear();
        hl::clear_events(*app);
        const std::string image = c.image;
        // For "?" the process is started under a placeholder name, and its entry is erased right
        // after, so that pid_exe_name answers with an error for a window that does have a process.
        const int64_t hwnd =
            front_window(c.cls, image == "?" ? "x.exe" : image, c.rect, c.style, c.maximized);
        if (image == "?")
            images.erase(win::get_window_pid(hwnd));
        if (c.state)
            win::sim::set_notification_state(*c.state);
        else
            win::sim::fail_call("SHQueryUserNotificationState", 1, -1);
        // Armed only once the window stands, so that the failure meets the tick and not the
        // set-up.
        if (*c.failing)
            win::sim::fail_call(c.failing, 5, -1);

        foreground_tick(*app, ops());
        // Asked while the failing call is still armed, because the expected value of the
        // unreadable cases depends on it.
        EXPECT_EQ(foreground_fills_screen(), c.fills);
        // One millisecond is enough for the hide_bar of game mode. The hide for the browser waits
        // 230 ms instead.
        clock.advance(1);
        drain();

        EXPECT_EQ(game_mode_active(), c.game);
        EXPECT_EQ(flags.taskbar_keeper_game_mode.load(), c.game);
        EXPECT_EQ(flags.wm_game_mode.load(), c.game);
        for (auto t : taskbars)
            EXPECT_EQ(win::is_window_visible(t), !c.game);
        if (c.game) {
            EXPECT_EQ(events("game://mode"), (std::vector<std::string>{"bar true"}));
            EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true"}));
            EXPECT_EQ(calls, (std::vector<std::string>{"close_start_menu", "hide_launcher_window",
                                                       "hide_bar"}));
        } else {
            EXPECT_TRUE(events("game://mode").empty());
            EXPECT_TRUE(events("bar://away").empty());
            EXPECT_TRUE(calls.empty());
        }
        // Cleared in each round, so that a failure armed for this case cannot decide the next one.
        win::sim::clear_failure("SHQueryUserNotificationState");
        if (*c.failing)
            win::sim::clear_failure(c.failing);
        win::sim::remove_window(hwnd);
    }
}

// Leaving game mode shows the taskbars again without activation, and the bar comes back; turning
// game mode off in the settings ends it whatever is in front.
TEST_F(Watchers, LeavingGameModeGivesTheTaskbarAndTheBarBack) {
    auto bar = build("bar");
    update_session([](Session& s) { s.taskbar_hidden = true; });
    front_window("GameWnd", "game.exe", k_screen, k_popup);
    // The first tick enters game mode. Its events and calls are thrown away below, so that the
    // later checks see only what the following ticks add.
    foreground_tick(*app, ops());
    ASSERT_TRUE(game_mode_active());
    ASSERT_FALSE(win::is_window_visible(taskbar_windows().front()));
    clock.advance(1);
    drain();
    hl::clear_events(*app);
    calls.clear();
    // The same state again changes nothing.
    foreground_tick(*app, ops());
    // The clock moves before the check so that a bar step the second tick had wrongly scheduled
    // would show up in calls.
    clock.advance(1);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(hl::events(*app).empty());

    // The borderless game stays in front. Only the setting changes, so the end of game mode can
    // come from nothing else.
    settings([](Cfg& s) { s.home.gameMode = false; });
    foreground_tick(*app, ops());
    clock.advance(1);
    drain();
    EXPECT_FALSE(game_mode_active());
    EXPECT_TRUE(win::is_window_visible(taskbar_windows().front()));
    EXPECT_EQ(events("game://mode"), (std::vector<std::string>{"bar false"}));
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar false"}));
    // Leaving brings back the bar alone; the start menu and the launcher, closed on entering, are
    // not opened again.
    EXPECT_EQ(calls, (std::vector<std::string>{"show_bar"}));
}

// With the dock or nothing at the bottom edge, or no taskbar hidden by the shell, the taskbar
// windows are not the watcher's to touch.
TEST_F(Watchers, GameModeLeavesTheTaskbarAloneUnlessTheShellHidItForTheTaskbarEdge) {
    // The taskbar is touched only when both conditions hold: the bottom edge is "taskbar" and the
    // session says the shell hid it. The third case has the right edge but a taskbar the shell did
    // not hide, and so it stays visible.
    struct Case {
        const char* edge;
        bool hidden_by_shell;
        bool touched;
    };
    for (const Case c : {Case{"dock", true, false}, Case{"none", true, false},
                         Case{"taskbar", false, false}, Case{"taskbar", true, true}}) {
        SCOPED_TRACE(std::string(c.edge) + (c.hidden_by_shell ? " hidden" : ""));
        // Makes the tick enter game mode anew in each case; in an unchanged state it would leave
        // the taskbar as it is, whatever the settings say.
        foreground_flags().game_mode_active = false;
        settings([&](Cfg& s) { s.bar.bottomEdge = c.edge; });
        update_session([&](Session& s) { s.taskbar_hidden = c.hidden_by_shell; });
        const int64_t hwnd = front_window("GameWnd", "game.exe", k_screen, k_popup);
        foreground_tick(*app, ops());
        EXPECT_TRUE(game_mode_active());
        EXPECT_EQ(win::is_window_visible(taskbar_windows().front()), !c.touched);
        // Undoes the hide of a touched case, so that each case begins with a visible taskbar.
        win::show_window(taskbar_windows().front(), win::k_sw_showna);
        win::sim::remove_window(hwnd);
    }
}

// Starts each test with the companion browser in front and the island bar set to give way to it.
// The browser window spans 100,100 to 1200,900 and does not cover the screen, so the bar goes away
// without game mode coming on.
struct BrowserFront : Watchers {
    int64_t browser = 0;
    int64_t other = 0;
    void SetUp() override {
        // The base creates the settings store and the app, which the steps below need.
        Watchers::SetUp();
        settings([](Cfg& s) {
            s.bar.style = "island";
            s.bar.hideForBrowser = true;
        });
        build("bar");
        // The browser's name is given twice: the process carries it for the test with the
        // production operations, and the entry in images serves those from ops.
        const uint32_t pid = win::sim::start_process("C:\\Program Files\\Vyre\\VyreBrowser.exe");
        images[pid] = "VyreBrowser.exe";
        browser = win::sim::add_window(
            {"Chrome_WidgetWin_1", "Vyre", pid, true, {100, 100, 1200, 900}, false, false});
        // Read before the browser comes forward, so that tests can later hand the front back to
        // the window that had it.
        other = win::get_foreground_window();
        win::sim::set_foreground(browser);
    }
};

TEST_F(BrowserFront, TheIslandBarHidesTwoHundredThirtyMillisecondsAfterTheBrowserComesForward) {
    foreground_tick(*app, ops());
    // The flag and the event come with the tick itself; only the hiding of the window is delayed.
    drain();
    EXPECT_TRUE(bar_away_for_browser());
    EXPECT_FALSE(game_mode_active());
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true"}));
    EXPECT_TRUE(events("game://mode").empty());
    // Nothing at 229 ms and the call one millisecond later fix the delay at exactly 230 ms.
    clock.advance(229);
    EXPECT_TRUE(calls.empty());
    clock.advance(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"hide_bar"}));

    win::sim::set_foreground(other);
    foreground_tick(*app, ops());
    // No clock step is needed here: the bar is shown at the tick, without the delay that hiding
    // has.
    drain();
    EXPECT_FALSE(bar_away_for_browser());
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true", "bar false"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"hide_bar", "show_bar"}));
}

// Both tests need the image of a covering window in front: a tick reads it once.
TEST_F(BrowserFront, OneTickReadsTheImageInFrontOnceForBothTests) {
    settings([](Cfg& s) { s.home.gameMode = true; });
    const int64_t covering =
        front_window("Chrome_WidgetWin_1", "vyrebrowser.exe", k_screen, k_overlapped);
    foreground_tick(*app, ops());
    EXPECT_TRUE(bar_away_for_browser());
    EXPECT_FALSE(game_mode_active());
    // A second read in the same tick would make this list hold the process id twice.
    EXPECT_EQ(image_reads, (std::vector<uint32_t>{win::get_window_pid(covering)}));
}

TEST_F(BrowserFront, ThePendingHideIsDroppedWhenTheBrowserLeavesFirst) {
    foreground_tick(*app, ops());
    // The hide is due at 230 ms. The browser leaves at 100 ms, and the clock then runs on to 600
    // ms, well past the moment at which a hide still pending would have been recorded.
    clock.advance(100);
    win::sim::set_foreground(other);
    foreground_tick(*app, ops());
    clock.advance(500);
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"show_bar"}));
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true", "bar false"}));
}

TEST_F(BrowserFront, OnlyTheIslandBarWithItsSwitchOnGivesWay) {
    // Each case turns off one of the three conditions and leaves the other two on, with the
    // browser in front throughout. The bar never goes away, so no case has to undo the one before.
    struct Case {
        const char* style;
        bool hide_for_browser;
        bool enabled;
    };
    for (const Case c :
         {Case{"solid", true, true}, Case{"island", false, true}, Case{"island", true, false}}) {
        SCOPED_TRACE(c.style);
        settings([&](Cfg& s) {
            s.bar.style = c.style;
            s.bar.hideForBrowser = c.hide_for_browser;
            s.bar.enabled = c.enabled;
        });
        foreground_tick(*app, ops());
        // Well beyond the 230 ms delay, so a hide scheduled by mistake would have run.
        clock.advance(1000);
        drain();
        EXPECT_FALSE(bar_away_for_browser());
        EXPECT_TRUE(events("bar://away").empty());
        EXPECT_TRUE(calls.empty());
    }
}

// The watcher itself, with the production operations, whose native hide takes the bar off the
// screen: a window event brings a tick at once, and a slow round every 2 s sees what no event
// announces.
TEST_F(BrowserFront, TheWatcherTicksOnAWindowEventAndEveryTwoSeconds) {
    // Makes the native window visible first; the checks on hiding below would otherwise prove
    // nothing.
    win::show_window(app->window("bar")->native_handle(), win::k_sw_showna);
    drain();
    const auto ticks = schedule_foreground_ticks(*app, foreground_ops(*app));
    // The browser is already in front, but the first look comes only with the round at 2000 ms,
    // not when the watcher is scheduled.
    clock.advance(1999);
    drain();
    EXPECT_TRUE(events("bar://away").empty());
    clock.advance(1);
    drain();
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true"}));
    EXPECT_TRUE(win::is_window_visible(app->window("bar")->native_handle()));
    // The tick at 2000 ms sent the event; the native hide follows 230 ms after it.
    clock.advance(230);
    drain();
    EXPECT_FALSE(win::is_window_visible(app->window("bar")->native_handle()));
    // While the bar is away the watcher looks four times a second.
    win::sim::set_foreground(other);
    // The quick round is 250 ms long. 230 ms have passed since the tick that sent the bar away, so
    // 20 more bring the next one.
    clock.advance(20);
    drain();
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true", "bar false"}));
    EXPECT_TRUE(win::is_window_visible(app->window("bar")->native_handle()));
    // Shown again without taking the foreground from the window in front.
    EXPECT_EQ(win::get_foreground_window(), other);
    // Back at the slow round, a window event brings the tick at once.
    EXPECT_EQ(clock.advance(1000), 0u);
    win::sim::set_foreground(browser);
    foreground_changed();
    // Runs what is due now without letting time pass, so the tick can only come from
    // foreground_changed.
    clock.advance(0);
    drain();
    EXPECT_EQ(events("bar://away"),
              (std::vector<std::string>{"bar true", "bar false", "bar true"}));
    win::sim::set_foreground(other);
    clock.advance(250);
    drain();
    // The handle still cancels after the changes of pace. The ticks work on the app, so they have
    // to stop before TearDown drops it.
    EXPECT_TRUE(base::cancel_timer(ticks));
}

// Without a bar window the flags and the game-mode event still follow the window in front.
TEST_F(Watchers, AMissingBarOnlySkipsTheBarSteps) {
    build("settings");
    front_window("GameWnd", "game.exe", k_screen, k_popup);
    foreground_tick(*app, ops());
    clock.advance(1);
    drain();
    EXPECT_TRUE(game_mode_active());
    EXPECT_EQ(events("game://mode"), (std::vector<std::string>{"settings true"}));
    EXPECT_TRUE(events("bar://away").empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"close_start_menu", "hide_launcher_window"}));
}

}  // namespace
