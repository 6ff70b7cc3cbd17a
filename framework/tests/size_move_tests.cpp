// The framework's own move and size loop as a window's subclasses see it, posted window messages,
// the moved and resized notices and click-through windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "framework/tests/app_fixture.h"
#include "win/input.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace {

using namespace fw;

// What the subclass saw and how it should interfere. With both numbers at 0 it only records: the
// grid step is skipped, and a minimum of 0 leaves the right edge of any proper rectangle alone.
struct Seen {
    std::vector<std::string> messages;
    int32_t grid = 0;       // WM_MOVING: the left edge is put on this grid
    int32_t min_width = 0;  // WM_SIZING: the width never goes below this
};

std::string rect_text(const win::Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// The reference value given at registration is the address of a Seen, which must outlive the
// subclass. For moving and sizing, lparam points to the proposed rectangle, and editing it in
// place is how a subclass changes the outcome. The text is recorded before the edit, so messages
// show the proposal and not the result. Each message is then passed on down the chain.
int64_t recorder(win::Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam, uintptr_t,
                 uintptr_t ref) {
    auto& seen = *reinterpret_cast<Seen*>(ref);
    switch (message) {
        case win::k_wm_entersizemove:
            seen.messages.push_back("enter");
            break;
        case win::k_wm_exitsizemove:
            seen.messages.push_back("exit");
            break;
        case win::k_wm_displaychange:
            seen.messages.push_back("displaychange");
            break;
        case win::k_wm_moving: {
            auto* r = reinterpret_cast<win::Rect*>(lparam);
            seen.messages.push_back("moving " + rect_text(*r));
            if (seen.grid > 0) {
                // The width is taken before the left edge changes, so the window shifts without
                // being resized. Adding half a step rounds to the nearest line: (333 + 25) / 50 is
                // 7, giving 350, and the right edge goes from 533 to 550.
                const int32_t width = r->right - r->left;
                r->left = (r->left + seen.grid / 2) / seen.grid * seen.grid;
                r->right = r->left + width;
            }
            break;
        }
        case win::k_wm_sizing: {
            auto* r = reinterpret_cast<win::Rect*>(lparam);
            seen.messages.push_back("sizing " + std::to_string(wparam) + " " + rect_text(*r));
            // Only the right edge gives way: with left 300 and a minimum of 180, a proposed right
            // of 390 becomes 480.
            r->right = std::max(r->right, r->left + seen.min_width);
            break;
        }
        default:
            break;
    }
    return win::def_subclass_proc(hwnd, message, wparam, lparam);
}

class SizeMove : public ::testing::Test {
  protected:
    void SetUp() override {
        base::mark_main_thread();
        // Tasks left in the queue by an earlier test run now, before this test has an app or a
        // record they could disturb.
        base::drain_main_queue();
        AppContext ctx = tests::bare_context();
        auto built = AppBuilder().build(std::move(ctx));
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
        WindowOptions o;
        o.label = "widget-clock";
        o.inner_size = {200, 100};
        o.position = Point{300, 200};
        o.decorations = false;
        auto w = app->build_window(o);
        ASSERT_TRUE(w.ok()) << w.error();
        window = w.value();
        hwnd = window->native_handle();
        ASSERT_TRUE(
            win::set_window_subclass(hwnd, recorder, 1, reinterpret_cast<uintptr_t>(&seen)));
        // Ten pixels inside the window's upper left corner at 300,200. The drags below measure
        // their offsets from this point, so it has to be set before they start.
        win::sim::set_cursor_pos({310, 210});
    }
    void TearDown() override {
        // Queued tasks run while the window and the app still exist. Both are then let go here,
        // before the members are destroyed, because the subclass holds the address of seen.
        base::drain_main_queue();
        window.reset();
        app.reset();
    }
    Rect outer() { return window->state().outer_physical; }
    // Moving the pointer only takes effect once the main queue has run, so callers can check the
    // window straight after this.
    void pointer_to(int32_t x, int32_t y) {
        headless::move_pointer(*app, "widget-clock", x, y);
        base::drain_main_queue();
    }

    // Declared first and so destroyed last, after the app and the window that live in it.
    win::sim::TestRoot root;
    std::unique_ptr<App> app;
    std::shared_ptr<Window> window;
    win::Hwnd hwnd = 0;
    Seen seen;
};

TEST_F(SizeMove, AMoveTakesTheRectangleTheSubclassLeaves) {
    seen.grid = 50;
    window->start_dragging();
    base::drain_main_queue();
    // The pointer went from 310 to 343, so 33 is added to the left edge at 300; vertically 20 is
    // added to 200, and no grid applies there.
    pointer_to(343, 230);  // proposed left 333, put on the grid at 350
    EXPECT_EQ(outer().x, 350);
    EXPECT_EQ(outer().y, 220);
    pointer_to(300, 190);  // each proposal starts from where the drag began
    EXPECT_EQ(outer().x, 300);
    EXPECT_EQ(outer().y, 180);
    EXPECT_EQ(win::get_window_rect(hwnd), (win::Rect{300, 180, 500, 280}));
    headless::release_pointer(*app, "widget-clock");
    base::drain_main_queue();
    // After the release the pointer no longer moves the window.
    pointer_to(900, 900);
    EXPECT_EQ(outer().x, 300);
    // The second message is what proves the fixed starting point: 300 - 10 gives 290. Carrying on
    // from the placed edge would give 350 - 43 = 307, which also lands on 300 and would go
    // unnoticed in the position.
    EXPECT_EQ(seen.messages, (std::vector<std::string>{"enter", "moving 333,220,533,320",
                                                       "moving 290,180,490,280", "exit"}));
    // A second drag is a new loop.
    seen.messages.clear();
    window->start_dragging();
    base::drain_main_queue();
    headless::release_pointer(*app, "widget-clock");
    base::drain_main_queue();
    EXPECT_EQ(seen.messages, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(SizeMove, AResizeDragsTheLowerRightCornerWithinTheSubclassesMinimum) {
    seen.min_width = 180;
    window->start_resize_dragging();
    base::drain_main_queue();
    pointer_to(350, 240);  // +40, +30
    EXPECT_EQ(outer().width, 240);
    EXPECT_EQ(outer().height, 130);
    EXPECT_EQ(outer().x, 300);
    // The pointer is 110 left of and above its start. The width proposed is 200 - 110 = 90, which
    // the subclass raises to 180. The height would be 100 - 110 = -10, so the loop itself stops it
    // at 1 before the subclass is asked, as the recorded bottom edge of 201 shows.
    pointer_to(200, 100);  // -110 wide: the subclass keeps 180; the height stops at 1
    EXPECT_EQ(outer().width, 180);
    EXPECT_EQ(outer().height, 1);
    headless::release_pointer(*app, "widget-clock");
    base::drain_main_queue();
    // The 8 is the message's wparam, the platform's code for the lower right corner.
    EXPECT_EQ(seen.messages, (std::vector<std::string>{"enter", "sizing 8 300,200,540,330",
                                                       "sizing 8 300,200,390,201", "exit"}));
}

TEST_F(SizeMove, AWindowClosedInTheMiddleOfADragEndsItWithoutALastMessage) {
    window->start_dragging();
    base::drain_main_queue();
    // The test still holds the window object, so what ends the drag is the destroyed window and
    // not the last reference going away. The later move and release must find no loop to continue,
    // hence no "moving" and no "exit".
    window->destroy();
    base::drain_main_queue();
    pointer_to(400, 300);
    headless::release_pointer(*app, "widget-clock");
    base::drain_main_queue();
    EXPECT_EQ(seen.messages, std::vector<std::string>{"enter"});
}

TEST_F(SizeMove, AChangeOfScreensReachesTheSubclassOnTheMainThread) {
    win::sim::set_monitors(
        {{{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, 120}});
    // Posted: nothing has run yet inside the call.
    EXPECT_TRUE(seen.messages.empty());
    base::drain_main_queue();
    EXPECT_EQ(seen.messages, std::vector<std::string>{"displaychange"});
}

TEST_F(SizeMove, MovedAndResizedNoticesGoToAPageThatListens) {
    // Drops the events of building the window, so the list below holds only what this test causes.
    headless::clear_events(*app);
    window->set_position_physical(10, 20);  // nobody listens yet
    // The queue has to run before the page starts to listen; otherwise the first move could be
    // delivered late and counted as a notice.
    base::drain_main_queue();
    window->listen("window://moved");
    window->listen("window://resized");
    window->set_position_physical(40, 50);
    window->set_size_physical(250, 125);
    window->set_title("same place");  // no geometry change, no notice
    base::drain_main_queue();
    std::vector<std::string> got;
    for (const auto& e : headless::events(*app)) {
        got.push_back(e.target + " " + e.name + " " + e.payload_text);
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "widget-clock window://moved {\"x\":40,\"y\":50}",
                       "widget-clock window://resized {\"height\":125.0,\"width\":250.0}"}));
}

TEST_F(SizeMove, ClickThroughIsABuildOptionAndAChange) {
    WindowOptions o;
    o.label = "wgrid";
    o.ignore_mouse = true;
    ASSERT_TRUE(app->build_window(o).ok());
    EXPECT_TRUE(headless::window(*app, "wgrid")->options.ignore_mouse);
    window->set_ignore_mouse(true);
    base::drain_main_queue();
    // Changes are recorded in order, so the last entry is the one just asked for. The option given
    // at build time is checked in the window's options instead.
    const auto changes = headless::window(*app, "widget-clock")->changes;
    EXPECT_EQ(changes.back(), "set_ignore_mouse true");
}

}  // namespace
