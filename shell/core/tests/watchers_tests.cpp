#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "shell/core/foreground.h"
#include "shell/core/notifications.h"
#include "shell/core/osd.h"
#include "shell/core/shell.h"
#include "shell/core/tour.h"
#include "shell/manifest/manifest.h"
#include "shell/settings/store.h"
#include "shell/ui/assets.h"
#include "win/processes.h"
#include "win/session.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::core;
using Cfg = shell::settings::Settings;

namespace {

constexpr const char* k_url = "vyre://localhost/index.html";
constexpr int64_t k_popup = 0x90000000;       // WS_POPUP | WS_VISIBLE: a borderless game
constexpr int64_t k_dlgframe = 0x10400000;    // one of the two caption bits only
constexpr int64_t k_overlapped = 0x10CF0000;  // WS_OVERLAPPEDWINDOW | WS_VISIBLE
constexpr win::Rect k_screen{0, 0, 1920, 1080};

// A fresh stand-in, a headless shell app with the command interface and the watchers' owners,
// and the timer service on a manual clock.
struct Watchers : ::testing::Test {
    win::sim::TestRoot root;
    base::ManualClock clock;
    std::unique_ptr<fw::App> app;
    std::vector<std::string> calls;
    std::map<uint32_t, std::string> images;
    std::vector<uint32_t> image_reads;
    std::map<int64_t, int64_t> styles;

    void SetUp() override {
        base::mark_main_thread();
        base::drain_main_queue();
        auto& flags = foreground_flags();
        flags.game_mode_active = false;
        flags.bar_away_for_browser = false;
        flags.taskbar_keeper_game_mode = false;
        flags.wm_game_mode = false;
        do_not_disturb() = false;
        notes_clear();
        shell::settings::start_fresh_settings_store();
        fs::create_directories(shell::settings::settings_store().path().parent_path());
        ASSERT_TRUE(register_watcher_owners().ok());
        auto built = fw::AppBuilder()
                         .invoke_handler(shell::commands::invoke_handler)
                         .build(shell::manifest::generated_context(shell::ui::asset_table()));
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        shell::commands::test_hooks::clear_owners();
        base::drain_main_queue();
        app.reset();
    }

    void drain() { base::drain_main_queue(); }
    void settings(const std::function<void(shell::settings::Settings&)>& change) {
        ASSERT_TRUE(shell::settings::update_settings_file([&](shell::settings::Settings& s) {
                        change(s);
                        return true;
                    }).ok());
    }
    std::shared_ptr<fw::Window> build(const std::string& label) {
        fw::WindowOptions o;
        o.label = label;
        o.focused = false;
        auto w = app->build_window(o);
        EXPECT_TRUE(w.ok());
        drain();
        return w.ok() ? w.value() : nullptr;
    }
    // Events by target and name, payload as the page receives it.
    std::vector<std::string> events(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& e : hl::events(*app)) {
            if (e.name == name)
                out.push_back(e.target + " " + e.payload_text);
        }
        return out;
    }

    ForegroundOps ops() {
        ForegroundOps o;
        o.pid_exe_name = [this](uint32_t pid) -> base::Result<std::string> {
            image_reads.push_back(pid);
            auto it = images.find(pid);
            if (it == images.end())
                return base::err("no such process");
            return it->second;
        };
        o.window_style = [this](int64_t hwnd) -> std::optional<int64_t> {
            auto it = styles.find(hwnd);
            return it == styles.end() ? std::nullopt : std::optional<int64_t>(it->second);
        };
        o.close_start_menu = [this]() -> base::Status {
            calls.push_back("close_start_menu");
            return base::err("The start menu is not available yet.");
        };
        o.hide_launcher_window = [this]() -> base::Status {
            calls.push_back("hide_launcher_window");
            return {};
        };
        o.hide_bar = [this](int64_t) { calls.push_back("hide_bar"); };
        o.show_bar = [this](int64_t) { calls.push_back("show_bar"); };
        return o;
    }
    int64_t front_window(const std::string& cls, const std::string& image, win::Rect rect,
                         int64_t style, bool maximized = false) {
        uint32_t pid = win::current_pid();
        if (!image.empty()) {
            pid = win::sim::start_process("C:\\Games\\" + image);
            images[pid] = image;
        }
        const int64_t hwnd =
            win::sim::add_window({cls, "front", pid, true, rect, false, maximized});
        styles[hwnd] = style;
        win::sim::set_foreground(hwnd);
        return hwnd;
    }
    hl::Answer call(const std::string& name, const std::string& args = "{}",
                    const std::string& label = "bar") {
        return hl::call(*app, name, args, label, k_url);
    }
};

