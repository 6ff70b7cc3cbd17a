// What a window tells about itself beyond its place: the thread that made it, its styles, its
// region, and how showing it moves the foreground.
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/json.h"
#include "win/error.h"
#include "win/sim/sim.h"
#include "win/tests/sim_tool.h"
#include "win/windows.h"

namespace {

using win::tests::run_tool;

// Tests a simulated window system through its Windows-like calls, checking what a window reports
// about itself and how showing it changes that. Each test makes a fresh TestRoot first, then adds
// a window built from this common spec and works on the handle it gets back. State is set through
// the calls, the simulator's own hooks or the command tool, and is read back through the calls or
// the tool's JSON. Steps within a test build on each other, so their order matters.
win::sim::WindowSpec game_spec() {
    // The third value is the process id, which the first test reads back as 5000300.
    win::sim::WindowSpec spec{"GameWnd", "Game", 5000300, true, {0, 0, 1920, 1080}};
    spec.thread = 7100;
    spec.style = win::k_ws_popup | win::k_ws_visible;
    spec.ex_style = win::k_ws_ex_layered;
    return spec;
}

TEST(WindowFacts, OwnerThreadAndStylesAreReadAndWritten) {
    win::sim::TestRoot root;
    const win::Hwnd game = win::sim::add_window(game_spec());
    uint32_t pid = 0;
    EXPECT_EQ(win::get_window_thread_process_id(game, &pid), 7100u);
    EXPECT_EQ(pid, 5000300u);
    EXPECT_EQ(win::get_window_thread_process_id(game), 7100u);

    // The state bits follow the window, whatever was written.
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_style),
              win::k_ws_popup | win::k_ws_visible);
    // Showing the window maximized adds the maximize bit to the style that is read back, with no
    // style write in between.
    win::show_window(game, win::k_sw_showmaximized);
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_style),
              win::k_ws_popup | win::k_ws_visible | win::k_ws_maximize);
    // Leaves out visible and adds minimize on purpose: the window is visible and maximized, so the
    // read below must still show those two bits and no minimize.
    const int64_t framed = win::k_ws_caption | win::k_ws_thickframe | win::k_ws_minimize;
    // A write returns the style as it stood before, state bits included.
    EXPECT_EQ(win::set_window_long_ptr(game, win::k_gwl_style, framed),
              win::k_ws_popup | win::k_ws_visible | win::k_ws_maximize);
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_style),
              win::k_ws_caption | win::k_ws_thickframe | win::k_ws_visible | win::k_ws_maximize);

    // Topmost is the z-order's: writing the bit changes nothing, SetWindowPos does.
    EXPECT_EQ(win::set_window_long_ptr(game, win::k_gwl_exstyle,
                                       win::k_ws_ex_noactivate | win::k_ws_ex_topmost),
              win::k_ws_ex_layered);
    // The write replaced the old extended style, so layered is gone, while the topmost bit in the
    // same value was dropped.
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_exstyle), win::k_ws_ex_noactivate);
    win::sim::set_window_topmost(game, true);
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_exstyle),
              win::k_ws_ex_noactivate | win::k_ws_ex_topmost);

    // 0 can also be a genuine old value, so the error code is what tells a failed write apart.
    EXPECT_EQ(win::set_window_long_ptr(game, -21, 0), 0);
    EXPECT_EQ(win::last_error(), win::k_error_invalid_index);
    EXPECT_EQ(win::get_window_thread_process_id(0x7777, &pid), 0u);
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
    EXPECT_EQ(win::set_window_long_ptr(0x7777, win::k_gwl_style, 0), 0);
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);

    // An own window belongs to the thread that drew it.
    const win::Hwnd own = win::add_own_window({"VyreWebWindow", "Bar", {}, true}, {});
    // The window was added on the thread running this test, so both ids must be the test's own.
    EXPECT_EQ(win::get_window_thread_process_id(own, &pid), static_cast<uint32_t>(::gettid()));
    EXPECT_EQ(pid, static_cast<uint32_t>(::getpid()));
    win::remove_own_window(own);
}

TEST(WindowFacts, CallsFailAsToldAndChangeNothing) {
    win::sim::TestRoot root;
    const win::Hwnd game = win::sim::add_window(game_spec());
    // The call name selects which call is made to fail; the function returns true when that call
    // reports failure.
    struct Case {
        const char* call;
        std::function<bool()> fails;
    };
    const Case cases[] = {
        {"GetWindowThreadProcessId", [&] { return win::get_window_thread_process_id(game) == 0; }},
        {"SetWindowLongPtrW",
         [&] { return win::set_window_long_ptr(game, win::k_gwl_style, win::k_ws_child) == 0; }},
        {"GetWindowRect", [&] { return !win::get_window_rect(game); }},
        {"MoveWindow", [&] { return !win::move_window(game, 5, 5, 10, 10, true); }},
        {"CreateRoundRectRgn", [&] { return !win::create_round_rect_rgn(0, 0, 9, 9, 3, 3); }},
        {"SetWindowRgn",
         [&] {
             return !win::set_window_rgn(game, win::Region{{0, 0, 9, 9}, 3, 3}, true);
         }},
    };
    for (const auto& c : cases) {
        // Arms one failure with error 5 for the named call, so the first try below fails and the
        // second goes through.
        win::sim::fail_call(c.call, 5, 1);
        EXPECT_TRUE(c.fails()) << c.call;
        EXPECT_EQ(win::last_error(), 5u) << c.call;
        // This second try really takes effect: the SetWindowLongPtrW case leaves the child style
        // on the window, which the check after the loop relies on.
        EXPECT_FALSE(c.fails()) << c.call << " fails only once";
    }
    // The failed write of 0 would have cleared the child bit, so finding it still set proves that
    // nothing was written.
    win::sim::fail_call("SetWindowLongPtrW", 5, 1);
    win::set_window_long_ptr(game, win::k_gwl_style, 0);
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_style) & win::k_ws_child, win::k_ws_child);
}

