// The widget windows kept in line with the settings on the headless framework and the stand-in's
// monitors: creation, the derived place written once, closing, the glide, widget_place, display
// changes and the window procedure in the native move loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/settings/store.h"
#include "shell/widgets/drag.h"
#include "shell/widgets/widget_windows.h"
#include "shell/widgets/widgetsets.h"
#include "shell/widgets/window_list.h"
#include "win/monitors.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace {

namespace hl = fw::headless;
using shell::settings::Place;
using shell::settings::Settings;
using shell::settings::Widget;

// A page that holds the widget view, and nothing else.
class WidgetPage final : public fw::AssetSource {
  public:
    // The manifest is the one path this source answers; other keys get nullopt. It sends labels
    // that begin with "widget-" to the Widget view and other labels to Home.
    std::optional<std::string> get(std::string_view key) const override {
        if (key == "/views.json") {
            return R"({"views":["Widget"],"labels":{},"prefixes":{"widget-":"Widget"},)"
                   R"("otherwise":"Home"})";
        }
        return std::nullopt;
    }
    void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

// Rectangles are left, top, right, bottom in physical pixels. The scale is dpi over 96, so 144
// gives 1.5 and 120 gives 1.25.
win::sim::SimMonitor monitor(const char* name, win::Rect rect, win::Rect work, uint32_t dpi,
                             bool primary) {
    return {{name, rect, work, primary}, dpi};
}

// The size is in logical pixels: 300 by 200 becomes 450 by 300 on the 150 % monitor and 375 by 250
// on the 125 % one. Without a place, x and y are the logical position a place is derived from.
Widget widget(const char* kind, bool enabled, std::optional<Place> place, int32_t x = 40,
              int32_t y = 80) {
    Widget w;
    w.kind = kind;
    w.enabled = enabled;
    w.x = x;
    w.y = y;
    w.w = 300;
    w.h = 200;
    w.place = std::move(place);
    return w;
}

class WidgetWindows : public ::testing::Test {
  protected:
    // What an earlier test left behind goes first: tasks still queued, then the widget windows'
    // own state. The monitors are set before the app is built, so no window is placed against
    // another layout.
    void SetUp() override {
        base::mark_main_thread();
        base::drain_main_queue();
        shell::widgets::test_hooks::reset_widget_windows();
        // Jobs run inline in the caller, so no test has to wait for a worker thread before it
        // checks the result.
        shell::widgets::test_hooks::set_widget_job_runner([](base::Task job) { job(); });
        shell::settings::start_fresh_settings_store();
        std::filesystem::create_directories(shell::settings::settings_store().path().parent_path());
        // A 150 % primary whose work area starts below a top bar, and a 125 % one to its right.
        win::sim::set_monitors({
            monitor("\\\\.\\DISPLAY1", {0, 0, 2880, 1620}, {0, 60, 2880, 1620}, 144, true),
            monitor("\\\\.\\DISPLAY2", {2880, 0, 5280, 1350}, {2880, 0, 5280, 1300}, 120, false),
        });
        fw::AppContext ctx;
        ctx.identity = {"Vyreshell", "0.3.20", "org.vyre.shell", "", "vyreshell"};
        ctx.scheme = "vyreshell";
        ctx.assets = std::make_shared<WidgetPage>();
        auto built = fw::AppBuilder().build(std::move(ctx));
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
        // Moves jump straight to their end by default. The tests about motion turn the animation
        // on themselves.
        win::sim::set_client_area_animation(false);
    }
    // Queued tasks may still refer to the app, so they run before it is destroyed. The hooks are
    // process-wide and have to be put back for the next test.
    void TearDown() override {
        base::drain_main_queue();
        shell::widgets::test_hooks::set_widget_job_runner(nullptr);
        shell::widgets::test_hooks::reset_widget_windows();
        app.reset();
    }
    // A failed ASSERT inside a helper ends the helper and not the test, so a store that fails is
    // reported while the test body carries on. The same holds for sync().
    void store(const std::function<void(Settings&)>& change) {
        ASSERT_TRUE(shell::settings::settings_store()
                        .update([&](Settings& s) {
                            change(s);
                            return true;
                        })
                        .ok());
    }
    // The drain runs what the sync put on the main queue, so a test sees the finished windows on
    // the next line.
    void sync() {
        ASSERT_TRUE(shell::widgets::sync_widget_windows(*app).ok());
        base::drain_main_queue();
    }
    // A label can still lead to a window that was destroyed, so both conditions are checked.
    bool open(const std::string& label) {
        auto w = app->window(label);
        return w && !w->is_destroyed();
    }
    // The window must exist: the lookup is dereferenced without a check. The result is the outer
    // rectangle in physical pixels.
    fw::Rect rect_of(const std::string& label) {
        return app->window(label)->state().outer_physical;
    }
    std::vector<std::string> changes_of(const std::string& label) {
        return hl::window(*app, label)->changes;
    }
    // "settings://changed" as the clock's window heard it.
    int settings_events() {
        // The count runs from the app's start or from the last hl::clear_events, so it adds up
        // over several syncs in one test.
        const auto events = hl::events(*app);
        return static_cast<int>(std::count_if(events.begin(), events.end(), [](const auto& e) {
            return e.target == "widget-clock" && e.name == "settings://changed";
        }));
    }