// ---- foreground watcher ----

struct FrontCase {
    const char* name;
    const char* cls;
    const char* image;  // empty: the shell's own process; "?" unreadable
    win::Rect rect;
    int64_t style;
    bool maximized;
    std::optional<uint32_t> state;  // none: the query fails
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
    update_session([](Session& s) { s.taskbar_hidden = true; });
    const auto taskbars = taskbar_windows();
    ASSERT_FALSE(taskbars.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& flags = foreground_flags();
        flags.game_mode_active = false;
        flags.taskbar_keeper_game_mode = false;
        flags.wm_game_mode = false;
        for (auto t : taskbars)
            win::show_window(t, win::k_sw_showna);
        calls.clear();
        hl::clear_events(*app);
        const std::string image = c.image;
        const int64_t hwnd =
            front_window(c.cls, image == "?" ? "x.exe" : image, c.rect, c.style, c.maximized);
        if (image == "?")
            images.erase(win::get_window_pid(hwnd));
        if (c.state)
            win::sim::set_notification_state(*c.state);
        else
            win::sim::fail_call("SHQueryUserNotificationState", 1, -1);
        if (*c.failing)
            win::sim::fail_call(c.failing, 5, -1);

        foreground_tick(*app, ops());
        EXPECT_EQ(foreground_fills_screen(), c.fills);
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
    foreground_tick(*app, ops());
    ASSERT_TRUE(game_mode_active());
    ASSERT_FALSE(win::is_window_visible(taskbar_windows().front()));
    clock.advance(1);
    drain();
    hl::clear_events(*app);
    calls.clear();
    // The same state again changes nothing.
    foreground_tick(*app, ops());
    clock.advance(1);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(hl::events(*app).empty());

    settings([](Cfg& s) { s.home.gameMode = false; });
    foreground_tick(*app, ops());
    clock.advance(1);
    drain();
    EXPECT_FALSE(game_mode_active());
    EXPECT_TRUE(win::is_window_visible(taskbar_windows().front()));
    EXPECT_EQ(events("game://mode"), (std::vector<std::string>{"bar false"}));
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar false"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"show_bar"}));
}

// With the dock or nothing at the bottom edge, or no taskbar hidden by the shell, the taskbar
// windows are not the watcher's to touch.
TEST_F(Watchers, GameModeLeavesTheTaskbarAloneUnlessTheShellHidItForTheTaskbarEdge) {
    struct Case {
        const char* edge;
        bool hidden_by_shell;
        bool touched;
    };
    for (const Case c : {Case{"dock", true, false}, Case{"none", true, false},
                         Case{"taskbar", false, false}, Case{"taskbar", true, true}}) {
        SCOPED_TRACE(std::string(c.edge) + (c.hidden_by_shell ? " hidden" : ""));
        foreground_flags().game_mode_active = false;
        settings([&](Cfg& s) { s.bar.bottomEdge = c.edge; });
        update_session([&](Session& s) { s.taskbar_hidden = c.hidden_by_shell; });
        const int64_t hwnd = front_window("GameWnd", "game.exe", k_screen, k_popup);
        foreground_tick(*app, ops());
        EXPECT_TRUE(game_mode_active());
        EXPECT_EQ(win::is_window_visible(taskbar_windows().front()), !c.touched);
        win::show_window(taskbar_windows().front(), win::k_sw_showna);
        win::sim::remove_window(hwnd);
    }
}

struct BrowserFront : Watchers {
    int64_t browser = 0;
    int64_t other = 0;
    void SetUp() override {
        Watchers::SetUp();
        settings([](Cfg& s) {
            s.bar.style = "island";
            s.bar.hideForBrowser = true;
        });
        build("bar");
        const uint32_t pid = win::sim::start_process("C:\\Program Files\\Vyre\\VyreBrowser.exe");
        images[pid] = "VyreBrowser.exe";
        browser = win::sim::add_window(
            {"Chrome_WidgetWin_1", "Vyre", pid, true, {100, 100, 1200, 900}, false, false});
        other = win::get_foreground_window();
        win::sim::set_foreground(browser);
    }
};

TEST_F(BrowserFront, TheIslandBarHidesTwoHundredThirtyMillisecondsAfterTheBrowserComesForward) {
    foreground_tick(*app, ops());
    drain();
    EXPECT_TRUE(bar_away_for_browser());
    EXPECT_FALSE(game_mode_active());
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true"}));
    EXPECT_TRUE(events("game://mode").empty());
    clock.advance(229);
    EXPECT_TRUE(calls.empty());
    clock.advance(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"hide_bar"}));

    win::sim::set_foreground(other);
    foreground_tick(*app, ops());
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
    EXPECT_EQ(image_reads, (std::vector<uint32_t>{win::get_window_pid(covering)}));
}

