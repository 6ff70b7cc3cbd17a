#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/commands/commands.h"
#include "shell/settings/store.h"
#include "shell/widgets/drag.h"
#include "shell/widgets/window_list.h"
#include "win/hooks.h"
#include "win/sim/sim.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
namespace wd = shell::widgets;
using shell::settings::Settings;
using win::Rect;

namespace {

constexpr const char* k_url = "vyre://localhost/index.html";

// Takes position and size, whereas Rect holds edges: (16, 112, 200, 100) becomes right 216 and
// bottom 212.
Rect rect_of(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {x, y, x + w, y + h};
}

// One 1920 × 1080 monitor with a 1040 pixel high work area, the clock widget at (100, 100) and
// the weather widget at (600, 600), both 200 × 100 and listed as widget windows.
struct WidgetDragLoop : ::testing::Test {
    win::sim::TestRoot root;
    base::ManualClock clock;
    std::unique_ptr<fw::App> app;
    win::Hwnd clock_widget = 0;
    win::Hwnd weather_widget = 0;

    void SetUp() override {
        base::mark_main_thread();
        // Runs what an earlier test may have left in the queue before the store and the drag state
        // are renewed.
        base::drain_main_queue();
        shell::settings::start_fresh_settings_store();
        fs::create_directories(shell::settings::settings_store().path().parent_path());
        wd::test_hooks::reset_widget_windows();
        wd::test_hooks::reset_drag();
        ASSERT_TRUE(wd::register_drag_owners().ok());
        win::sim::SimMonitor m;
        m.info = {"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
        win::sim::set_monitors({m});
        fw::AppContext ctx;
        // Must match the scheme of k_url, the address from which touch() makes its calls.
        ctx.scheme = "vyre";
        auto built = fw::AppBuilder().invoke_handler(shell::commands::invoke_handler).build(ctx);
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
        // The widgets need the built app, so they are created after it; each is placed and listed
        // before a test can drag it.
        clock_widget = widget("widget-clock", rect_of(100, 100, 200, 100));
        weather_widget = widget("widget-weather", rect_of(600, 600, 200, 100));
        wd::set_widget_app_handle(*app);
    }
    void TearDown() override {
        // The drag state is dropped while its windows still exist, and the queue is drained before
        // the app goes, so no queued task runs after it.
        wd::test_hooks::reset_drag();
        shell::commands::test_hooks::clear_owners();
        wd::test_hooks::reset_widget_windows();
        base::drain_main_queue();
        app.reset();
    }

    // The options carry only the label, so the position is set on the native window afterwards,
    // without changing its z-order or activating it.
    win::Hwnd widget(const std::string& label, const Rect& r) {
        fw::WindowOptions o;
        o.label = label;
        auto w = app->build_window(o);
        EXPECT_TRUE(w.ok());
        const win::Hwnd h = w.value()->native_handle();
        win::set_window_pos(h, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            win::k_swp_nozorder | win::k_swp_noactivate);
        wd::add_widget_window(h, label);
        return h;
    }
    void layout(bool snap, bool guides, bool show_grid) {
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_TRUE(shell::settings::update_settings_file([&](Settings& s) {
                        s.widgetLayout.snap = snap;
                        s.widgetLayout.guides = guides;
                        s.widgetLayout.showGrid = show_grid;
                        return true;
                    }).ok());
    }
    // Draining right after the step runs the work that has just come due, so a test can check 1 ms
    // before a deadline and then exactly on it.
    void tick(int64_t ms) {
        clock.advance(ms);
        base::drain_main_queue();
    }
    // The overlay is built by a task queued for the main thread.
    bool pump_until(const std::function<bool()>& done) {
        // The limit uses real time, because the overlay may take a while to build and waiting for
        // it must not advance the manual clock that the hide and close delays are measured on.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            base::drain_main_queue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more drain runs whatever was queued by the time the condition became true.
        base::drain_main_queue();
        return true;
    }
    // Events are posted: what was sent before now is delivered first.
    void clear_events() {
        base::drain_main_queue();
        hl::clear_events(*app);
    }
    // States reach the overlay only once it is there: a first drag builds it.
    void open_overlay() {
        wd::widget_drag_begin(clock_widget);
        ASSERT_TRUE(pump_until([] { return wd::overlay_window_handle() != 0; }));
        // Ends the drag again, so a test starts with the overlay built, no drag under way and an
        // empty event list.
        wd::widget_drag_end();
        clear_events();
    }
    // Returns copies in sending order and clears nothing, so counts run from the last
    // clear_events.
    std::vector<hl::EmittedEvent> sent(const std::string& name) {
        base::drain_main_queue();
        std::vector<hl::EmittedEvent> out;
        for (auto& e : hl::events(*app)) {
            if (e.name == name) {
                out.push_back(e);
            }
        }
        return out;
    }
    hl::Answer touch(const std::string& args) {
        return hl::call(*app, "widget_touch", args, "widget-clock", k_url);
    }
};

}  // namespace

// Each case proposes the same rectangle and varies only the settings and the Alt key. With
// snapping, the left edge moves from 21 to 16 and the top from 104 to 112; without it the proposal
// comes back as it was. The free flag is set by Alt alone, not by snapping being off.
TEST_F(WidgetDragLoop, NativeMoveFollowsTheCursorThenSnapsUnlessAltOrSnapOff) {
    const struct {
        const char* name;
        bool snap, guides, alt;
        Rect out;
        size_t guides_sent;
        bool free;
    } cases[] = {
        {"snaps to the inset line", true, true, false, rect_of(16, 112, 200, 100), 1, false},
        {"guides off still snaps", true, false, false, rect_of(16, 112, 200, 100), 0, false},
        {"Alt moves freely", true, true, true, rect_of(21, 104, 200, 100), 0, true},
        {"snap off follows the pointer", false, true, false, rect_of(21, 104, 200, 100), 0, false},
    };
    // The overlay has to exist first, or the state events counted below would not be sent.
    open_overlay();
    for (const auto& t : cases) {
        layout(t.snap, t.guides, true);
        wd::widget_drag_begin(clock_widget);
        // Drops what the start of the drag sent, so the single state expected below belongs to the
        // move.
        clear_events();
        win::sim::press_key(win::k_vk_lmenu, t.alt);
        // The loop proposes the start moved by the pointer's travel, here (-79, 4).
        Rect r = rect_of(21, 104, 200, 100);
        wd::track_native_drag(clock_widget, win::k_wm_moving, 0, r);
        // Released at once so that the key does not carry over into the next case.
        win::sim::press_key(win::k_vk_lmenu, false);
        EXPECT_EQ(r, t.out) << t.name << ": " << r.left << "," << r.top;
        const auto states = sent("wgrid://state");
        ASSERT_EQ(states.size(), 1u) << t.name;
        EXPECT_EQ(states[0].target, "wgrid");
        EXPECT_EQ(states[0].payload["guides"].size(), t.guides_sent) << t.name;
        EXPECT_EQ(states[0].payload["free"], t.free) << t.name;
        // Listed as x, y, width and height. Only the weather widget appears, as the dragged clock
        // is not one of its own neighbours.
        EXPECT_EQ(states[0].payload["others"], base::Json::parse("[[600,600,200,100]]"));
        wd::widget_drag_end();
    }
}

TEST_F(WidgetDragLoop, NativeSizeKeepsTheMinimumAndOtherWindowsPassUnchanged) {
    wd::widget_drag_begin(clock_widget);
    // The bottom right corner dragged by (-150, -60): the minimum size holds it.
    Rect r{100, 100, 150, 140};
    wd::track_native_drag(clock_widget, win::k_wm_sizing, wd::k_edge_bottom_right, r);
    // The proposal is 50 by 40 and the result 124 by 80, with the top left corner unmoved because
    // the bottom right one is being dragged.
    EXPECT_EQ(r, (Rect{100, 100, 224, 180}));

    Rect other = rect_of(600, 600, 200, 100);
    // The drag belongs to the clock, so a proposal for another window must come back untouched.
    wd::track_native_drag(weather_widget, win::k_wm_moving, 0, other);
    EXPECT_EQ(other, rect_of(600, 600, 200, 100));
}

TEST_F(WidgetDragLoop, OverlayOpensOnceHidesAfterTheDragAndClosesThirtySecondsAfterTheLast) {
    wd::widget_drag_begin(clock_widget);
    ASSERT_TRUE(pump_until([] { return wd::overlay_window_handle() != 0; }));
    const win::Hwnd overlay = wd::overlay_window_handle();
    const auto built = hl::window(*app, "wgrid");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->options.title, "Vyreshell widget grid");
    EXPECT_EQ(built->options.page, "index.html");
    EXPECT_TRUE(built->options.transparent);
    EXPECT_TRUE(built->options.ignore_mouse);
    EXPECT_TRUE(win::is_window_visible(overlay));
    // The overlay covers the whole monitor, including the 40 pixels below the work area.
    EXPECT_EQ(win::get_window_rect(overlay), (Rect{0, 0, 1920, 1080}));