    // Members are destroyed in reverse order, so the app would go before the clock and the root
    // even if TearDown had not reset it.
    win::sim::TestRoot root;
    base::ManualClock clock;
    std::unique_ptr<fw::App> app;
};

// One widget on a monitor that exists, one disabled, and one whose saved monitor is gone. The two
// numbers in a Place are fractions of the free way, the work area less the window: 0 is the left
// or top edge and 1 the right or bottom.
TEST_F(WidgetWindows, EnabledWidgetsGetWindowsAtTheirPlaceShownWithoutActivation) {
    store([](Settings& s) {
        s.widgets = {widget("clock", true, Place{"\\\\.\\DISPLAY2", 1.0f, 0.0f}),
                     widget("weather", false, Place{"\\\\.\\DISPLAY1", 0.0f, 0.0f}),
                     widget("visualiser", true, Place{"\\\\.\\GONE", 0.0f, 1.0f})};
    });
    sync();
    ASSERT_TRUE(open("widget-clock"));
    EXPECT_FALSE(open("widget-weather"));
    const auto clock = hl::window(*app, "widget-clock").value();
    EXPECT_EQ(clock.options.title, "Vyreshell widget: clock");
    EXPECT_EQ(clock.options.page, "index.html");
    EXPECT_FALSE(clock.options.focused);
    // 125 %: 375 by 250 physical pixels at the top right of the second work area.
    EXPECT_EQ(rect_of("widget-clock").x, 5280 - 375);
    // The fraction 0 puts the window at the top of the second work area, which starts at 0 because
    // that monitor has no top bar.
    EXPECT_EQ(rect_of("widget-clock").y, 0);
    EXPECT_EQ(rect_of("widget-clock").width, 375);
    EXPECT_EQ(rect_of("widget-clock").height, 250);
    // The options carry the logical size while rect_of gives physical pixels: 300 here is the 375
    // above divided by 1.25.
    EXPECT_DOUBLE_EQ(clock.options.inner_size.width, 300);
    EXPECT_TRUE(clock.state.visible);
    EXPECT_FALSE(clock.state.focused);
    // The low memory mark depends on the kind: the clock has it and the visualiser, checked below,
    // does not.
    EXPECT_TRUE(clock.state.memory_low);
    // A monitor no longer there: the first one, with the saved fractions.
    EXPECT_EQ(rect_of("widget-visualiser").x, 0);
    // The work area is 1560 high (1620 less 60) and the window 300 (200 at 150 %), so the fraction
    // 1 gives 60 + 1260 = 1320.
    EXPECT_EQ(rect_of("widget-visualiser").y, 60 + 1560 - 300);
    EXPECT_FALSE(hl::window(*app, "widget-visualiser")->state.memory_low);
    // Both are listed with their handles, and the procedure is in their chains.
    std::vector<std::string> listed;
    // The labels are copied out, so the comparison does not need the list after the callback has
    // returned.
    shell::widgets::with_widget_window_list([&](const auto& list) {
        for (const auto& e : list) {
            listed.push_back(e.label);
        }
    });
    // The order is that of the settings, and the disabled weather widget is not listed.
    EXPECT_EQ(listed, (std::vector<std::string>{"widget-clock", "widget-visualiser"}));
    EXPECT_EQ(shell::widgets::widget_app_handle(), app.get());
    // The saved monitor stays as it was; nothing was written.
    EXPECT_EQ(shell::settings::load_settings().widgets[2].place->monitor, "\\\\.\\GONE");
    EXPECT_EQ(settings_events(), 0);
}

// Neither widget has a place, but the disabled one must stay without: a place is derived when a
// window is needed. The write has to be marked as internal while the store's listeners run, so
// they can tell it from a change by the user.
TEST_F(WidgetWindows, APlaceIsDerivedOnceAndWrittenAsTheShellsOwnWrite) {
    store([](Settings& s) {
        s.widgets = {widget("clock", true, std::nullopt, 100, 100),
                     widget("note", false, std::nullopt, 100, 100)};
    });
    // The value -1 stands for no write heard at all, which the check for 1 below would also catch.
    int internal_during_write = -1;
    // The subscription is held in a named variable so that it lasts through the sync.
    const shell::events::Subscription heard_writes =
        shell::settings::settings_store().written().subscribe(
            [&](const Settings&, const Settings&) {
                internal_during_write = shell::widgets::internal_settings_writes().load();
            });
    sync();
    // The point (151, 151) at the first monitor's scale lies on it: the window is at 150, 150.
    EXPECT_EQ(rect_of("widget-clock").x, 150);
    EXPECT_EQ(rect_of("widget-clock").y, 150);
    const Settings after = shell::settings::load_settings();
    ASSERT_TRUE(after.widgets[0].place);
    EXPECT_EQ(after.widgets[0].place->monitor, "\\\\.\\DISPLAY1");
    // The window is 450 wide (300 at 150 %), so the free way is 2430 and the fraction 150 / 2430,
    // about 0.062.
    EXPECT_FLOAT_EQ(after.widgets[0].place->fx, 150.0f / (2880 - 450));
    // Fractions count from the work area and not from the monitor: 150 less the 60 of the top bar
    // is 90, over a free way of 1260.
    EXPECT_FLOAT_EQ(after.widgets[0].place->fy, 90.0f / (1560 - 300));
    EXPECT_FALSE(after.widgets[1].place);  // disabled: nothing derived
    EXPECT_EQ(internal_during_write, 1);
    // The counter has to come down again, or later changes by the user would pass for the shell's
    // own.
    EXPECT_EQ(shell::widgets::internal_settings_writes().load(), 0);
    // An internal write is still announced to the windows, so their pages learn of the new place.
    EXPECT_EQ(settings_events(), 1);
    // This time the stored place is found, so there is nothing to derive and nothing to write.
    sync();
    EXPECT_EQ(settings_events(), 1);  // written once
}

// Place{} is a place that is present, so no derivation writes to the settings in between. The
// three ways to lose a window are tried in one sync, with the weather widget as the one that must
// survive it.
TEST_F(WidgetWindows, DisabledRemovedAndRetiredWidgetsLoseTheirWindows) {
    store([](Settings& s) {
        s.widgets = {widget("clock", true, Place{}), widget("note", true, Place{}),
                     widget("weather", true, Place{})};
    });
    sync();
    ASSERT_TRUE(open("widget-clock") && open("widget-note") && open("widget-weather"));
    store([](Settings& s) {
        s.widgets = {widget("clock", false, Place{}), widget("weather", true, Place{}),
                     widget("aquarium", true, Place{})};
    });
    // The sync opens no window for a retired kind, so the test builds one by hand. It must be
    // closed although the settings list the kind as enabled.
    fw::WindowOptions leftover;
    leftover.label = "widget-aquarium";
    ASSERT_TRUE(app->build_window(leftover).ok());
    sync();
    EXPECT_FALSE(open("widget-clock"));     // disabled
    EXPECT_FALSE(open("widget-note"));      // gone from the list
    EXPECT_FALSE(open("widget-aquarium"));  // retired
    EXPECT_TRUE(open("widget-weather"));
}

// The kinds the shell opens windows for are the gallery's: a kind added to one and not the other
// would never open, or open empty.
TEST(WidgetKinds, AreTheKindsOfThePagesCatalogue) {
    const auto text =
        base::read_file(std::string(VYRE_SOURCE_ROOT) + "/shell/ui/src/lib/widgetCatalogue.js");
    ASSERT_TRUE(text);
    // The first group is the kind: entry( followed by any white space and 'clock' gives clock.
    // Lower case letters alone match, so a kind with a digit or a capital would be missed here and
    // show up in the count below.
    const std::regex entry(R"(entry\(\s*'([a-z]+)')");
    std::vector<std::string> kinds;
    for (auto it = std::sregex_iterator(text->begin(), text->end(), entry);
         it != std::sregex_iterator(); ++it) {
        kinds.push_back((*it)[1]);
    }
    // The exact count keeps the loop from passing on an empty list when the catalogue's format
    // changes. It has to be raised with each new kind.
    EXPECT_EQ(kinds.size(), 23u);
    for (const std::string& kind : kinds) {
        EXPECT_TRUE(shell::settings::is_widget_kind(kind)) << kind;
    }
    // The check is exact: a capital letter, the page's own name for a kind and the empty string
    // are all refused.
    for (const char* other : {"stickman", "pipes", "Clock", ""}) {
        EXPECT_FALSE(shell::settings::is_widget_kind(other)) << other;
    }
}

// A kind the shell does not draw ("stickman" is the page name of "buddy", not a kind) gets no
// window: it would be an empty, invisible one taking the clicks over its part of the desktop.
TEST_F(WidgetWindows, UnknownKindsGetNoWindow) {
    store([](Settings& s) {
        s.widgets = {widget("stickman", true, Place{}), widget("", true, Place{}),
                     widget("Clock", true, Place{}), widget("buddy", true, Place{})};
    });
    // A window already open under such a label must be closed as well, so one is built by hand.
    fw::WindowOptions leftover;
    leftover.label = "widget-Clock";
    ASSERT_TRUE(app->build_window(leftover).ok());
    sync();
    EXPECT_FALSE(open("widget-stickman"));
    // A label is "widget-" followed by the kind, so an empty kind would give the bare prefix.
    EXPECT_FALSE(open("widget-"));
    EXPECT_FALSE(open("widget-Clock"));
    EXPECT_TRUE(open("widget-buddy"));
}

// Without a monitor there is nothing to place windows on, and the sync leaves even a disabled
// widget's window open. It still reports success, which sync() asserts.
TEST_F(WidgetWindows, NoMonitorLeavesEveryWindowAlone) {
    store([](Settings& s) { s.widgets = {widget("clock", true, Place{})}; });
    sync();
    ASSERT_TRUE(open("widget-clock"));
    win::sim::set_monitors({});
    store([](Settings& s) { s.widgets[0].enabled = false; });
    sync();
    EXPECT_TRUE(open("widget-clock"));
}

// A glide is 18 moves 16 ms apart. The moves are counted to show that the older glide stops: its
// end position alone could look right while both were running.
TEST_F(WidgetWindows, AMoveGlidesInEighteenStepsAndANewerMoveEndsTheOlderGlide) {
    win::sim::set_client_area_animation(true);
    store([](Settings& s) { s.widgets = {widget("clock", true, Place{"\\\\.\\DISPLAY1", 0, 0})}; });
    sync();
    // Changes up to here belong to the window's creation and stay out of the count.
    const size_t before = changes_of("widget-clock").size();
    store([](Settings& s) { s.widgets[0].place->fx = 1.0f; });
    sync();
    // No time passes, but a timer that is already due fires: this is the first step, and the
    // window is somewhere between 0 and 2430 (2880 less 450).
    clock.advance(0);
    base::drain_main_queue();
    EXPECT_GT(rect_of("widget-clock").x, 0);
    EXPECT_LT(rect_of("widget-clock").x, 2430);
    // Half way, the user moves it again: the first glide stops, the second runs to its end.
    clock.advance(16 * 8);
    base::drain_main_queue();
    store([](Settings& s) { s.widgets[0].place->fx = 0.5f; });
    sync();
    // Time for 40 steps is more than the second glide needs. Had the first one survived, its nine
    // remaining moves would appear in the count too.
    clock.advance(16 * 40);
    base::drain_main_queue();
    // Half of the free way of 2430.
    EXPECT_EQ(rect_of("widget-clock").x, 1215);
    std::vector<std::string> moves;
    const auto all = changes_of("widget-clock");
    for (size_t i = before; i < all.size(); ++i) {
        if (all[i].starts_with("set_position_physical")) {
            moves.push_back(all[i]);
        }
    }
    // Nine moves of the glide that was cut short and the full 18 of the one that replaced it.
    EXPECT_EQ(moves.size(), 9u + 18u);
    EXPECT_EQ(moves.back(), "set_position_physical 1215 60");
}

// The shell's own setting for reduced motion wins over the system's animation switch, which is on
// here.
TEST_F(WidgetWindows, ReducedMotionJumpsAndSmallDifferencesStayPut) {
    win::sim::set_client_area_animation(true);
    store([](Settings& s) {
        s.motion.reduce = "on";
        s.widgets = {widget("clock", true, Place{"\\\\.\\DISPLAY1", 0, 0})};
    });
    sync();
    store([](Settings& s) { s.widgets[0].place->fx = 1.0f; });
    sync();
    EXPECT_EQ(rect_of("widget-clock").x, 2430);  // at once, no clock moved
    // One pixel off on both axes: 2431 against 2430 and 61 against 60. The sync must take that as
    // in place, so rounding does not make windows creep.
    app->window("widget-clock")->set_position_physical(2431, 61);
    base::drain_main_queue();
    // Counted after the move above, so that an unchanged size means the sync itself did nothing.
    const size_t before = changes_of("widget-clock").size();
    sync();
    EXPECT_EQ(changes_of("widget-clock").size(), before);
}

// widget_place reads the window where it stands and stores it twice: as a logical box, divided by
// the window's scale, and as a monitor with fractions of the free way.
TEST_F(WidgetWindows, WidgetPlaceStoresTheLogicalBoxAndThePlace) {
    store([](Settings& s) {
        s.widgets = {widget("clock", true, Place{"\\\\.\\DISPLAY2", 0, 0}),
                     widget("note", true, Place{"\\\\.\\DISPLAY1", 0, 0})};
    });
    sync();
    EXPECT_EQ(shell::widgets::widget_place(*app, "weather").error(), "no such widget");
    // The scale is set by hand to match the 125 % monitor the window is on.
    hl::set_scale_factor(*app, "widget-clock", 1.25);
    auto w = app->window("widget-clock");
    w->set_position_physical(2880 + 1000, 500);
    w->set_size_physical(250, 125);
    base::drain_main_queue();
    // Events of the opening and the moves are dropped, so the one counted below comes from
    // widget_place.
    hl::clear_events(*app);
    ASSERT_TRUE(shell::widgets::widget_place(*app, "clock").ok());
    base::drain_main_queue();
    const Widget stored = shell::settings::load_settings().widgets[0];
    // The logical box covers the whole desktop: 3880 / 1.25 = 3104 and 500 / 1.25 = 400, and the
    // size 250 by 125 becomes 200 by 100.
    EXPECT_EQ(stored.x, 3104);
    EXPECT_EQ(stored.y, 400);
    EXPECT_EQ(stored.w, 200u);
    EXPECT_EQ(stored.h, 100u);
    ASSERT_TRUE(stored.place);
    EXPECT_EQ(stored.place->monitor, "\\\\.\\DISPLAY2");
    // The monitor starts at 2880, so the window is 1000 along a free way of 2400 - 250 = 2150. Its
    // height likewise leaves 1300 - 125 = 1175.
    EXPECT_FLOAT_EQ(stored.place->fx, 1000.0f / (2400 - 250));
    EXPECT_FLOAT_EQ(stored.place->fy, 500.0f / (1300 - 125));
    EXPECT_EQ(settings_events(), 1);
    // Too small: the stored box keeps its minimum.
    hl::set_scale_factor(*app, "widget-note", 1.0);
    // At scale 1 the logical size equals the physical one, so 100 by 50 lies under the minimum of
    // 120 by 80 on both axes.
    app->window("widget-note")->set_size_physical(100, 50);
    base::drain_main_queue();
    ASSERT_TRUE(shell::widgets::widget_place(*app, "note").ok());
    EXPECT_EQ(shell::settings::load_settings().widgets[1].w, 120u);
    EXPECT_EQ(shell::settings::load_settings().widgets[1].h, 80u);
}

// Each display change starts the 1.2 s wait anew. Storing the disabled flag closes nothing by
// itself, so the window's closing shows the moment the sync runs.
TEST_F(WidgetWindows, ABurstOfDisplayChangesEndsInOneSyncAfterTheLast) {
    store([](Settings& s) { s.widgets = {widget("clock", true, Place{})}; });
    sync();
    const win::Hwnd hwnd = app->window("widget-clock")->native_handle();
    // The change the sync will find: the widget was turned off meanwhile.
    store([](Settings& s) { s.widgets[0].enabled = false; });
    for (int i = 0; i < 3; ++i) {
        // The window's own procedure has to see the message, so it is posted to the real handle.
        // The 32 is the colour depth that WM_DISPLAYCHANGE carries.
        ASSERT_TRUE(win::post_message(hwnd, win::k_wm_displaychange, 32, 0));
        base::drain_main_queue();
        // The changes come at 0, 500 and 1000 ms. No time passes after the third, so its wait ends
        // at 2200.
        if (i < 2) {
            clock.advance(500);
        }
    }
    // 1.2 s after the first and second changes: cancelled.
    clock.advance(1199);
    base::drain_main_queue();
    EXPECT_TRUE(open("widget-clock"));
    clock.advance(1);
    base::drain_main_queue();
    EXPECT_FALSE(open("widget-clock"));
}

// The cursor takes the window at an offset of (10, 10) and goes to (110, 170), so the window wants
// to be at (100, 160). The grid may then change that.
TEST_F(WidgetWindows, TheProcedureRunsTheDragThroughTheNativeLoop) {
    // A grid step is 24 physical pixels. The wanted place is 100 from the corner on both axes, and
    // the nearest step is 4 * 24 = 96, so x is 96 and y is 60 + 96 = 156. Without the grid it
    // stays at 100 and 160.
    const struct {
        bool snap;
        int32_t x, y;
    } cases[] = {
        // The grid, 16 logical pixels at 150 %, counts from the work area's corner (0, 60).
        {true, 96, 156},
        {false, 100, 160},
    };
    for (const auto& c : cases) {
        store([&](Settings& s) {
            s.widgetLayout.snap = c.snap;
            s.widgets = {widget("clock", true, Place{"\\\\.\\DISPLAY1", 0, 0})};
        });
        sync();
        const auto w = app->window("widget-clock");
        // Both cases use the same window, so it goes back to the corner before the second drag.
        w->set_position_physical(0, 60);
        base::drain_main_queue();
        // The cursor must be in place before the drag starts, because the offset to the window is
        // taken from it.
        win::sim::set_cursor_pos({10, 70});
        w->start_dragging();
        base::drain_main_queue();
        EXPECT_TRUE(shell::widgets::widget_drag_in_progress());
        hl::move_pointer(*app, "widget-clock", 110, 170);
        base::drain_main_queue();
        EXPECT_EQ(rect_of("widget-clock").x, c.x) << c.snap;
        EXPECT_EQ(rect_of("widget-clock").y, c.y) << c.snap;
        // Releasing the pointer ends the move loop, and the drag's state has to be cleared with
        // it.
        hl::release_pointer(*app, "widget-clock");
        base::drain_main_queue();
        EXPECT_FALSE(shell::widgets::widget_drag_in_progress());
    }
}

}  // namespace