TEST_F(BrowserFront, ThePendingHideIsDroppedWhenTheBrowserLeavesFirst) {
    foreground_tick(*app, ops());
    clock.advance(100);
    win::sim::set_foreground(other);
    foreground_tick(*app, ops());
    clock.advance(500);
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"show_bar"}));
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true", "bar false"}));
}

TEST_F(BrowserFront, OnlyTheIslandBarWithItsSwitchOnGivesWay) {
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
        clock.advance(1000);
        drain();
        EXPECT_FALSE(bar_away_for_browser());
        EXPECT_TRUE(events("bar://away").empty());
        EXPECT_TRUE(calls.empty());
    }
}

// The watcher itself: its tick every 250 ms with the production operations, whose native hide
// takes the bar off the screen.
TEST_F(BrowserFront, TheWatcherTicksFourTimesASecond) {
    win::show_window(app->window("bar")->native_handle(), win::k_sw_showna);
    drain();
    const auto ticks = schedule_foreground_ticks(*app, foreground_ops(*app));
    clock.advance(249);
    drain();
    EXPECT_TRUE(events("bar://away").empty());
    clock.advance(1);
    drain();
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true"}));
    EXPECT_TRUE(win::is_window_visible(app->window("bar")->native_handle()));
    clock.advance(230);
    drain();
    EXPECT_FALSE(win::is_window_visible(app->window("bar")->native_handle()));
    win::sim::set_foreground(other);
    clock.advance(20);
    drain();
    EXPECT_EQ(events("bar://away"), (std::vector<std::string>{"bar true", "bar false"}));
    EXPECT_TRUE(win::is_window_visible(app->window("bar")->native_handle()));
    // Shown again without taking the foreground from the window in front.
    EXPECT_EQ(win::get_foreground_window(), other);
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

// ---- notifications ----

TEST_F(Watchers, TheThirtyFirstNotificationDropsTheOldest) {
    build("bar");
    for (int i = 1; i <= 31; ++i)
        push_notification(*app, "n" + std::to_string(i), "body \"" + std::to_string(i) + "\"");
    drain();
    auto list = notes_list();
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list.front().title, "n31");
    EXPECT_EQ(list.back().title, "n2");
    EXPECT_EQ(list.front().id, list.front().ts);
    EXPECT_EQ(events("notify://add").size(), 31u);

    auto a = call("notes_list");
    ASSERT_TRUE(a.ok) << a.body;
    const std::string first = notification_json(list.front());
    EXPECT_TRUE(a.body.starts_with("[" + first + ",")) << a.body.substr(0, 120);
    EXPECT_TRUE(first.starts_with("{\"id\":" + std::to_string(list.front().id) +
                                  ",\"title\":\"n31\",\"body\":\"body \\\"31\\\"\",\"ts\":"))
        << first;
    EXPECT_EQ(base::parse_json(a.body)->size(), 30u);
    EXPECT_EQ(events("notify://add").back(), "bar " + first);

    EXPECT_EQ(call("notes_clear").body, "null");
    EXPECT_EQ(call("notes_list").body, "[]");
    EXPECT_EQ(call("notes_clear").body, "null");
}

