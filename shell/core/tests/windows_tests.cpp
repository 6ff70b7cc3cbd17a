// The shell's general windows: the start menu and the pop-ups as they open, the delayed destroys
// of hidden windows and the widgets a full-screen window covers.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/json.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/app/app.h"
#include "shell/commands/commands.h"
#include "shell/core/owners.h"
#include "shell/core/windows.h"
#include "shell/manifest/manifest.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/views.h"
#include "shell/ui/assets.h"
#include "tests/support/shell_app.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::core;
using namespace shell::surface;

namespace {

// Runs the window openers on a headless app, either through commands sent from the bar or by
// calling them directly. Openers and timers leave work on the main queue, so call and advance
// drain it before a test looks; after a direct call the test drains it itself.
struct Windows : shell::app::testing::ShellApp<&shell::app::register_owners> {
    base::ManualClock clock;

    hl::Answer call(const std::string& name, const std::string& args = "{}") {
        auto a = call_from("bar", name, args);
        base::drain_main_queue();
        return a;
    }
    // A hidden window still exists; only a destroyed one, or one never built, does not.
    bool exists(const std::string& label) {
        auto w = app->window(label);
        return w && !w->is_destroyed();
    }
    bool shown(const std::string& label) {
        auto w = app->window(label);
        return w && !w->is_destroyed() && w->state().visible;
    }
    // Counts the windows ever built under a label, destroyed ones included: after a destroy and a
    // new opening the count is 2. That is how a test tells a window shown again from one built
    // anew.
    size_t builds(const std::string& label) {
        size_t n = 0;
        for (const auto& w : hl::windows(*app))
            n += w.options.label == label;
        return n;
    }
    void advance(int64_t ms) {
        clock.advance(ms);
        base::drain_main_queue();
    }
    void save(const std::function<void(shell::settings::Settings&)>& change) {
        auto s = shell::settings::load_settings();
        change(s);
        ASSERT_TRUE(shell::settings::write_settings_file(s).ok());
    }
};

}  // namespace