    // Removes the events from the start, leaving just the hidden state and the final drag event to
    // be counted.
    clear_events();
    wd::widget_drag_end();
    const auto hidden = sent("wgrid://state");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].payload["show"], false);
    const auto drag = sent("widget://drag");
    ASSERT_EQ(drag.size(), 1u);
    EXPECT_EQ(drag[0].target, "widget-clock");
    EXPECT_EQ(drag[0].payload, false);

    // One millisecond short of the delay the overlay is still visible; the next one hides it.
    // Hiding keeps the window, which is why its handle is still valid later.
    tick(wd::k_overlay_hide_ms - 1);
    EXPECT_TRUE(win::is_window_visible(overlay));
    tick(1);
    EXPECT_FALSE(win::is_window_visible(overlay));

    // A second drag 10 s later reuses the window and puts off its close.
    tick(10'000 - wd::k_overlay_hide_ms);
    wd::widget_drag_begin(clock_widget);
    // Checked without draining the queue: the existing window is shown within the call itself.
    EXPECT_TRUE(win::is_window_visible(overlay));
    EXPECT_EQ(wd::overlay_window_handle(), overlay);
    wd::widget_drag_end();
    // The second drag ends at 10 s, so the close is due at 40 s. This step reaches 30 s, when the
    // first drag's close would have come due, and the window must still be there; the next two
    // reach 39.999 s and 40 s.
    tick(20'000);
    EXPECT_TRUE(app->window("wgrid"));
    tick(9'999);
    EXPECT_TRUE(app->window("wgrid"));
    tick(1);
    EXPECT_FALSE(app->window("wgrid"));
    EXPECT_EQ(wd::overlay_window_handle(), 0);
    size_t builds = 0;
    for (const auto& w : hl::windows(*app)) {
        // A match adds 1. The list still holds the closed window, so a total of 1 shows that the
        // second drag built no other.
        builds += w.options.label == "wgrid";
    }
    EXPECT_EQ(builds, 1u);
}

TEST_F(WidgetDragLoop, WithoutTheGridNoStateIsSentUntilTheHiddenOne) {
    // With the overlay already there, silence during the move can only come from the grid setting.
    open_overlay();
    layout(true, true, false);
    wd::widget_drag_begin(clock_widget);
    Rect r = rect_of(21, 104, 200, 100);
    wd::track_native_drag(clock_widget, win::k_wm_moving, 0, r);
    EXPECT_TRUE(sent("wgrid://state").empty());
    wd::widget_drag_end();
    const auto states = sent("wgrid://state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].payload["show"], false);
}

// The window is built directly and never passed to add_widget_window, so it is missing from the
// list. Snapping still applies, and the listed clock at (100, 100) pulls the top from 104 to 100,
// where dragging the clock itself gives 112.
TEST_F(WidgetDragLoop, AWindowOutsideTheListIsSnappedWithoutDragEvents) {
    fw::WindowOptions o;
    o.label = "stray";
    const win::Hwnd stray = app->build_window(o).value()->native_handle();
    win::set_window_pos(stray, 0, 100, 100, 200, 100, win::k_swp_nozorder);
    wd::widget_drag_begin(stray);
    Rect r = rect_of(21, 104, 200, 100);
    wd::track_native_drag(stray, win::k_wm_moving, 0, r);
    EXPECT_EQ(r, rect_of(16, 100, 200, 100));  // the clock widget counts among the others
    wd::widget_drag_end();
    EXPECT_TRUE(sent("widget://drag").empty());
}

TEST_F(WidgetDragLoop, TouchDragSnapsPlacesAndEnds) {
    // The steps run in order on one window, and each starts from what the last one left. A plain
    // move ignores the size in rect and keeps 200 by 100, while a resize to 50 by 20 is held at
    // 120 by 80. A move without a rect, or with too few numbers, leaves the window and the drag as
    // they are.
    const struct {
        const char* args;
        bool ok;
        const char* answer;
        Rect window;
    } steps[] = {
        // No drag yet: the page moves the window itself.
        {R"({"kind":"clock","phase":"move","rect":[21,104,200,100],"resize":false})", true, "null",
         rect_of(100, 100, 200, 100)},
        {R"({"kind":"clock","phase":"start","rect":null,"resize":false})", true, "null",
         rect_of(100, 100, 200, 100)},
        {R"({"kind":"clock","phase":"move","rect":[21,104,0,0],"resize":false})", true,
         "[16,112,200,100]", rect_of(16, 112, 200, 100)},
        {R"({"kind":"clock","phase":"move","rect":null,"resize":false})", true, "null",
         rect_of(16, 112, 200, 100)},
        {R"({"kind":"clock","phase":"move","rect":[16,112,50,20],"resize":true})", true,
         "[16,112,120,80]", rect_of(16, 112, 120, 80)},
        {R"({"kind":"clock","phase":"move","rect":[1,2,3],"resize":true})", false,
         "invalid args `rect` for command `widget_touch`: expected x, y, width and height",
         rect_of(16, 112, 120, 80)},
        {R"({"kind":"pet","phase":"start","rect":null,"resize":false})", true, "null",
         rect_of(16, 112, 120, 80)},
        {R"({"kind":"clock","phase":"end","rect":null,"resize":false})", true, "null",
         rect_of(16, 112, 120, 80)},
        {R"({"kind":"clock","phase":"move","rect":[300,300,200,100],"resize":true})", true, "null",
         rect_of(16, 112, 120, 80)},
    };
    open_overlay();
    for (const auto& s : steps) {
        const auto a = touch(s.args);
        EXPECT_EQ(a.ok, s.ok) << s.args;
        EXPECT_EQ(a.body, s.answer) << s.args;
        // The window is checked after refused and empty steps too, so a move that should not have
        // happened shows up.
        EXPECT_EQ(win::get_window_rect(clock_widget), s.window) << s.args;
    }
    EXPECT_FALSE(wd::widget_drag_in_progress());
    const auto drag = sent("widget://drag");
    // One start and one end: neither the step for "pet" nor the moves outside the drag may add an
    // event.
    ASSERT_EQ(drag.size(), 2u);
    EXPECT_EQ(drag[0].payload, true);
    EXPECT_EQ(drag[1].payload, false);
    EXPECT_GE(sent("wgrid://state").size(), 3u);
}

// When the monitor can't be read, the start still answers "null" instead of an error but opens no
// drag. The move that follows is then treated like one without a start, and the window keeps its
// place.
TEST_F(WidgetDragLoop, NoMonitorInformationMeansNoDrag) {
    win::sim::fail_call("GetMonitorInfoW", 1461);
    EXPECT_EQ(touch(R"({"kind":"clock","phase":"start","rect":null,"resize":false})").body, "null");
    EXPECT_FALSE(wd::widget_drag_in_progress());
    EXPECT_EQ(touch(R"({"kind":"clock","phase":"move","rect":[21,104,0,0],"resize":false})").body,
              "null");
    EXPECT_EQ(win::get_window_rect(clock_widget), rect_of(100, 100, 200, 100));
    // Lifted before TearDown, so the cleanup runs with the call working again.
    win::sim::clear_failure("GetMonitorInfoW");
}