TEST_F(Watchers, DoNotDisturbOrGameModeListsTheNotificationButSendsNothing) {
    struct Case {
        bool dnd;
        bool game;
        bool sent;
    };
    build("bar");
    for (const Case c : {Case{true, false, false}, Case{false, true, false},
                         Case{true, true, false}, Case{false, false, true}}) {
        SCOPED_TRACE(std::to_string(c.dnd) + std::to_string(c.game));
        hl::clear_events(*app);
        notes_clear();
        ASSERT_EQ(call("set_dnd", c.dnd ? R"({"on":true})" : R"({"on":false})").body, "null");
        foreground_flags().game_mode_active = c.game;
        push_notification(*app, "Display", "Could not switch the display: busy");
        drain();
        EXPECT_EQ(notes_list().size(), 1u);
        EXPECT_EQ(events("notify://add").size(), c.sent ? 1u : 0u);
    }
}

TEST_F(Watchers, QuietModeCommands) {
    // A refused call leaves the flag as it was.
    ASSERT_EQ(call("set_dnd", R"({"on":true})").body, "null");
    EXPECT_FALSE(call("set_dnd", "{}").ok);
    EXPECT_TRUE(do_not_disturb());
    EXPECT_EQ(call("sound_quiet").body, "true");
    ASSERT_EQ(call("set_dnd", R"({"on":false})").body, "null");
    EXPECT_EQ(call("sound_quiet").body, "false");
    win::sim::set_notification_state(win::k_quns_presentation_mode);
    EXPECT_EQ(call("sound_quiet").body, "true");
}

// ---- on-screen display ----

TEST_F(Watchers, TheIslandBarShowsTheVolumeItself) {
    struct Case {
        const char* name;
        const char* style;
        bool island;
        const char* position;
        const char* kind;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"island at the top, volume", "island", true, "top", "volume", false},
        {"island at the bottom, volume", "island", true, "bottom", "volume", false},
        {"island at the top, brightness", "island", true, "top", "brightness", true},
        {"island at the left, volume", "island", true, "left", "volume", true},
        {"no dynamic island", "island", false, "top", "volume", true},
        {"solid bar", "solid", true, "top", "volume", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings([&](Cfg& s) {
            s.bar.style = c.style;
            s.bar.dynamicIsland = c.island;
            s.bar.position = c.position;
        });
        const auto before = osd_last();
        show_osd(*app, {c.kind, 40, std::nullopt, std::nullopt});
        drain();
        auto w = app->window("osd");
        EXPECT_EQ(w != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(osd_last(), "{\"kind\":\"" + std::string(c.kind) + "\",\"value\":40}");
            w->destroy();
            drain();
        } else {
            EXPECT_EQ(osd_last(), before);
        }
    }
}

TEST_F(Watchers, TheOsdIsDestroyedTenSecondsAfterTheLastCall) {
    show_osd(*app, {"volume", 0, true, std::nullopt});
    drain();
    auto first = hl::window(*app, "osd");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->options.title, "Vyreshell OSD");
    EXPECT_FALSE(first->options.focused);
    EXPECT_FALSE(first->options.visible);
    EXPECT_TRUE(first->state.visible);
    // A freshly built page asks for the payload; no event is sent to it.
    EXPECT_TRUE(events("osd://show").empty());
    EXPECT_EQ(call("osd_last").body, R"({"kind":"volume","value":0,"muted":true})");

    clock.advance(3000);
    show_osd(*app, {"saved", std::nullopt, std::nullopt, "Widgets saved to Night"});
    drain();
    EXPECT_EQ(
        events("osd://show"),
        (std::vector<std::string>{R"(osd {"kind":"saved","text":"Widgets saved to Night"})"}));
    EXPECT_EQ(call("osd_last").body, R"({"kind":"saved","text":"Widgets saved to Night"})");
    clock.advance(7000);
    drain();
    EXPECT_NE(app->window("osd"), nullptr);
    clock.advance(2999);
    drain();
    EXPECT_NE(app->window("osd"), nullptr);
    clock.advance(1);
    drain();
    EXPECT_EQ(app->window("osd"), nullptr);
    EXPECT_EQ(hl::windows(*app).size(), 1u);
    // The next one builds it anew.
    show_osd(*app, {"brightness", 70, std::nullopt, std::nullopt});
    drain();
    EXPECT_NE(app->window("osd"), nullptr);
    EXPECT_EQ(hl::windows(*app).size(), 2u);
}

