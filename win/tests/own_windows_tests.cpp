// Windows a UI toolkit of the process draws itself, as the rest of the machine sees them, and
// the z-order SetWindowPos keeps for every window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "win/error.h"
#include "win/monitors.h"
#include "win/processes.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace {

// What the toolkit was asked to do, in order.
struct Asked {
    std::mutex lock;
    std::vector<std::string> calls;

    win::OwnWindowControl control() {
        return {[this](int cmd) { note("show " + std::to_string(cmd)); },
                [this](std::optional<win::Rect> r, std::optional<bool> topmost) {
                    std::string text = "place";
                    if (r) {
                        text += " " + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                                std::to_string(r->right) + "," + std::to_string(r->bottom);
                    }
                    if (topmost) {
                        text += *topmost ? " topmost" : " not-topmost";
                    }
                    note(text);
                },
                [this](bool child) { note(child ? "child" : "top-level"); },
                {}};
    }
    void note(std::string text) {
        std::lock_guard g(lock);
        calls.push_back(std::move(text));
    }
    std::vector<std::string> take() {
        std::lock_guard g(lock);
        return std::exchange(calls, {});
    }
};

win::OwnWindowFacts bar_facts() {
    return {"VyreWebWindow", "Bar", {0, 0, 1920, 40}, true, false, false, false};
}

TEST(OwnWindows, AreFoundReadAndChangedLikeAnyOtherWindow) {
    win::sim::TestRoot root;
    Asked asked;
    const win::Hwnd h = win::add_own_window(bar_facts(), asked.control());
    ASSERT_NE(h, 0);

    EXPECT_TRUE(win::is_window(h));
    EXPECT_EQ(win::enum_windows().front(), h);  // a new window is on top
    EXPECT_EQ(win::get_class_name(h), "VyreWebWindow");
    EXPECT_EQ(win::get_window_text(h), "Bar");
    EXPECT_EQ(win::get_window_rect(h), (win::Rect{0, 0, 1920, 40}));
    EXPECT_EQ(win::get_window_pid(h), win::current_pid());
    EXPECT_EQ(win::find_window("VyreWebWindow", "Bar"), h);
    EXPECT_EQ(win::get_window_long_ptr(h, win::k_gwl_style), win::k_ws_visible);
    EXPECT_EQ(win::get_window_long_ptr(h, win::k_gwl_exstyle), 0);

    // The table answers at once; the toolkit is asked to follow.
    EXPECT_TRUE(win::show_window(h, win::k_sw_hide));
    EXPECT_FALSE(win::is_window_visible(h));
    EXPECT_EQ(asked.take(), std::vector<std::string>{"show 0"});

    ASSERT_TRUE(win::set_window_pos(h, win::k_hwnd_topmost, 10, 20, 300, 40,
                                    win::k_swp_noactivate | win::k_swp_showwindow));
    EXPECT_EQ(win::get_window_rect(h), (win::Rect{10, 20, 310, 60}));
    EXPECT_TRUE(win::is_window_visible(h));
    EXPECT_EQ(win::get_window_long_ptr(h, win::k_gwl_exstyle), win::k_ws_ex_topmost);
    EXPECT_EQ(asked.take(), (std::vector<std::string>{"place 10,20,310,60 topmost", "show 8"}));

    // Nothing to move, size or reorder: the toolkit is not asked.
    ASSERT_TRUE(win::set_window_pos(h, win::k_hwnd_topmost, 0, 0, 0, 0,
                                    win::k_swp_nomove | win::k_swp_nosize));
    EXPECT_TRUE(asked.take().empty());

    // What the toolkit says afterwards is what the table holds.
    auto facts = bar_facts();
    facts.title = "Bar 2";
    facts.maximized = true;
    win::update_own_window(h, facts);
    EXPECT_EQ(win::get_window_text(h), "Bar 2");
    EXPECT_TRUE(win::is_zoomed(h));
    EXPECT_EQ(win::get_window_long_ptr(h, win::k_gwl_exstyle), 0);

    // Closing is the program's own decision.
    EXPECT_TRUE(win::post_message(h, win::k_wm_close, 0, 0));
    EXPECT_TRUE(win::is_window(h));

    win::remove_own_window(h);
    EXPECT_FALSE(win::is_window(h));
    const auto left = win::enum_windows();
    EXPECT_EQ(std::count(left.begin(), left.end(), h), 0);
    EXPECT_FALSE(win::show_window(h, win::k_sw_show));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
    EXPECT_FALSE(win::set_window_pos(h, win::k_hwnd_top, 0, 0, 1, 1, 0));
    EXPECT_TRUE(asked.take().empty());
}