TEST(WindowFacts, ARegionIsSetReadAndRemoved) {
    win::sim::TestRoot root;
    const win::Hwnd game = win::sim::add_window(game_spec());
    EXPECT_FALSE(win::get_window_rgn(game));
    // The corners come in any order; the ellipse is never negative.
    auto pill = win::create_round_rect_rgn(263, 40, 13, 3, 39, -2);
    // Stops the test here on failure, because the next line dereferences the result.
    ASSERT_TRUE(pill);
    // Left and right 263 and 13 are swapped, as are top and bottom 40 and 3; the ellipse height -2
    // becomes 0 and the width 39 stays.
    EXPECT_EQ(*pill, (win::Region{{13, 3, 263, 40}, 39, 0}));
    ASSERT_TRUE(win::set_window_rgn(game, pill, true));
    EXPECT_EQ(win::get_window_rgn(game), pill);
    auto seen = base::parse_json(run_tool("get windows"));
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)[0]["region"]["ellipse"], base::Json::array({39, 0}));
    EXPECT_EQ((*seen)[0]["thread"], 7100);
    // An empty region removes the one that was set, so the next read finds none.
    ASSERT_TRUE(win::set_window_rgn(game, std::nullopt, true));
    EXPECT_FALSE(win::get_window_rgn(game));
    EXPECT_FALSE(win::set_window_rgn(0x7777, pill, true));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
}

TEST(WindowFacts, OnlyActivatingShowsTakeTheForeground) {
    win::sim::TestRoot root;
    // TestRoot already comes with a Notepad window, and it holds the foreground.
    const win::Hwnd front = *win::find_window("Notepad");
    ASSERT_EQ(win::get_foreground_window(), front);
    auto spec = game_spec();
    spec.visible = false;
    const win::Hwnd game = win::sim::add_window(spec);
    struct Case {
        int cmd;
        bool takes;
    };
    // All commands run on the same window in this order, so each one starts from the state the
    // previous one left.
    const Case cases[] = {
        {win::k_sw_showna, false},          {win::k_sw_shownoactivate, false},
        {win::k_sw_showminnoactive, false}, {win::k_sw_hide, false},
        {win::k_sw_minimize, false},        {win::k_sw_show, true},
        {win::k_sw_shownormal, true},       {win::k_sw_restore, true},
        {win::k_sw_showmaximized, true},
    };
    for (const auto& c : cases) {
        // Without this reset, a command that follows an activating one would find the game already
        // in front and pass without doing anything.
        win::sim::set_foreground(front);
        win::show_window(game, c.cmd);
        EXPECT_EQ(win::get_foreground_window(), c.takes ? game : front) << c.cmd;
    }
}

TEST(WindowFacts, TheToolSetsThreadStylesAndTopmost) {
    win::sim::TestRoot root;
    const win::Hwnd game = win::sim::add_window(game_spec());
    const std::string h = std::to_string(game);
    EXPECT_EQ(run_tool("set-window-thread " + h + " 4242"), "");
    // Both styles are replaced whole: popup and layered from the spec are gone in the reads below,
    // while visible stays although 0x00C40000 lacks it.
    EXPECT_EQ(run_tool("set-window-style " + h + " 0x00C40000 0x20"), "");
    EXPECT_EQ(run_tool("set-topmost " + h + " on"), "");
    EXPECT_EQ(win::get_window_thread_process_id(game), 4242u);
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_style),
              win::k_ws_caption | win::k_ws_thickframe | win::k_ws_visible);
    // The topmost bit comes from the set-topmost command, since the 0x20 written above carries
    // only transparent.
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_exstyle),
              win::k_ws_ex_transparent | win::k_ws_ex_topmost);
    auto seen = base::parse_json(run_tool("get windows"));
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)[0]["hwnd"], game);
    EXPECT_EQ((*seen)[0]["topmost"], true);
    EXPECT_EQ((*seen)[0]["exstyle"], win::k_ws_ex_transparent | win::k_ws_ex_topmost);
    // Turning topmost off takes away that bit alone and leaves transparent in place.
    EXPECT_EQ(run_tool("set-topmost " + h + " off"), "");
    EXPECT_EQ(win::get_window_long_ptr(game, win::k_gwl_exstyle), win::k_ws_ex_transparent);
}

}  // namespace