// A page that loads while its window is being built asks at once, and gets the newest payload.
TEST_F(Watchers, TheOsdPayloadIsStoredBeforeANewWindowIsBuilt) {
    show_osd(*app, {"brightness", 10, std::nullopt, std::nullopt});
    drain();
    app->window("osd")->destroy();
    drain();
    ASSERT_EQ(app->window("osd"), nullptr);
    std::mutex lock;
    std::condition_variable cv;
    bool posted = false;
    base::set_main_waker([&] {
        std::lock_guard g(lock);
        posted = true;
        cv.notify_all();
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        show_osd(*app, {"brightness", 90, std::nullopt, std::nullopt});
        done = true;
    });
    {
        std::unique_lock l(lock);
        cv.wait(l, [&] { return posted; });
    }
    // The build waits on this thread's queue: no window yet, and the payload is the new one.
    EXPECT_EQ(app->window("osd"), nullptr);
    EXPECT_EQ(osd_last(), R"({"kind":"brightness","value":90})");
    base::set_main_waker(nullptr);
    while (!done) {
        drain();
        std::this_thread::yield();
    }
    worker.join();
    drain();
    EXPECT_NE(app->window("osd"), nullptr);
}

TEST_F(Watchers, TheOsdSitsCentredAboveTheMonitorsBottomEdge) {
    win::sim::SimMonitor m;
    m.info = {"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, {0, 0, 2560, 1392}, true};
    m.dpi = 144;
    win::sim::set_monitors({m});
    show_osd(*app, {"brightness", 55, std::nullopt, std::nullopt});
    drain();
    auto w = app->window("osd");
    ASSERT_NE(w, nullptr);
    auto r = win::get_window_rect(w->native_handle());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->left, 1025);
    EXPECT_EQ(r->top, 1188);
}

// ---- guided tour ----

struct Tour : Watchers {
    std::vector<std::string> tour_calls;
    TourOps tops() {
        TourOps o;
        o.add_no_activate = [this](int64_t) -> base::Status {
            tour_calls.push_back("add_no_activate");
            return {};
        };
        o.hide_settings_window = [this]() -> base::Status {
            tour_calls.push_back("hide_settings_window");
            return {};
        };
        return o;
    }
    int64_t open() {
        open_tour_window(*app, tops());
        drain();
        auto w = app->window("tutorial");
        return w ? w->native_handle() : 0;
    }
    win::Rect rect() {
        return win::get_window_rect(app->window("tutorial")->native_handle()).value();
    }
    void TearDown() override {
        tutorial_replay(*app, tops());
        Watchers::TearDown();
    }
};

TEST_F(Tour, TheWindowIsBuiltOnceAndShownWithoutTakingTheFocus) {
    const int64_t hwnd = open();
    ASSERT_NE(hwnd, 0);
    auto rec = hl::window(*app, "tutorial");
    EXPECT_EQ(rec->options.title, "Vyreshell Tour");
    EXPECT_FALSE(rec->options.decorations);
    EXPECT_TRUE(rec->options.always_on_top);
    EXPECT_TRUE(rec->options.skip_taskbar);
    EXPECT_FALSE(rec->options.focused);
    EXPECT_TRUE(rec->state.visible);
    EXPECT_FALSE(rec->state.focused);
    EXPECT_EQ(tour_calls, (std::vector<std::string>{"add_no_activate"}));
    win::show_window(hwnd, win::k_sw_hide);
    drain();
    EXPECT_EQ(open(), hwnd);
    EXPECT_TRUE(win::is_window_visible(hwnd));
    EXPECT_EQ(hl::windows(*app).size(), 1u);
}

struct PlaceCase {
    const char* name;
    const char* spot;
    double height;
    std::function<void(shell::settings::Settings&)> settings;
    int32_t x, y, h;
};