TEST(OwnWindows, EndWithTheirProcess) {
    win::sim::TestRoot root;
    int to_parent[2];
    int to_child[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    ASSERT_EQ(::pipe(to_child), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Draws a window, says its handle and ends without destroying it, as a crash would.
        const win::Hwnd h = win::add_own_window(bar_facts(), {});
        (void)!::write(to_parent[1], &h, sizeof h);
        char go = 0;
        (void)!::read(to_child[0], &go, 1);
        ::_exit(0);
    }
    win::Hwnd h = 0;
    ASSERT_EQ(::read(to_parent[0], &h, sizeof h), static_cast<ssize_t>(sizeof h));
    EXPECT_TRUE(win::is_window(h));
    EXPECT_EQ(win::get_window_pid(h), static_cast<uint32_t>(child));
    // Another process's window changes only in the table.
    EXPECT_TRUE(win::show_window(h, win::k_sw_hide));
    EXPECT_FALSE(win::is_window_visible(h));

    (void)!::write(to_child[1], "x", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(win::is_window(h));
    const auto left = win::enum_windows();
    EXPECT_EQ(std::count(left.begin(), left.end(), h), 0);
    for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) {
        ::close(fd);
    }
}

// A window's app bar goes with the window, as on Windows: destroyed by its program, or left
// behind by a program that was killed. The next bar on that edge then sits where the first did,
// and the work area has its edge back.
TEST(OwnWindows, AnAppBarGoesWithItsWindow) {
    const auto place_bar = [](win::Hwnd h) {
        win::AppBarData bar;
        bar.hwnd = h;
        bar.edge = win::k_abe_top;
        bar.rc = {0, 0, 1920, 32};
        return win::app_bar_message(win::k_abm_new, bar) == 1 &&
               win::app_bar_message(win::k_abm_setpos, bar) == 1;
    };
    // Where a new top bar would go.
    const auto next_bar_top = [] {
        win::AppBarData probe;
        probe.hwnd = 0x99990;
        probe.edge = win::k_abe_top;
        probe.rc = {0, 0, 1920, 32};
        win::app_bar_message(win::k_abm_new, probe);
        win::app_bar_message(win::k_abm_querypos, probe);
        win::app_bar_message(win::k_abm_remove, probe);
        return probe.rc.top;
    };
    const auto work_top = [] {
        return win::get_monitor_info(*win::monitor_from_point(0, 0, true))->work.top;
    };
    struct Case {
        const char* how;
        std::function<void()> left_behind;  // puts a placed bar there and ends its window
    };
    const std::vector<Case> cases = {
        {"destroyed",
         [&] {
             const win::Hwnd h = win::add_own_window(bar_facts(), {});
             ASSERT_TRUE(place_bar(h));
             ASSERT_EQ(next_bar_top(), 32);
             win::remove_own_window(h);
         }},
        {"killed",
         [&] {
             const pid_t child = ::fork();
             ASSERT_GE(child, 0);
             if (child == 0) {
                 const win::Hwnd h = win::add_own_window(bar_facts(), {});
                 ::_exit(place_bar(h) ? 0 : 1);  // without ABM_REMOVE, as a kill would
             }
             int status = 0;
             ASSERT_EQ(::waitpid(child, &status, 0), child);
             ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         }},
    };
    for (const auto& c : cases) {
        win::sim::TestRoot root;
        c.left_behind();
        EXPECT_EQ(next_bar_top(), 0) << c.how;
        EXPECT_EQ(work_top(), 0) << c.how;
    }
}

TEST(SetWindowPos, KeepsTopmostWindowsAboveTheOthers) {
    win::sim::TestRoot root;
    for (win::Hwnd h : win::enum_windows()) {
        win::sim::remove_window(h);
    }
    // Added in this order, so c is on top: c b a.
    const win::Hwnd a = win::sim::add_window({"A", "a", 0, true, {0, 0, 10, 10}});
    const win::Hwnd b = win::sim::add_window({"B", "b", 0, true, {0, 0, 10, 10}});
    const win::Hwnd c = win::sim::add_window({"C", "c", 0, true, {0, 0, 10, 10}});
    const uint32_t keep = win::k_swp_nomove | win::k_swp_nosize;
    struct Step {
        win::Hwnd hwnd;
        win::Hwnd after;
        std::vector<win::Hwnd> order;
        std::vector<win::Hwnd> topmost;
    };
    const std::vector<Step> steps = {
        {a, win::k_hwnd_topmost, {a, c, b}, {a}},
        // The top of the other windows is below every topmost one.
        {b, win::k_hwnd_top, {a, b, c}, {a}},
        {c, win::k_hwnd_topmost, {c, a, b}, {a, c}},
        // Already not topmost: stays where it is.
        {b, win::k_hwnd_notopmost, {c, a, b}, {a, c}},
        // Leaving the topmost band puts it first among the others.
        {c, win::k_hwnd_notopmost, {a, c, b}, {a}},
        {a, b, {c, b, a}, {a}},
        // The bottom takes the topmost state away.
        {a, win::k_hwnd_bottom, {c, b, a}, {}},
        {a, win::k_hwnd_top, {a, c, b}, {}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        ASSERT_TRUE(win::set_window_pos(s.hwnd, s.after, 0, 0, 0, 0, keep)) << "step " << i;
        EXPECT_EQ(win::enum_windows(), s.order) << "step " << i;
        for (win::Hwnd h : {a, b, c}) {
            const bool top = std::find(s.topmost.begin(), s.topmost.end(), h) != s.topmost.end();
            EXPECT_EQ(win::get_window_long_ptr(h, win::k_gwl_exstyle),
                      top ? win::k_ws_ex_topmost : 0)
                << "step " << i << " window " << h;
        }
    }

    // A window to go below that does not exist refuses the call and changes nothing.
    EXPECT_FALSE(win::set_window_pos(b, 0x7777, 5, 5, 1, 1, 0));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
    EXPECT_EQ(win::get_window_rect(b), (win::Rect{0, 0, 10, 10}));
    // Without a z-order change the window to go below does not matter.
    ASSERT_TRUE(
        win::set_window_pos(b, 0x7777, 5, 6, 0, 0, win::k_swp_nozorder | win::k_swp_nosize));
    EXPECT_EQ(win::get_window_rect(b), (win::Rect{5, 6, 15, 16}));
    EXPECT_EQ(win::enum_windows(), (std::vector<win::Hwnd>{a, c, b}));
    ASSERT_TRUE(win::set_window_pos(
        b, 0, 0, 0, 20, 30, win::k_swp_nozorder | win::k_swp_nomove | win::k_swp_hidewindow));
    EXPECT_EQ(win::get_window_rect(b), (win::Rect{5, 6, 25, 36}));
    EXPECT_FALSE(win::is_window_visible(b));
    EXPECT_EQ(win::get_window_long_ptr(b, 7), 0);
    EXPECT_EQ(win::last_error(), win::k_error_invalid_index);
}

}  // namespace

// A window held by a static object goes at exit, after the main thread's thread-local objects and
// in no set order with the stand-in's own statics; removing it then must still work.
struct HeldToExit {
    win::Hwnd hwnd = 0;
    ~HeldToExit() {
        win::remove_own_window(hwnd);
        std::fputs(win::is_window(hwnd) ? "still there\n" : "removed\n", stderr);
    }
};

TEST(OwnWindows, AWindowRemovedAtExitEndsTheProgramCleanly) {
    // A fresh process, not a fork: a forked child inherits other threads' locks and waits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    win::sim::TestRoot root;
    EXPECT_EXIT(
        {
            static HeldToExit held;
            held.hwnd =
                win::add_own_window(bar_facts(), {[](int) {}, [](auto, auto) {}, [](bool) {}, {}});
            (void)win::get_window_text(held.hwnd);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "removed");
}