TEST_F(Windows, StartMenuOpensSizedToThePrimaryWorkArea) {
    // The scale of 1.5 makes logical and physical sizes differ, so a size that was not scaled
    // would be noticed.
    hl::set_monitors(*app, {{"Headless 1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.5, true}});
    save([](auto& s) {
        s.start.layout = "left";
        s.dock.enabled = true;
    });
    hl::clear_events(*app);
    EXPECT_EQ(call("start_toggle").body, "null");
    ASSERT_TRUE(shown("start"));
    auto rec = hl::window(*app, "start").value();
    // The window is built invisible and shown as a separate step, so the option stays false
    // although the window is up.
    EXPECT_FALSE(rec.options.visible);
    EXPECT_TRUE(rec.options.skip_taskbar);
    // The 680 by 696 logical pixels become 1020 by 1044 physical ones. With 18 pixels of margin
    // above, 1080 - 1044 - 18 leaves 18 below as well, which is 12 logical pixels at this scale.
    EXPECT_EQ(rec.state.inner_physical.width, 680 * 1.5);
    EXPECT_EQ(rec.state.inner_physical.height, 696 * 1.5);
    EXPECT_EQ(rec.state.outer_physical.x, 18);
    EXPECT_EQ(rec.state.outer_physical.y, 18);
    EXPECT_TRUE(start_shows_dock());
    auto events = hl::events(*app);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "start://open");

    // The second toggle only hides the menu: the window stays, with its memory target lowered,
    // until the delayed destroy.
    EXPECT_EQ(call("start_toggle").body, "null");
    EXPECT_FALSE(shown("start"));
    EXPECT_TRUE(exists("start"));
    EXPECT_FALSE(start_shows_dock());
    EXPECT_TRUE(hl::window(*app, "start")->state.memory_low);
    EXPECT_EQ(hl::events(*app).back().name, "start://close");
}

TEST_F(Windows, HiddenWindowsAreDestroyedLaterUnlessOpenedAgain) {
    // An opener, its matching hide and the time a hidden window is kept before it is destroyed.
    struct Case {
        const char* label;
        int64_t idle_ms;
        std::function<void(fw::App&)> open, hide;
    };
    const Case cases[] = {
        {"launcher", 60'000, [](fw::App& a) { (void)toggle_launcher(a); },
         [](fw::App& a) { hide_launcher_window(a); }},
        {"start", 600'000, [](fw::App& a) { (void)toggle_start_menu(a); },
         [](fw::App& a) { close_start_menu(a); }},
        {"settings", 120'000, [](fw::App& a) { (void)open_settings_window(a, std::nullopt); },
         [](fw::App& a) { hide_settings_window(a); }},
    };
    for (const auto& c : cases) {
        const std::string label = c.label;
        c.open(*app);
        base::drain_main_queue();
        ASSERT_TRUE(shown(label)) << label;
        c.hide(*app);
        base::drain_main_queue();
        EXPECT_FALSE(shown(label)) << label;
        EXPECT_TRUE(hl::window(*app, label)->state.memory_low) << label;

        // Opened again half-way: the first destroy does nothing, the page is the same one.
        advance(c.idle_ms / 2);
        c.open(*app);
        base::drain_main_queue();
        EXPECT_TRUE(shown(label)) << label;
        EXPECT_FALSE(hl::window(*app, label)->state.memory_low) << label;
        c.hide(*app);
        base::drain_main_queue();
        advance(c.idle_ms / 2);
        EXPECT_TRUE(exists(label)) << label;
        // Still the first window, so the reopening at half-time showed it again and did not build
        // another.
        EXPECT_EQ(builds(label), 1u) << label;

        // Stops one millisecond short of the second deadline, for the launcher at 89,999 ms, to
        // show that the full time counts from the last hide.
        advance(c.idle_ms / 2 - 1);
        EXPECT_TRUE(exists(label)) << label;
        advance(1);
        EXPECT_FALSE(exists(label)) << label;

        // The next opening builds a fresh window.
        c.open(*app);
        base::drain_main_queue();
        EXPECT_TRUE(shown(label)) << label;
        EXPECT_EQ(builds(label), 2u) << label;
    }
}

TEST_F(Windows, ADestroyFindsAVisibleWindowAndLeavesIt) {
    (void)toggle_launcher(*app);
    base::drain_main_queue();
    hide_launcher_window(*app);
    base::drain_main_queue();
    // Shown by someone else without a new opening: still visible when the destroy comes.
    app->window("launcher")->show();
    base::drain_main_queue();
    // The show above did not go through the opener, so the destroy is still due. It has to look at
    // the window when it runs, and leaves it because it is visible.
    advance(60'000);
    EXPECT_TRUE(shown("launcher"));
}

TEST_F(Windows, TogglingAPopupPlacesItAndASecondToggleDestroysIt) {
    // Starts from the default neighbours and replaces one function, so the rest of the placement
    // runs as usual. The bar is reported as a strip along the top, as high as its settings say.
    auto n = default_window_neighbours();
    n.bar_rect =
        [](const shell::settings::BarSettings& bar) -> base::Result<shell::services::RectI> {
        return shell::services::RectI{0, 0, 1920, static_cast<int32_t>(bar.height)};
    };
    // The lease is held in a named local until the test ends; as an unnamed temporary it would be
    // gone at the end of this statement.
    const base::Lease given = give_window_neighbours(n);
    EXPECT_EQ(call("toggle_control", R"({"anchor":null,"zone":null})").body, "null");
    ASSERT_TRUE(shown("control"));
    auto rec = hl::window(*app, "control").value();
    EXPECT_EQ(rec.options.title, "Vyreshell Control Centre");
    EXPECT_FALSE(rec.options.visible);
    EXPECT_DOUBLE_EQ(rec.options.inner_size.width, 380);
    EXPECT_DOUBLE_EQ(rec.options.inner_size.height, 660);
    // Without an anchor the pop-up goes to the right end under the bar, 8 pixels from each: x is
    // 1920 - 380 - 8 = 1532, and y is 40 below a bar 32 high.
    EXPECT_EQ(rec.state.outer_physical.x, 1920 - 380 - 8);
    EXPECT_EQ(rec.state.outer_physical.y, 32 + 8);

    // Unlike the start menu, a pop-up is destroyed by the second toggle at once and not kept
    // hidden.
    EXPECT_EQ(call("toggle_control").body, "null");
    EXPECT_FALSE(exists("control"));
    EXPECT_EQ(builds("control"), 1u);

    // An anchor given as a plain string is refused, and the refusal comes before a window is
    // built.
    auto wrong = call("toggle_player", R"({"anchor":"left"})");
    EXPECT_FALSE(wrong.ok);
    EXPECT_FALSE(exists("player"));
}

// A click on the pop-up's own button that first took the focus from it: the pop-up closed on
// losing the focus, and the toggle the click sends a moment later opens nothing. Later, and once
// that toggle has been answered, a toggle opens it as ever.
TEST_F(Windows, AToggleRightAfterThePopupClosedOnLosingTheFocusOpensNothing) {
    // Replays the order of a real click: the blur event reaches the shell first, then the window
    // goes. The blur is what starts the guard time; a destroy alone does not.
    const auto closed_by_blur = [&](const std::string& label) {
        shell::app::run_event_handler(*app, {fw::RunEventKind::WindowBlurred, label, 0});
        app->window(label)->destroy();
        base::drain_main_queue();
        ASSERT_FALSE(exists(label));
    };
    for (const auto& [command, label] :
         {std::pair{"toggle_control", "control"}, {"toggle_player", "player"}}) {
        ASSERT_EQ(call(command).body, "null");
        ASSERT_TRUE(shown(label));
        closed_by_blur(label);
        // Still 100 ms inside the guard time. The toggle that is held back answers "null" like a
        // successful one, so the caller sees no error.
        advance(k_popup_reopen_guard_ms - 100);
        EXPECT_EQ(call(command).body, "null");
        EXPECT_FALSE(exists(label)) << label;
        // No time has passed since the last call. The guard holds back a single toggle, and this
        // second one opens the pop-up.
        EXPECT_EQ(call(command).body, "null");
        EXPECT_TRUE(shown(label)) << label;

        closed_by_blur(label);
        // Exactly the guard time later the toggle opens again, so the limit itself no longer
        // belongs to the guarded span.
        advance(k_popup_reopen_guard_ms);
        EXPECT_EQ(call(command).body, "null");
        EXPECT_TRUE(shown(label)) << label;
        // A window that is not a pop-up losing the focus holds back nothing.
        shell::app::run_event_handler(*app, {fw::RunEventKind::WindowBlurred, "bar", 0});
        // The pop-up is up, so this toggle closes it. The next one has to open it at once, which
        // it would not do if the blur of the bar had started a guard.
        EXPECT_EQ(call(command).body, "null");
        EXPECT_FALSE(exists(label)) << label;
        EXPECT_EQ(call(command).body, "null");
        EXPECT_TRUE(shown(label)) << label;
        // Destroyed without a blur, so no guard is left over for the next pop-up.
        app->window(label)->destroy();
        base::drain_main_queue();
    }
}

TEST_F(Windows, CoveredWidgetsHideWhileAFullScreenWindowCoversThem) {
    bool fills = false;
    auto n = default_window_neighbours();
    // Reads the local by reference, so each step can change the answer. The lease is declared
    // after that local and is therefore destroyed before it.
    n.foreground_fills_screen = [&]() -> base::Result<bool> { return fills; };
    const base::Lease given = give_window_neighbours(n);
    for (const char* label : {"widget-rain", "widget-clock", "widget-visualiser"}) {
        fw::WindowOptions o;
        o.label = label;
        ASSERT_TRUE(app->build_window(o).ok());
    }
    base::drain_main_queue();
    auto visible = [&](const char* label) {
        return win::is_window_visible(app->window(label)->native_handle());
    };
    auto low = [&](const char* label) { return hl::window(*app, label)->state.memory_low; };

    // The widgets count as covered only when the option is on, a widget is enabled and the window
    // in front fills the screen. The first two steps each take away one of these while the screen
    // is filled.
    struct Step {
        const char* what;
        bool option, widget_enabled, fills;
        bool covered;
    };
    // The order matters: the last step has to follow a covered one, because the memory checks
    // after the loop look at what hiding and showing again leave behind.
    const Step steps[] = {
        {"option off", false, true, true, false},
        {"no enabled widget", true, false, true, false},
        {"covered", true, true, true, true},
        {"uncovered", true, true, false, false},
    };
    // One watcher serves all the steps, since the change from covered to uncovered depends on what
    // it remembers. It is driven by hand here, without the timer.
    CoveredWidgets watcher;
    for (const auto& s : steps) {
        save([&](auto& st) {
            st.home.hideWidgetsCovered = s.option;
            st.widgets = {shell::settings::Widget{}};
            st.widgets[0].kind = "clock";
            st.widgets[0].enabled = s.widget_enabled;
        });
        fills = s.fills;
        watcher.check(*app);
        base::drain_main_queue();
        EXPECT_EQ(watcher.covered(), s.covered) << s.what;
        // The settings name only a clock, yet all three windows hide together: an enabled widget
        // of one kind is enough to hide the others too.
        for (const char* label : {"widget-rain", "widget-clock", "widget-visualiser"})
            EXPECT_EQ(visible(label), !s.covered) << s.what << " " << label;
    }
    // Uncovered again: the animated widgets get their normal target back, the others stay low.
    EXPECT_FALSE(low("widget-rain"));
    EXPECT_FALSE(low("widget-visualiser"));
    // Hiding lowered the memory target of this window, and showing it again did not raise it.
    EXPECT_TRUE(low("widget-clock"));
}

TEST_F(Windows, TheWatcherChecksOnceASecondOnTheTimerService) {
    bool fills = true;
    auto n = default_window_neighbours();
    n.foreground_fills_screen = [&]() -> base::Result<bool> { return fills; };
    const base::Lease given = give_window_neighbours(n);
    save([](auto& st) {
        st.home.hideWidgetsCovered = true;
        st.widgets = {shell::settings::Widget{}};
        st.widgets[0].kind = "lava";
        st.widgets[0].enabled = true;
    });
    fw::WindowOptions o;
    o.label = "widget-lava";
    ASSERT_TRUE(app->build_window(o).ok());
    base::drain_main_queue();
    const auto hwnd = app->window("widget-lava")->native_handle();
    // Sets up the repeated check. The first one comes after a full second and not at once, so the
    // covered widget is still visible at 999 ms.
    covered_widgets_watcher(*app);
    advance(999);
    EXPECT_TRUE(win::is_window_visible(hwnd));
    advance(1);
    EXPECT_FALSE(win::is_window_visible(hwnd));
    fills = false;
    // The next round notices that the screen is free again; nothing has to tell the watcher.
    advance(1000);
    EXPECT_TRUE(win::is_window_visible(hwnd));
}

TEST_F(Windows, WhatsNewOpensOnceAndOnlyWhenUnseen) {
    save([](auto& s) { s.whatsNewSeen = "2026-11-23.1"; });
    // With this value stored as seen, the call succeeds but builds no window. The command below
    // opens the window in spite of it.
    EXPECT_TRUE(open_whats_new_window(*app, false).ok());
    base::drain_main_queue();
    EXPECT_FALSE(exists("whatsnew"));
    EXPECT_EQ(call("open_whats_new").body, "null");
    EXPECT_TRUE(shown("whatsnew"));
    // Opening it while it is up uses the window that is there, so the count stays at one.
    EXPECT_EQ(call("open_whats_new").body, "null");
    EXPECT_EQ(builds("whatsnew"), 1u);
}

// The page build as it is: the opener of a view it does not hold answers so and builds nothing,
// the ones of views it holds open as before.

// The page's asset table with its view table replaced: a build that holds every view.
struct EveryViewBuilt : fw::AssetSource {
    std::shared_ptr<const fw::AssetSource> page;
    std::string table;
    std::optional<std::string> get(std::string_view key) const override {
        if (key == k_view_table_key)
            return table;
        return page->get(key);
    }
    void iterate(const std::function<void(std::string_view, std::string_view)>& fn) const override {
        page->iterate(fn);
    }
    std::vector<std::string> script_hashes(std::string_view key) const override {
        return page->script_hashes(key);
    }
};

// Rebuilds the app on assets whose view table lists the views of all labels, except those in
// missing. The tests then do not depend on which views the page build really holds.
struct WindowsOfAFullBuild : Windows {
    // Views the build is taken not to hold.
    std::vector<std::string> missing;
    void SetUp() override {
        Windows::SetUp();
        auto ctx = shell::manifest::generated_context(shell::ui::asset_table());
        auto table = parse_view_table(*ctx.assets->get(k_view_table_key));
        ASSERT_TRUE(table.ok()) << table.error();
        base::Json every = base::Json::array();
        // Takes the views from the labels of the real table, so a newly labelled view is included
        // without a change here.
        for (const auto& [label, view] : table->labels) {
            if (std::find(missing.begin(), missing.end(), view) == missing.end())
                every.push_back(view);
        }
        // The loop covers only views that a label names. The one behind the "widget-" prefix and
        // the fallback have to be added by hand.
        every.push_back("Widget");
        every.push_back(table->otherwise);
        auto assets = std::make_shared<EveryViewBuilt>();
        assets->page = ctx.assets;
        // Labels and fallback are copied unchanged; only the list of views held decides whether an
        // opener works.
        assets->table = base::Json{{"views", every},
                                   {"labels", table->labels},
                                   {"prefixes", {{"widget-", "Widget"}}},
                                   {"otherwise", table->otherwise}}
                            .dump();
        ctx.assets = assets;
        // The app from the base SetUp goes first, so that two of them are never alive together.
        app.reset();
        auto built =
            fw::AppBuilder().invoke_handler(shell::commands::invoke_handler).build(std::move(ctx));
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
};

// A build without the player's view.
struct WindowsWithoutThePlayer : WindowsOfAFullBuild {
    void SetUp() override {
        // Must be set before the base SetUp, which reads the list while it writes the table.
        missing = {"Player"};
        WindowsOfAFullBuild::SetUp();
    }
};

TEST_F(WindowsWithoutThePlayer, AnOpenerOfAViewThePageDoesNotHoldAnswersSoAndOpensNothing) {
    // The label still leads to the Player view, but the table no longer lists that view. The
    // opener checks this before building, so the count stays at zero and the caller gets a
    // readable message.
    auto a = call("toggle_player");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.body, "The Player view is not available yet.");
    EXPECT_EQ(builds("player"), 0u);
    // The missing view affects its own opener only; the windows of the listed views open as usual.
    EXPECT_EQ(call("toggle_control").body, "null");
    EXPECT_TRUE(shown("control"));
    EXPECT_TRUE(open_presets_window(*app).ok());
    EXPECT_EQ(builds("presets"), 1u);
    EXPECT_EQ(call("open_looks").body, "null");
    EXPECT_TRUE(shown("looks"));
}

TEST_F(WindowsOfAFullBuild, PresetsAndLooksOpenWhenThePageHoldsTheirViews) {
    EXPECT_EQ(call("open_presets").body, "null");
    auto presets = hl::window(*app, "presets").value();
    EXPECT_DOUBLE_EQ(presets.options.inner_size.width, 1920);
    EXPECT_DOUBLE_EQ(presets.options.inner_size.height, 1080);
    EXPECT_FALSE(presets.options.shadow);
    EXPECT_TRUE(shown("presets"));

    EXPECT_EQ(call("open_looks").body, "null");
    EXPECT_TRUE(shown("looks"));
    EXPECT_EQ(hl::window(*app, "looks")->options.title, "Vyreshell Looks");
}

TEST_F(Windows, TheLauncherComesUpThroughForceForegroundWithItsEvent) {
    std::vector<int64_t> forced;
    auto n = default_window_neighbours();
    // Records the handle instead of changing the foreground, so the test can see how often it is
    // asked for and for which window.
    n.force_foreground = [&](int64_t hwnd) -> base::Status {
        forced.push_back(hwnd);
        return {};
    };
    const base::Lease given = give_window_neighbours(n);
    hl::clear_events(*app);
    ASSERT_TRUE(toggle_launcher(*app).ok());
    base::drain_main_queue();
    ASSERT_TRUE(shown("launcher"));
    ASSERT_EQ(forced.size(), 1u);
    EXPECT_EQ(forced[0], app->window("launcher")->native_handle());
    // The page hears of the opening as the last event, after those of the build.
    EXPECT_EQ(hl::events(*app).back().name, "launcher://open");
    EXPECT_EQ(call("hide_launcher").body, "null");
    EXPECT_FALSE(shown("launcher"));
}

TEST_F(Windows, ADelayedNativeHideActsOnlyInGameModeOrWithTheBarAway) {
    bool game = false, away = false;
    auto n = default_window_neighbours();
    n.game_mode_active = [&]() -> base::Result<bool> { return game; };
    n.bar_away_for_browser = [&]() -> base::Result<bool> { return away; };
    const base::Lease given = give_window_neighbours(n);
    fw::WindowOptions o;
    o.label = "bar";
    ASSERT_TRUE(app->build_window(o).ok());
    base::drain_main_queue();
    const auto hwnd = app->window("bar")->native_handle();
    struct Step {
        bool game, away, hidden;
    };
    for (const Step s :
         {Step{false, false, false}, Step{false, true, true}, Step{true, false, true}}) {
        // Shown again for each step, because the step before may have hidden it.
        win::show_window(hwnd, win::k_sw_shownoactivate);
        base::drain_main_queue();
        // The hide is scheduled before the two flags are set for the step. In the second step both
        // are still false at this point and the bar is hidden all the same, so they are read when
        // the timer fires.
        hide_window_later(230, hwnd);
        game = s.game;
        away = s.away;
        advance(229);
        EXPECT_TRUE(win::is_window_visible(hwnd));
        advance(1);
        EXPECT_EQ(!win::is_window_visible(hwnd), s.hidden) << s.game << s.away;
    }
}

TEST_F(Windows, FocusingTheSettingsSoonTriesTwentyTimesAndStopsWhenShown) {
    std::vector<int64_t> forced;
    auto n = default_window_neighbours();
    n.force_foreground = [&](int64_t hwnd) -> base::Status {
        forced.push_back(hwnd);
        return {};
    };
    const base::Lease given = give_window_neighbours(n);
    focus_settings_soon(*app);
    // Twenty tries, 50 ms apart, take 1000 ms. There is no settings window yet, so none of them
    // forces anything, and the empty timer list shows that they have ended.
    advance(20 * 50);
    EXPECT_TRUE(forced.empty());
    EXPECT_EQ(clock.pending(), 0u);

    focus_settings_soon(*app);
    advance(100);
    ASSERT_TRUE(open_settings_window(*app, std::nullopt).ok());
    base::drain_main_queue();
    // Two tries have passed by 100 ms. The one at 150 ms finds the window, brings it forward and
    // is the last.
    advance(50);
    ASSERT_EQ(forced.size(), 1u);
    EXPECT_EQ(forced[0], app->window("settings")->native_handle());
    advance(1000);
    EXPECT_EQ(forced.size(), 1u);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(Windows, TheStartMenuOpensSoonUnlessItIsAlreadyUp) {
    auto run_until = [&](const std::function<bool()>& done) {
        // A worker builds the window and waits for this (main) thread to do it.
        const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < ceiling) {
            base::drain_main_queue();
            std::this_thread::yield();
        }
        base::drain_main_queue();
    };
    open_start_soon(*app);
    // Nothing at 149 ms and the window after one more fix the delay at 150 ms.
    advance(149);
    EXPECT_FALSE(exists("start"));
    advance(1);
    run_until([&] { return shown("start"); });
    EXPECT_TRUE(shown("start"));

    // Already up: the second one leaves it open instead of toggling it shut.
    open_start_soon(*app);
    advance(150);
    // The menu is already shown, so waiting for that would end at once and prove nothing. The
    // pools are stopped and the queue drained instead, so that a toggle by the worker would have
    // taken effect before the check.
    base::stop_pools();
    base::drain_main_queue();
    EXPECT_TRUE(shown("start"));
}