TEST_F(Tour, StepsArePlacedByTheirSpot) {
    auto none = [](shell::settings::Settings&) {};
    const std::vector<PlaceCase> cases = {
        {"centre", "centre", 200, none, 770, 440, 200},
        {"unknown spot is centred", "elsewhere", 200, none, 770, 440, 200},
        {"corner", "corner", 200, none, 1520, 860, 200},
        {"dock off is centred", "dock", 200, [](Cfg& s) { s.dock.enabled = false; }, 770, 440, 200},
        {"dock at the bottom", "dock", 200,
         [](Cfg& s) {
             s.dock.enabled = true;
             s.dock.position = "bottom";
         },
         770, 740, 200},
        {"dock at the left", "dock", 200,
         [](Cfg& s) {
             s.dock.enabled = true;
             s.dock.position = "left";
         },
         420, 416, 200},
        {"dock at the right", "dock", 200,
         [](Cfg& s) {
             s.dock.enabled = true;
             s.dock.position = "right";
         },
         1120, 416, 200},
        {"bar top, start", "bar-start", 200, [](Cfg& s) { s.bar.position = "top"; }, 10, 42, 200},
        {"bar top, end", "bar-end", 200, [](Cfg& s) { s.bar.position = "top"; }, 1530, 42, 200},
        {"bar bottom, start", "bar-start", 200, [](Cfg& s) { s.bar.position = "bottom"; }, 10, 790,
         200},
        {"bar right, end", "bar-end", 200, [](Cfg& s) { s.bar.position = "right"; }, 1498, 822,
         200},
        {"bar left, start", "bar-start", 200, [](Cfg& s) { s.bar.position = "left"; }, 42, 10, 200},
        {"bar off is centred", "bar-end", 200, [](Cfg& s) { s.bar.enabled = false; }, 770, 440,
         200},
        {"height 40 is 80", "centre", 40, none, 770, 500, 80},
        {"height 1000 is 420", "centre", 1000, none, 770, 330, 420},
        {"a corner at the top is pulled back 8 px inside the monitor", "bar-end", 200,
         [](Cfg& s) {
             s.bar.position = "bottom";
             s.bar.height = 2000;
         },
         1530, 8, 200},
        {"and at the bottom", "bar-start", 420,
         [](Cfg& s) {
             s.bar.position = "top";
             s.bar.height = 2000;
         },
         10, 1080 - 420 - 8, 420},
    };
    ASSERT_NE(open(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings([&](Cfg& s) {
            s.bar = shell::settings::BarSettings{};
            s.dock = shell::settings::DockSettings{};
            c.settings(s);
        });
        tutorial_point(*app, c.spot, c.height, std::nullopt);
        drain();
        const auto r = rect();
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.right - r.left, 380);
        EXPECT_EQ(r.bottom - r.top, c.h);
        EXPECT_EQ(tour_shows_dock().load(), std::string(c.spot) == "dock");
    }
}

// The bar's real rectangle wins over the height in the settings.
TEST_F(Tour, BarStepsFollowTheBarWindow) {
    auto bar = build("bar");
    win::set_window_pos(bar->native_handle(), win::k_hwnd_top, 0, 0, 1920, 40,
                        win::k_swp_nozorder | win::k_swp_noactivate);
    ASSERT_NE(open(), 0);
    tutorial_point(*app, "bar-end", 200, std::nullopt);
    EXPECT_EQ(rect().left, 1530);
    EXPECT_EQ(rect().top, 50);
}

// The bar reports where its glowing module is; the card goes under it, held 8 px inside the work
// area, and the next step with the same glow goes there at once.
TEST_F(Tour, TheAnchorPlacesTheCardNextToTheGlowingModule) {
    auto bar = build("bar");
    ASSERT_NE(open(), 0);
    EXPECT_EQ(call("tutorial_point", R"({"spot":"bar-end","height":200,"glow":"control"})").body,
              "null");
    drain();
    EXPECT_EQ(tour_glow(), "control");
    EXPECT_EQ(events("tutorial://point"), (std::vector<std::string>{"bar \"control\""}));
    EXPECT_EQ(call("tutorial_anchor", R"({"x":1900,"y":0,"w":20,"h":32})").body, "null");
    EXPECT_EQ(tour_anchor(), (TourAnchor{"control", 1900, 0, 20, 32}));
    EXPECT_EQ(rect().left, 1920 - 380 - 8);
    EXPECT_EQ(rect().top, 42);

    tutorial_point(*app, "bar-end", 300, "control");
    EXPECT_EQ(rect().left, 1532);
    EXPECT_EQ(rect().top, 42);
    EXPECT_EQ(rect().bottom - rect().top, 300);

    // Sizes beyond any screen are held at the 32-bit range and the card stays on the monitor.
    EXPECT_EQ(call("tutorial_anchor", R"({"x":1e300,"y":-1e300,"w":1e300,"h":5})").body, "null");
    EXPECT_EQ(tour_anchor(), (TourAnchor{"control", 2147483647, -2147483647 - 1, 2147483647, 5}));
    EXPECT_EQ(rect().left, 1532);
    EXPECT_EQ(rect().top, 8);

    // A module in the middle of the screen: the card is centred under it.
    EXPECT_EQ(call("tutorial_anchor", R"({"x":900,"y":0,"w":100,"h":32})").body, "null");
    EXPECT_EQ(rect().left, 950 - 190);

    // A bar at the left: beside the module, centred on it.
    settings([](Cfg& s) { s.bar.position = "left"; });
    EXPECT_EQ(call("tutorial_anchor", R"({"x":0,"y":500,"w":32,"h":40})").body, "null");
    EXPECT_EQ(rect().left, 42);
    EXPECT_EQ(rect().top, 520 - 150);

    // A step without the glow leaves the anchor to the bar's next report.
    tutorial_point(*app, "centre", 200, std::nullopt);
    drain();
    EXPECT_EQ(tour_glow(), "");
    EXPECT_EQ(events("tutorial://point").back(), "bar \"\"");
    EXPECT_EQ(rect().left, 770);
}

