/*
 * Drives the bar and the dock against simulated Windows calls and a clock that moves only when a
 * test advances it. A test writes the settings file, opens a window or sends a page command, and
 * then reads back the window's state, the system's rectangle and the events the page received.
 * Window changes go through the main thread's queue, so it has to be drained before anything is
 * compared. The auto-hide watchers work in rounds 120 ms apart, which is why the waits are mostly
 * multiples of 120. The watcher flags and the owner table outlive a test, so the fixture resets
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/app/app.h"
#include "shell/commands/commands.h"
#include "shell/core/bar.h"
#include "shell/core/dock.h"
#include "shell/core/lifecycle.h"
#include "shell/core/owners.h"
#include "shell/core/tour.h"
#include "shell/core/windows.h"
#include "shell/session/shell.h"
#include "shell/settings/apply.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/wm/wm.h"
#include "tests/support/shell_app.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::core;
using namespace shell::surface;
using shell::settings::Settings;

namespace {

// The page address that the fixture's call() gives as the sender of a command.
constexpr const char* k_url = "vyre://localhost/index.html";

// A fresh machine, the manual clock and the shell's app with these owners registered.
struct BarDock : ::testing::Test {
    win::sim::TestRoot root;
    base::ManualClock clock;
    std::unique_ptr<fw::App> app;
    bool game = false;
    // Declared last and so destroyed first: the source it keeps registered reads the game flag
    // through this fixture.
    base::Lease game_mode;

    void SetUp() override {
        // The test's thread plays the main thread. Draining right away throws out jobs an earlier
        // test may have left, before there is a new app for them to touch.
        base::mark_main_thread();
        base::drain_main_queue();
        shell::settings::start_fresh_settings_store();
        // change() writes the settings file, so its folder is made before any test needs it.
        fs::create_directories(shell::settings::settings_store().path().parent_path());
        shell::app::testing::build_app(register_bar_dock_owners, app);
        // A fatal assertion inside build_app only leaves that function; without this check the
        // setup would go on with a null app.
        ASSERT_FALSE(HasFatalFailure());
        game_mode = give_game_mode_source([this] { return game; });
        // These flags belong to the process. One left true would pass for a running watcher, and
        // the next test's window would get none.
        bar_watcher_running() = false;
        dock_watcher_running() = false;
        dock_showing() = false;
        test_hooks::reset_dock_facts();
    }
    void TearDown() override {
        // Owners go first so that no command can reach the app any more, then the queued jobs run
        // while the app still exists, and only then is it destroyed.
        shell::commands::test_hooks::clear_owners();
        base::drain_main_queue();
        app.reset();
    }

    // Writes the record only and applies nothing: a test has to open or close the window, or wait
    // for a watcher's next round, before the edit shows.
    void change(const std::function<void(Settings&)>& edit) {
        ASSERT_TRUE(shell::settings::update_settings_file([&](Settings& s) {
                        edit(s);
                        return true;
                    }).ok());
    }
    // Replaces the monitors with a single primary one whose two rectangles are equal. The scale is
    // dpi / 96, so 120 gives 1.25 and 144 gives 1.5.
    void monitor(int32_t w, int32_t h, uint32_t dpi) {
        win::sim::SimMonitor m;
        m.info = {"\\\\.\\DISPLAY1", {0, 0, w, h}, {0, 0, w, h}, true};
        m.dpi = dpi;
        win::sim::set_monitors({m});
    }
    // Runs the jobs due in the next ms and what they queued for the main thread.
    void tick(int64_t ms) {
        clock.advance(ms);
        base::drain_main_queue();
    }
    std::shared_ptr<fw::Window> window(const char* label) { return app->window(label); }
    win::Hwnd hwnd(const char* label) { return window(label)->native_handle(); }
    // Turns position and size into the four edges in physical pixels, the form in which the
    // expected rectangles are written.
    win::Rect outer(const char* label) {
        const fw::Rect r = window(label)->state().outer_physical;
        return {r.x, r.y, r.x + r.width, r.y + r.height};
    }
    // The payloads of one event sent to one window, in order.
    std::vector<std::string> sent(const std::string& target, const std::string& name) {
        // Collects from the app's whole event list, which is not cleared between steps. Expected
        // values are therefore the full history since the app was built, not just the latest
        // event.
        std::vector<std::string> out;
        for (const auto& e : hl::events(*app)) {
            if (e.target == target && e.name == name) {
                out.push_back(e.payload_text);
            }
        }
        return out;
    }
    hl::Answer call(const std::string& name, const std::string& args,
                    const std::string& label = "bar") {
        return hl::call(*app, name, args, label, k_url);
    }
    // Skips windows marked destroyed, which the headless list still holds, so a closed bar
    // followed by a new one counts as one.
    size_t live_windows(const std::string& label) {
        size_t n = 0;
        for (const auto& w : hl::windows(*app)) {
            n += w.options.label == label && !w.state.destroyed;
        }
        return n;
    }
};

// The thickness is in logical pixels as the settings store it; the expected rectangle is in
// physical pixels.
struct RectCase {
    const char* position;
    uint32_t thickness;
    win::Rect expected;
};

TEST_F(BarDock, BarRectFollowsThePositionAndTheScale) {
    monitor(2560, 1440, 120);
    // At 120 dpi the scale is 1.25, so a thickness of 32 gives 40 along the top. A vertical bar is
    // wider: 32 gives 60, which is 48 x 1.25 and more than (32 + 8) x 1.25 = 50, so 48 acts as the
    // least logical width. An unknown position falls back to the top.
    const RectCase cases[] = {
        {"top", 32, {0, 0, 2560, 40}},        {"left", 32, {0, 0, 60, 1440}},
        {"right", 32, {2500, 0, 2560, 1440}}, {"bottom", 32, {0, 1400, 2560, 1440}},
        {"sideways", 30, {0, 0, 2560, 38}},  // 37.5 rounds away from zero
        {"left", 50, {0, 0, 73, 1440}},      // (50 + 8) x 1.25 = 72.5
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bar_rect(c.position, c.thickness), c.expected) << c.position << c.thickness;
    }
}

TEST_F(BarDock, TheBarReservesItsEdgeAndSitsAboveTheTaskbar) {
    // The taskbar of the stand-in lies along the bottom 48 pixels of 1920 x 1080.
    const RectCase cases[] = {
        {"top", 32, {0, 0, 1920, 32}},
        {"bottom", 32, {0, 1000, 1920, 1032}},
        {"left", 32, {0, 0, 48, 1080}},
    };
    for (const auto& c : cases) {
        change([&](Settings& s) {
            s.bar.position = c.position;
            s.bar.height = c.thickness;
        });
        ASSERT_TRUE(open_bar_window(*app).ok());
        base::drain_main_queue();
        // Three sources have to agree on the rectangle: the reservation record, the framework's
        // window state and the system's own window rectangle. A bar that reserved one place and
        // sat in another would differ in one of them.
        const BarReservation r = bar_reservation();
        EXPECT_TRUE(r.registered) << c.position;
        EXPECT_EQ(r.hwnd, hwnd("bar"));
        EXPECT_EQ(r.rect, c.expected) << c.position;
        EXPECT_EQ(outer("bar"), c.expected) << c.position;
        EXPECT_EQ(win::get_window_rect(hwnd("bar")), c.expected) << c.position;
        EXPECT_TRUE(window("bar")->state().visible);
        // Closing has to give the edge back as well; a reservation left behind would push the bar
        // of the next case away from its place.
        ASSERT_TRUE(close_bar_window(*app).ok());
        EXPECT_FALSE(bar_reservation().registered);
    }
    EXPECT_EQ(live_windows("bar"), 0u);
}

TEST_F(BarDock, AFailedAppBarCallLeavesTheProposedRectangle) {
    change([](Settings& s) { s.bar.position = "bottom"; });
    win::sim::fail_call("SHAppBarMessage", 5);
    ASSERT_TRUE(open_bar_window(*app).ok());
    base::drain_main_queue();
    // With the call failing nobody moves the bar above the taskbar, so it keeps the proposed place
    // at the very bottom: 1080 - 32 = 1048, instead of the 1000 seen when the call works.
    EXPECT_EQ(bar_reservation().rect, (win::Rect{0, 1048, 1920, 1080}));
    EXPECT_EQ(outer("bar"), (win::Rect{0, 1048, 1920, 1080}));
}

TEST_F(BarDock, ABarSwitchedOffOpensNothing) {
    change([](Settings& s) { s.bar.enabled = false; });
    // A disabled bar counts as success and not as an error, so a caller need not look at the
    // setting before it calls.
    ASSERT_TRUE(open_bar_window(*app).ok());
    EXPECT_FALSE(bar_window_exists(*app));
}

TEST_F(BarDock, IslandAndAutoHiddenBarsReserveNothing) {
    for (bool island : {true, false}) {
        // Exactly one of the two reasons holds in each pass, so each is shown to be enough on its
        // own.
        change([&](Settings& s) {
            s.bar.style = island ? "island" : "solid";
            s.bar.autohide = !island;
        });
        ASSERT_TRUE(open_bar_window(*app).ok());
        base::drain_main_queue();
        EXPECT_FALSE(bar_reservation().registered);
        EXPECT_EQ(outer("bar"), (win::Rect{0, 0, 1920, 32}));
        // The taskbar alone is an app bar: a bar on the same edge would be pushed by ours.
        win::AppBarData probe;
        // Registering the bar's own window succeeds only if it was not registered before, which
        // asks the system itself rather than the shell's record. The probe is removed again so
        // that it leaves no reservation for the next pass.
        probe.hwnd = hwnd("bar");
        EXPECT_TRUE(win::app_bar_message(win::k_abm_new, probe));
        win::app_bar_message(win::k_abm_remove, probe);
        ASSERT_TRUE(close_bar_window(*app).ok());
        // The watcher sees that its window is gone only in a round, and 200 ms is sure to hold one
        // of them.
        tick(200);  // the watcher ends with the bar
        EXPECT_FALSE(bar_watcher_running());
    }
}

TEST_F(BarDock, ADraggedBarIsPutBack) {
    ASSERT_TRUE(open_bar_window(*app).ok());
    base::drain_main_queue();
    const win::Rect home{0, 0, 1920, 32};
    // The first settle check of the reservation, then, once the four are over, the statistics
    // thread's step.
    for (int round = 0; round < 2; ++round) {
        // The no-size flag makes the two zeros meaningless: the bar keeps 1920 x 32, hence the
        // right edge at 300 + 1920 = 2220 and the bottom at 400 + 32 = 432.
        win::set_window_pos(hwnd("bar"), win::k_hwnd_top, 300, 400, 0, 0,
                            win::k_swp_nosize | win::k_swp_nozorder);
        base::drain_main_queue();
        EXPECT_EQ(outer("bar"), (win::Rect{300, 400, 2220, 432}));
        if (round == 0) {
            tick(250);
            EXPECT_EQ(outer("bar"), home);
            // Together with the 250 ms before, this takes the clock past the last settle check, so
            // nothing timed will correct the bar in the second round.
            tick(750);
            continue;
        }
        // Shows that the bar stays displaced however long the clock runs, so the correction below
        // can only come from keep_bar_in_place.
        tick(2000);
        EXPECT_EQ(outer("bar").left, 300);
        keep_bar_in_place(*app);
        base::drain_main_queue();
        EXPECT_EQ(outer("bar"), home) << round;
        EXPECT_EQ(win::get_window_rect(hwnd("bar")), home);
        EXPECT_TRUE(win::get_window_long_ptr(hwnd("bar"), win::k_gwl_exstyle) &
                    win::k_ws_ex_topmost);
    }
    // A bar that is not registered is left where it is.
    release_bar_space(hwnd("bar"));
    win::set_window_pos(hwnd("bar"), win::k_hwnd_top, 5, 5, 0, 0,
                        win::k_swp_nosize | win::k_swp_nozorder);
    base::drain_main_queue();
    keep_bar_in_place(*app);
    base::drain_main_queue();
    EXPECT_EQ(outer("bar").left, 5);
}

TEST_F(BarDock, CloseThenOpenGivesOneBar) {
    ASSERT_TRUE(open_bar_window(*app).ok());
    base::drain_main_queue();
    ASSERT_TRUE(close_bar_window(*app).ok());
    // No drain between close and open: the new window must be possible at once, although jobs of
    // the old one may still be queued.
    ASSERT_TRUE(open_bar_window(*app).ok());
    base::drain_main_queue();
    EXPECT_EQ(live_windows("bar"), 1u);

    // From a worker: each call waits for the main thread, which goes on running its queue.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        (void)close_bar_window(*app);
        (void)open_bar_window(*app);
        done = true;
    });
    // Joining straight away would hang, because the worker waits for jobs that only this thread
    // runs. The flag ends the loop once both calls have returned.
    while (!done) {
        base::drain_main_queue();
        std::this_thread::yield();
    }
    worker.join();
    base::drain_main_queue();
    EXPECT_EQ(live_windows("bar"), 1u);
    EXPECT_TRUE(bar_reservation().registered);
    // The reservation must name the new window; one still holding the destroyed window's handle
    // would count as registered but keep an edge for nothing.
    EXPECT_EQ(bar_reservation().hwnd, hwnd("bar"));
}

// One step of a cursor path: where the pointer is, how long it stays, and what the bar page has
// heard by then.
struct PathStep {
    win::Point cursor;
    int64_t ms;
    bool game;
    // The full list of payloads since the bar opened, so a repeated or extra event fails the step
    // as surely as a missing one.
    std::vector<std::string> visible;
    int32_t top;
};

TEST_F(BarDock, TheAutoHiddenBarFollowsTheCursor) {
    change([](Settings& s) { s.bar.autohide = true; });
    win::sim::set_cursor_pos({900, 10});
    ASSERT_TRUE(open_bar_window(*app).ok());
    base::drain_main_queue();
    EXPECT_TRUE(bar_watcher_running());
    // The away time counts from the first round that finds the cursor gone. In the second step
    // that round comes at 120 ms, so at 720 ms only 600 have passed; one round later it is 720,
    // more than 700, and the bar slides to 2 - 32 = -30. Game mode skips this wait and also blocks
    // the edge, so the last step needs the mode to end before the edge works again.
    const PathStep path[] = {
        {{900, 10}, 1200, false, {}, 0},               // inside: stays
        {{900, 500}, 720, false, {}, 0},               // away 600 ms: still there
        {{900, 500}, 120, false, {"false"}, -30},      // more than 700 ms: out, 2 px remain
        {{900, 20}, 480, false, {"false"}, -30},       // inside the hidden rect, not at the edge
        {{900, 1}, 120, false, {"false", "true"}, 0},  // the edge calls it back
        {{900, 500}, 240, true, {"false", "true", "false"}, -30},  // game mode: out at once
        {{900, 0}, 600, true, {"false", "true", "false"}, -30},    // and not back at the edge
        {{900, 0}, 120, false, {"false", "true", "false", "true"}, 0},
    };
    for (size_t i = 0; i < std::size(path); ++i) {
        const auto& p = path[i];
        win::sim::set_cursor_pos(p.cursor);
        // The fixture's game mode source reads this flag when asked, so it must be set before the
        // clock moves.
        game = p.game;
        tick(p.ms);
        EXPECT_EQ(sent("bar", "bar://visible"), p.visible) << "step " << i;
        EXPECT_EQ(outer("bar").top, p.top) << "step " << i;
        // Hiding moves the window and never shrinks it: the height stays 32 while the top goes off
        // the screen.
        EXPECT_EQ(outer("bar").bottom - outer("bar").top, 32) << "step " << i;
    }
    // Switching auto-hide off ends the watcher at its next round; a new one may start then.
    change([](Settings& s) { s.bar.autohide = false; });
    tick(120);
    EXPECT_FALSE(bar_watcher_running());
}

TEST_F(BarDock, TheCommandsReshapeOnlyAnExistingBar) {
    monitor(2560, 1440, 120);
    // Without a bar these commands answer null as they do on success, and none of them may create
    // the window as a side effect.
    EXPECT_EQ(call("bar_preview_height", R"({"height":30})").body, "null");
    EXPECT_EQ(call("bar_region", "{}").body, "null");
    EXPECT_EQ(call("bar_expand", R"({"extra":10})").body, "null");
    EXPECT_FALSE(bar_window_exists(*app));
    // Arguments are checked even when there is no bar to act on, so a wrong type is refused rather
    // than ignored.
    auto bad = call("bar_expand", R"({"extra":"ten"})");
    EXPECT_FALSE(bad.ok);
}

TEST_F(BarDock, PreviewHeightsAreClamped) {
    monitor(2560, 1440, 120);
    ASSERT_TRUE(open_bar_window(*app).ok());
    base::drain_main_queue();
    // The second number is in physical pixels at scale 1.25: 30 is 24 logical and 60 is 48, the
    // two limits, while 36 lies between them and becomes 45. The case 1e12 does not fit a 32-bit
    // integer and still has to land on the upper limit.
    const std::pair<const char*, int32_t> cases[] = {
        {"10", 30}, {"80", 60}, {"36", 45}, {"-5", 30}, {"1e12", 60}};
    for (const auto& [height, px] : cases) {
        auto a = call("bar_preview_height", std::string(R"({"height":)") + height + "}");
        ASSERT_TRUE(a.ok) << a.body;
        EXPECT_EQ(a.body, "null");
        base::drain_main_queue();
        EXPECT_EQ(bar_reservation().rect, (win::Rect{0, 0, 2560, px})) << height;
        EXPECT_EQ(outer("bar"), (win::Rect{0, 0, 2560, px})) << height;
    }
    // Nothing is stored.
    EXPECT_EQ(shell::settings::load_settings().bar.height, 32u);
}

TEST_F(BarDock, TheRegionIsARoundedRectangleOrNone) {
    monitor(2560, 1440, 120);
    ASSERT_TRUE(open_bar_window(*app).ok());
    base::drain_main_queue();
    struct Case {
        const char* args;
        std::optional<win::Region> region;
    };
    // Edges are scaled from their logical sums: 10 x 1.25 = 12.5 gives 13, and (10 + 200) x 1.25 =
    // 262.5 gives 263. In the second case the top is cut at 0 and the bottom is (-8 + 30) x 1.25 =
    // 27.5, so 28; its corners are 2 x 4 x 1.25 + 1 = 11 across. A negative radius counts as 0,
    // which leaves 1. Without a width and height the region is taken off.
    const Case cases[] = {
        // 30 px high without a radius: half circles, round(30 x 1.25) + 1 across.
        {R"({"x":10,"y":2,"w":200,"h":30})", win::Region{{13, 3, 263, 40}, 39, 39}},
        {R"({"x":10,"y":-8,"w":200,"h":30,"r":4})", win::Region{{13, 0, 263, 28}, 11, 11}},
        {R"({"x":0,"y":0,"w":100,"h":20,"r":-3})", win::Region{{0, 0, 125, 25}, 1, 1}},
        {R"({"x":10,"y":2})", std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(call("bar_region", c.args).ok) << c.args;
        EXPECT_EQ(win::get_window_rgn(hwnd("bar")), c.region) << c.args;
    }
    // A region that cannot be made leaves the one there.
    ASSERT_TRUE(call("bar_region", cases[0].args).ok);
    win::sim::fail_call("CreateRoundRectRgn", 8, 1);
    ASSERT_TRUE(call("bar_region", cases[1].args).ok);
    // The command still succeeds when the region cannot be made; the page sees no error and the
    // window keeps its last usable shape.
    EXPECT_EQ(win::get_window_rgn(hwnd("bar")), cases[0].region);
}

TEST_F(BarDock, ExpandLengthensOnlyAHorizontalIsland) {
    monitor(2560, 1440, 120);
    struct Case {
        const char* style;
        const char* position;
        const char* extra;
        win::Rect expected;
    };
    // The island's thickness of 32 grows by the extra before scaling: 500 is capped at 200, and
    // (32 + 200) x 1.25 = 290. A bottom island grows upwards, 1440 - 132 x 1.25 = 1275. Negative
    // extras count as 0, and a vertical or solid bar ignores the call.
    const Case cases[] = {
        {"island", "top", "500", {0, 0, 2560, 290}},  // 200 logical px more
        {"island", "top", "0", {0, 0, 2560, 40}},
        {"island", "top", "-20", {0, 0, 2560, 40}},
        {"island", "bottom", "100", {0, 1275, 2560, 1440}},
        {"island", "left", "100", {0, 0, 60, 1440}},
        {"solid", "top", "100", {0, 0, 2560, 40}},
    };
    for (const auto& c : cases) {
        change([&](Settings& s) {
            s.bar.style = c.style;
            s.bar.position = c.position;
        });
        // Each case opens a new bar, so an expansion made for the case before cannot carry over
        // into this one.
        ASSERT_TRUE(open_bar_window(*app).ok());
        base::drain_main_queue();
        ASSERT_TRUE(call("bar_expand", std::string(R"({"extra":)") + c.extra + "}").ok);
        base::drain_main_queue();
        EXPECT_EQ(outer("bar"), c.expected) << c.style << " " << c.position << " " << c.extra;
        ASSERT_TRUE(close_bar_window(*app).ok());
    }
}

TEST_F(BarDock, TheApplyTableReachesTheBarAndTheDock) {
    const shell::settings::Neighbours n = shell::app::settings_neighbours(*app);
    // Calling an empty std::function throws, so the entries used below are checked first and the
    // test stops here if one is missing.
    ASSERT_TRUE(n.open_bar_window && n.bar_window_exists && n.reserve_bar_space &&
                n.spawn_bar_autohide_watcher && n.open_dock_window && n.close_bar_window);
    EXPECT_FALSE(*n.bar_window_exists());
    EXPECT_TRUE(n.reserve_bar_space(40).ok());  // no bar: nothing to do
    ASSERT_TRUE(n.open_bar_window().ok());
    base::drain_main_queue();
    EXPECT_TRUE(*n.bar_window_exists());
    ASSERT_TRUE(n.reserve_bar_space(40).ok());
    base::drain_main_queue();
    // The height handed to reserve_bar_space wins over the stored one: the record still has its
    // default of 32, while the bar takes 40.
    EXPECT_EQ(outer("bar"), (win::Rect{0, 0, 1920, 40}));
    // One watcher, however often it is asked for.
    change([](Settings& s) { s.bar.autohide = true; });
    const size_t before = clock.pending();
    ASSERT_TRUE(n.spawn_bar_autohide_watcher().ok());
    ASSERT_TRUE(n.spawn_bar_autohide_watcher().ok());
    // Two requests add a single clock job. A second watcher would double the rounds and could send
    // the page the same event twice.
    EXPECT_EQ(clock.pending(), before + 1);
    ASSERT_TRUE(n.close_bar_window().ok());
    EXPECT_FALSE(*n.bar_window_exists());
    // The dock has to be switched on in the stored settings first, since open_dock_window opens no
    // dock while it is off.
    change([](Settings& s) { s.dock.enabled = true; });
    ASSERT_TRUE(n.open_dock_window().ok());
    EXPECT_TRUE(window("dock"));
}

// ---- the dock ----

struct DockCase {
    const char* position;
    bool shown;
    win::Rect expected;
};

TEST_F(BarDock, DockLayoutSizesAndPlacesTheWindow) {
    monitor(2560, 1440, 144);
    change([](Settings& s) { s.dock.enabled = true; });
    ASSERT_TRUE(open_dock_window(*app).ok());
    base::drain_main_queue();
    // The provisional place: 400 x 72 logical, centred 8 above the monitor's bottom.
    EXPECT_EQ(outer("dock").left, (2560 - 600) / 2);
    EXPECT_EQ(outer("dock").top, 1440 - 12 - 108);
    // The page asks for 600 x 90, which is 900 x 135 physical. Shown at the bottom, the left edge
    // is (2560 - 900) / 2 = 830 and the top 1440 - 12 - 135 = 1293; hidden, 2 pixels stay on the
    // screen, so the top is 1438 or the left 2 - 900 = -898. The vertical centre, (1440 - 135) / 2
    // = 652.5, is cut to 652. An unknown position is treated as the bottom.
    const DockCase cases[] = {
        {"bottom", true, {830, 1293, 1730, 1428}},    {"bottom", false, {830, 1438, 1730, 1573}},
        {"elsewhere", true, {830, 1293, 1730, 1428}}, {"left", true, {12, 652, 912, 787}},
        {"left", false, {-898, 652, 2, 787}},         {"right", true, {1648, 652, 2548, 787}},
        {"right", false, {2558, 652, 3458, 787}},
    };
    for (const auto& c : cases) {
        change([&](Settings& s) { s.dock.position = c.position; });
        // Set by hand in place of the watcher: the layout command reads it to choose between the
        // shown and the hidden place.
        dock_showing() = c.shown;
        auto a = call("dock_layout", R"({"width":600,"height":90})", "dock");
        ASSERT_TRUE(a.ok) << a.body;
        base::drain_main_queue();
        EXPECT_EQ(outer("dock"), c.expected) << c.position << c.shown;
    }
    // A missing height is refused; taking it as zero would fold the dock away.
    EXPECT_FALSE(call("dock_layout", R"({"width":600})", "dock").ok);
}

TEST_F(BarDock, TheDockEdgeReachesFortyPixelsBeyondTheDock) {
    const win::Rect m{0, 0, 2560, 1440};
    const win::Rect d{830, 1293, 1730, 1428};
    struct Case {
        const char* position;
        const char* bottom_edge;
        win::Point cursor;
        bool touched;
    };
    // With an edge depth of 2, a bottom dock needs y at 1438 or more, a left one x below 2 and a
    // right one x at 2558 or more. Along the edge the reach is the dock's span plus 40 at both
    // ends: 830 - 40 = 790 still touches. A bottom dock answers only when the bottom edge is given
    // to the dock; side docks ignore that setting.
    const Case cases[] = {
        {"bottom", "dock", {1770, 1439}, true},   // 40 beyond the right end
        {"bottom", "dock", {1775, 1439}, false},  // 45 beyond
        {"bottom", "dock", {790, 1438}, true},         {"bottom", "dock", {785, 1438}, false},
        {"bottom", "dock", {1000, 1437}, false},  // not pressing the edge
        {"bottom", "taskbar", {1000, 1439}, false},    {"left", "taskbar", {1, 1293 - 40}, true},
        {"left", "taskbar", {1, 1293 - 45}, false},    {"left", "taskbar", {2, 1300}, false},
        {"right", "taskbar", {2558, 1428 + 40}, true}, {"right", "taskbar", {2557, 1400}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dock_edge_touched(c.position, c.bottom_edge, 2, 40, c.cursor, m, d), c.touched)
            << c.position << " " << c.cursor.x << "," << c.cursor.y;
    }
}

// A dock on a 2560 x 1440 monitor at 1.5, laid out 900 x 135, shown, with auto-hide.
struct DockWatcher : BarDock {
    void SetUp() override {
        // The base setup builds the app and a fresh settings file, so it must run before the
        // monitor and the dock's settings are put in place.
        BarDock::SetUp();
        monitor(2560, 1440, 144);
        change([](Settings& s) {
            s.dock.enabled = true;
            s.dock.autohide = true;
            s.bar.bottomEdge = "dock";
        });
        // The pointer rests on the dock before it opens, so no away time builds up until a test
        // moves it.
        win::sim::set_cursor_pos({1200, 1400});
        ASSERT_TRUE(open_dock_window(*app).ok());
        layout();
    }
    // Sends the size a page would report. The watcher only flips the state and sends the event;
    // this call is what moves the window to the place the state asks for.
    void layout() {
        dock_layout(*app, 600, 90);
        base::drain_main_queue();
    }
    std::vector<std::string> visible() { return sent("dock", "dock://visible"); }
};

TEST_F(DockWatcher, TheDockHidesSevenTenthsOfASecondAfterThePointerLeaves) {
    tick(600);
    EXPECT_TRUE(visible().empty());  // over the dock
    // The band reaches 24 px beyond the dock's thickness from the edge: 1440 - 135 - 24.
    win::sim::set_cursor_pos({1200, 1281});
    tick(1200);
    EXPECT_TRUE(visible().empty());
    win::sim::set_cursor_pos({1200, 800});
    tick(600);
    // The rounds away ran from 120 to 600 ms, so only 480 had passed. One round over the dock must
    // clear that time, or the next departure would hide it too early.
    win::sim::set_cursor_pos({1200, 1400});  // back in time
    tick(120);
    tick(1200);
    EXPECT_TRUE(visible().empty());
    win::sim::set_cursor_pos({1200, 800});
    // Six rounds: the first starts the count and the sixth finds 600 ms, still too few. The next
    // one finds 720 and hides the dock.
    tick(720);
    EXPECT_TRUE(visible().empty());
    tick(120);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false"}));
    EXPECT_FALSE(dock_showing());
    layout();
    EXPECT_EQ(outer("dock").top, 1438);
    // The edge, 40 px beyond its end, brings it back at the next round.
    win::sim::set_cursor_pos({1770, 1439});
    tick(120);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false", "true"}));
    EXPECT_TRUE(dock_showing());
}

TEST_F(DockWatcher, TheBarStartedLaterSharesTheDocksRoundsAndKeepsItsOwnTimes) {
    change([](Settings& s) { s.bar.autohide = true; });
    win::sim::set_cursor_pos({1200, 10});  // over the bar, away from the dock
    // advance() returns how many jobs ran, which is how this test tells shared rounds from
    // separate ones. The bar opens at 50, off the dock's beat, and since an auto-hidden bar
    // reserves no edge, no settle checks disturb the counts.
    EXPECT_EQ(clock.advance(50), 0u);
    ASSERT_TRUE(open_bar_window(*app).ok());
    base::drain_main_queue();
    // The dock's round at 120 runs alone; the bar's first comes a full period after its start,
    // at 240, together with the dock's, and so every round after.
    EXPECT_EQ(clock.advance(70), 1u);
    EXPECT_EQ(clock.advance(119), 0u);
    EXPECT_EQ(clock.advance(1), 2u);
    EXPECT_EQ(clock.advance(119), 0u);
    EXPECT_EQ(clock.advance(1), 2u);
    base::drain_main_queue();
    // Each keeps its own times: the dock, away since its round at 120, goes more than 700 ms
    // later, at 840; the bar, left at 360, counts from its next round, 480, and goes at 1200.
    EXPECT_TRUE(visible().empty());
    win::sim::set_cursor_pos({1200, 700});
    tick(360);
    EXPECT_TRUE(visible().empty());
    tick(120);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false"}));
    tick(240);
    EXPECT_TRUE(sent("bar", "bar://visible").empty());
    tick(120);
    EXPECT_EQ(sent("bar", "bar://visible"), (std::vector<std::string>{"false"}));
}

TEST_F(DockWatcher, ATouchScreenRevealsTheDockAfterADwell) {
    win::sim::set_touch_points(10);
    win::sim::set_cursor_pos({1200, 800});
    // Enough for the first round away at 120 and the hiding one at 840, so the dock is out of
    // sight before the touch part begins.
    tick(960);
    ASSERT_EQ(visible(), (std::vector<std::string>{"false"}));
    layout();
    // A quick pass, 10 px from the bottom: one round in the zone.
    win::sim::set_cursor_pos({1200, 1430});
    tick(120);
    win::sim::set_cursor_pos({1200, 800});
    tick(120);
    // The round away before this must have cleared the dwell. These 240 ms hold two rounds, only
    // 120 ms apart, so the dock stays hidden; had the quick pass still counted, it would have come
    // back here.
    win::sim::set_cursor_pos({1200, 1430});
    tick(240);
    EXPECT_EQ(visible().size(), 1u);
    // Resting there: 240 ms after the first round in the zone.
    tick(120);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false", "true"}));
}

TEST_F(DockWatcher, WithoutTouchTheDeepZoneIsNoCall) {
    win::sim::set_cursor_pos({1200, 800});
    tick(960);
    // The same spot that reveals the dock on a touch screen, 10 pixels up, lies outside the
    // 2-pixel edge, so without touch points even ten rounds there change nothing.
    win::sim::set_cursor_pos({1200, 1430});
    tick(1200);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false"}));
}

TEST_F(DockWatcher, HoldsKeepTheDockAndGameModeSendsItAway) {
    change([](Settings& s) { s.dock.autohide = false; });
    win::sim::set_cursor_pos({1200, 800});
    tick(120);
    // Without auto-hide its one round ends the watcher: nothing wakes while nothing changes.
    EXPECT_FALSE(dock_watcher_running());
    // A result of 0 means that no job at all was due in 2400 ms, so the watcher has really ended
    // and is not merely idling.
    EXPECT_EQ(clock.advance(2400), 0u);
    EXPECT_TRUE(visible().empty());
    // Game mode coming and going wakes it for one round each.
    game = true;
    // The ended watcher will not notice the change by itself; whoever switches game mode has to
    // wake it, or the dock would stay as it was.
    wake_dock_watcher(*app);
    tick(120);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false"}));
    EXPECT_EQ(clock.advance(600), 0u);
    game = false;
    wake_dock_watcher(*app);
    tick(120);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false", "true"}));
    // With auto-hide, switched on as the settings do, the Win key's hold and a window preview
    // keep it.
    change([](Settings& s) { s.dock.autohide = true; });
    // The dock window already exists, so this call only has to start the watcher again, which is
    // how auto-hide takes effect on an open dock.
    ASSERT_TRUE(open_dock_window(*app).ok());
    EXPECT_TRUE(dock_watcher_running());
    hold_dock_until(base::clock_ms() + 4000);
    bool peek = false;
    // The first two holds, start menu and tour, are left empty and so hold nothing; only the
    // preview's is under the test's control. The lease keeps the holds in force until the end of
    // the test.
    const base::Lease holds = give_dock_holds({{}, {}, [&] { return peek; }});
    // Stops 40 ms short of the hold's end, so the last round inside it is covered. The preview
    // then takes over before the hold runs out, leaving no gap in which the away time could grow.
    tick(3960);
    EXPECT_EQ(visible().size(), 2u);
    peek = true;
    tick(2400);
    EXPECT_EQ(visible().size(), 2u);
    peek = false;
    tick(960);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false", "true", "false"}));
}

TEST_F(DockWatcher, TheShellHoldsItWhileTheStartMenuOrTheTourPointsAtIt) {
    const base::Lease holds = give_dock_holds(shell_dock_holds());
    struct Case {
        const char* name;
        // A reference to the process-wide flag itself, so that the loop sets the very value the
        // shell's holds read.
        std::atomic<bool>& flag;
    };
    const Case cases[] = {{"start menu", start_shows_dock()}, {"tour", tour_shows_dock()}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::sim::set_cursor_pos({1200, 800});
        c.flag = true;
        tick(2400);
        EXPECT_EQ(visible(), expected);
        // Cleared for two reasons: the dock has to be free to hide now, and a flag left set would
        // hold it in the next case and in later tests.
        c.flag = false;
        tick(960);
        expected.push_back("false");
        EXPECT_EQ(visible(), expected);
        // Pressing the bottom edge brings it back for the next case.
        win::sim::set_cursor_pos({1200, 1439});
        tick(120);
        expected.push_back("true");
        EXPECT_EQ(visible(), expected);
    }
}

TEST_F(DockWatcher, TheShellHoldsItWhileAWindowPreviewShows) {
    // The fixture registers only the bar's and the dock's owners; peek_show and peek_hide belong
    // to the window manager and would otherwise have no handler.
    ASSERT_TRUE(shell::wm::register_owners().ok());
    const base::Lease holds = give_dock_holds(shell_dock_holds());
    const uint32_t pid = win::sim::start_process("C:\\Program Files\\Apps\\app.exe");
    // The preview is asked for by window handle, so a window of a running process has to exist
    // before the command names it.
    const win::Hwnd w =
        win::sim::add_window({"AppWindow", "Notes", pid, true, {100, 100, 900, 700}});
    const std::string wins = "{\"wins\":[{\"hwnd\":" + std::to_string(w) +
                             ",\"title\":\"Notes\"}],\"name\":\"Notes\",\"x\":10,"
                             "\"y\":10,\"w\":40,\"h\":40}";
    ASSERT_TRUE(call("peek_show", wins, "dock").ok);
    base::drain_main_queue();
    win::sim::set_cursor_pos({1200, 800});
    tick(2400);
    EXPECT_TRUE(visible().empty());
    // The popup's own delayed hide lets it go at the next rounds.
    ASSERT_TRUE(call("peek_hide", "{\"ms\":220}", "peek").ok);
    // The popup goes at 220, so the round at 240 is the first one without a hold and starts the
    // away time from zero. Time spent under the hold does not count, or the dock would vanish
    // right here; it goes at 960, after 720 ms.
    tick(240);
    EXPECT_TRUE(visible().empty());
    tick(720);
    EXPECT_EQ(visible(), (std::vector<std::string>{"false"}));
}

TEST_F(DockWatcher, SwitchingTheDockOffDestroysItAndEndsTheWatcher) {
    EXPECT_TRUE(dock_watcher_running());
    EXPECT_TRUE(call("dock_shown", "{}", "dock").body == "true");
    change([](Settings& s) { s.dock.enabled = false; });
    // The same call that opens the dock also destroys it when the setting is off, so the window is
    // gone at once while the watcher ends only at its next round.
    ASSERT_TRUE(open_dock_window(*app).ok());
    EXPECT_FALSE(window("dock"));
    tick(120);
    EXPECT_FALSE(dock_watcher_running());
    change([](Settings& s) { s.dock.enabled = true; });
    ASSERT_TRUE(open_dock_window(*app).ok());
    EXPECT_EQ(live_windows("dock"), 1u);
    // Reopening needs a watcher of its own, since the earlier one has ended; without it the new
    // dock would never hide.
    EXPECT_TRUE(dock_watcher_running());
}

TEST_F(BarDock, TheDockIsNotShownBeforeItWasEverOpened) {
    // Asking is harmless before the first opening: the answer is false, not an error, and the
    // question starts no watcher.
    EXPECT_EQ(call("dock_shown", "{}", "dock").body, "false");
    EXPECT_FALSE(dock_watcher_running());
}

// ---- web links and the taskbar peek ----

TEST_F(BarDock, OnlyWebLinksOpen) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"http://", true},
        {"https://example.org/help", true},
        {"http:/", false},
        {"https:/", false},
        {"Https://example.org", false},
        {"ftp://example.org", false},
        {"file:///C:/Windows/System32/cmd.exe", false},
        {"", false},
    };
    size_t launched = 0;
    for (const auto& c : cases) {
        auto a = call("open_url", base::dump_compact(base::Json{{"url", c.url}}), "settings");
        EXPECT_EQ(a.ok, c.opens) << c.url;
        EXPECT_EQ(a.body, c.opens ? "null" : "not a web link") << c.url;
        launched += c.opens;
        // The running total shows that a refused address launched nothing, which the reply alone
        // would not prove.
        EXPECT_EQ(win::sim::launches().size(), launched) << c.url;
    }
    // The second case is the last one that opens, so its address, unchanged, must still be the
    // latest launch after all the refusals.
    EXPECT_EQ(win::sim::launches().back().value("file", ""), "https://example.org/help");
}

TEST_F(BarDock, TrayPeekMovesTheDeadlineToSixSecondsAfterTheLastCall) {
    // With the bottom edge given to the dock the taskbar is hidden for good, which is the state a
    // peek interrupts for a while.
    change([](Settings& s) { s.bar.bottomEdge = "dock"; });
    hide_windows_taskbar();
    ASSERT_TRUE(win::sim::taskbar_hidden());
    EXPECT_EQ(call("tray_peek", "{}").body, "null");
    EXPECT_FALSE(win::sim::taskbar_hidden());
    tick(4000);
    EXPECT_EQ(call("tray_peek", "{}").body, "null");
    // The second call comes 4000 ms after the first and restarts the six seconds, so the end lies
    // 10000 ms after the first call; a deadline left alone would be only 2000 ms away.
    EXPECT_EQ(taskbar_peek_until(), base::clock_ms() + 6000);
}

}  // namespace