TEST_F(Tour, HideKeepsTheWindowAndAMissingWindowStillSetsTheGlow) {
    build("bar");
    tutorial_point(*app, "bar-start", 200, "launcher");
    drain();
    EXPECT_EQ(events("tutorial://point"), (std::vector<std::string>{"bar \"launcher\""}));
    const int64_t hwnd = open();
    tutorial_point(*app, "centre", 200, std::nullopt);
    EXPECT_TRUE(win::is_window_visible(hwnd));
    tutorial_point(*app, "hide", std::nullopt, std::nullopt);
    EXPECT_FALSE(win::is_window_visible(hwnd));
    EXPECT_NE(app->window("tutorial"), nullptr);
    tutorial_point(*app, "centre", std::nullopt, std::nullopt);
    EXPECT_TRUE(win::is_window_visible(hwnd));
}

TEST_F(Tour, AFailedFinishWriteKeepsTheCard) {
    build("bar");
    ASSERT_NE(open(), 0);
    tutorial_point(*app, "bar-end", 200, "control");
    ASSERT_EQ(call("tutorial_anchor", R"({"x":1900,"y":0,"w":20,"h":32})").body, "null");
    tour_shows_dock() = true;
    const fs::path tmp = shell::settings::settings_store().path().string() + ".tmp";
    fs::create_directories(tmp / "x");
    hl::clear_events(*app);

    auto a = call("tutorial_finish");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.body, "Is a directory (os error 21)");
    drain();
    EXPECT_NE(app->window("tutorial"), nullptr);
    EXPECT_FALSE(shell::settings::load_settings().tutorialDone);
    EXPECT_EQ(tour_glow(), "control");
    EXPECT_TRUE(tour_anchor().has_value());
    EXPECT_TRUE(events("tutorial://point").empty());

    fs::remove_all(tmp);
    EXPECT_EQ(call("tutorial_finish").body, "null");
    drain();
    EXPECT_EQ(app->window("tutorial"), nullptr);
    EXPECT_TRUE(shell::settings::load_settings().tutorialDone);
    EXPECT_EQ(tour_glow(), "");
    EXPECT_FALSE(tour_anchor().has_value());
    EXPECT_FALSE(tour_shows_dock());
    EXPECT_EQ(events("tutorial://point"), (std::vector<std::string>{"bar \"\""}));
    EXPECT_TRUE(events("settings://changed").empty());
}

TEST_F(Tour, ReplayHidesSettingsAndOpensTheCardFourHundredMillisecondsLater) {
    ASSERT_NE(open(), 0);
    tour_calls.clear();
    tutorial_replay(*app, tops());
    drain();
    EXPECT_EQ(app->window("tutorial"), nullptr);
    EXPECT_EQ(tour_calls, (std::vector<std::string>{"hide_settings_window"}));
    clock.advance(399);
    drain();
    EXPECT_EQ(app->window("tutorial"), nullptr);
    clock.advance(1);
    drain();
    EXPECT_NE(app->window("tutorial"), nullptr);
    EXPECT_EQ(tour_calls, (std::vector<std::string>{"hide_settings_window", "add_no_activate"}));
    EXPECT_FALSE(shell::settings::load_settings().tutorialDone);
}

}  // namespace
