// Subclass chains on the windows this process draws, the messages sent and posted through them,
// the display change and the DPI of a window.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "win/error.h"
#include "win/monitors.h"
#include "win/sim/sim.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace {

// Small window procedures are chained onto windows this process owns, and each writes what it
// hears into a MessageLog whose address travels as the subclass's reference data. send_message
// runs the chain at once, newest procedure first, and def_subclass_proc hands the message to the
// next older one. post_message and a change of screens only queue, here in a ToolkitThread that
// the test empties by hand. The log, the queue and the handle must therefore outlive their use by
// the window, which the tests remove before they end. The last test checks how a window's DPI is
// chosen.
struct MessageLog {
    std::vector<std::string> seen;
};

// Messages without a name here are logged as their number, so an unexpected one still shows up in
// a failed comparison.
std::string message_name(uint32_t message) {
    switch (message) {
        case win::k_wm_moving:
            return "moving";
        case win::k_wm_sizing:
            return "sizing";
        case win::k_wm_displaychange:
            return "displaychange";
        default:
            return std::to_string(message);
    }
}

// Notes the message with its id, pushes a moved rectangle 10 pixels right, passes it on.
int64_t shifter(win::Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam, uintptr_t id,
                uintptr_t ref) {
    // Logged before the message is passed on, so the log shows the order in which the chain was
    // entered.
    reinterpret_cast<MessageLog*>(ref)->seen.push_back("shifter" + std::to_string(id) + " " +
                                                       message_name(message));
    if (message == win::k_wm_moving || message == win::k_wm_sizing) {
        // For these two messages lparam is the address of the sender's rectangle, so the change is
        // made in place and older procedures see it already moved.
        auto* r = reinterpret_cast<win::Rect*>(lparam);
        r->left += 10;
        r->right += 10;
    }
    // Adding 1 to the older procedures' answer makes the result count the shifters that ran: two
    // of them over a final 0 give 2.
    return win::def_subclass_proc(hwnd, message, wparam, lparam) + 1;
}

// Swallows WM_SIZING (the older procedures never see it), passes everything else on.
int64_t sizing_stopper(win::Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam, uintptr_t,
                       uintptr_t ref) {
    reinterpret_cast<MessageLog*>(ref)->seen.push_back("stopper " + message_name(message) +
                                                       " edge " + std::to_string(wparam));
    if (message == win::k_wm_sizing) {
        // Returning without def_subclass_proc ends the chain here, and 100 becomes the sender's
        // answer.
        return 100;
    }
    return win::def_subclass_proc(hwnd, message, wparam, lparam);
}

// Only the rectangle differs between the windows of these tests; the other facts stay fixed.
win::OwnWindowFacts own_facts_at(win::Rect r) {
    return {"VyreWebWindow", "Widget", r, true, false, false, false};
}

TEST(Subclass, ChainRunsNewestFirstAndRewritesTheRectangleInPlace) {
    win::sim::TestRoot root;
    MessageLog log;
    const win::Hwnd h = win::add_own_window(own_facts_at({0, 0, 200, 100}), {});
    ASSERT_TRUE(win::set_window_subclass(h, shifter, 1, reinterpret_cast<uintptr_t>(&log)));
    ASSERT_TRUE(win::set_window_subclass(h, shifter, 2, reinterpret_cast<uintptr_t>(&log)));
    // Added last, so it runs first and can keep messages from both shifters.
    ASSERT_TRUE(win::set_window_subclass(h, sizing_stopper, 0, reinterpret_cast<uintptr_t>(&log)));
    // Setting the same procedure and id again changes its data only, never adds a second entry.
    ASSERT_TRUE(win::set_window_subclass(h, shifter, 1, reinterpret_cast<uintptr_t>(&log)));

    win::Rect r{5, 5, 105, 55};
    // The stopper passes the answer through unchanged, so the result is 0 + 1 + 1 = 2.
    EXPECT_EQ(win::send_message(h, win::k_wm_moving, 0, reinterpret_cast<int64_t>(&r)), 2);
    // Two shifters at 10 pixels each: left goes from 5 to 25 and right from 105 to 125, while top
    // and bottom stay.
    EXPECT_EQ(r, (win::Rect{25, 5, 125, 55}));
    // Shifter 1 appears once and still last, so setting it again neither doubled it nor moved it
    // to the front.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"stopper moving edge 0", "shifter2 moving",
                                                  "shifter1 moving"}));

    log.seen.clear();
    win::Rect s{5, 5, 105, 55};
    EXPECT_EQ(win::send_message(h, win::k_wm_sizing, win::k_wmsz_bottomright,
                                reinterpret_cast<int64_t>(&s)),
              100);
    // Neither shifter ran, so the rectangle is as it was sent.
    EXPECT_EQ(s, (win::Rect{5, 5, 105, 55}));
    EXPECT_EQ(log.seen, std::vector<std::string>{"stopper sizing edge 8"});

    // Removed, the procedure is no longer called; removing it twice fails.
    EXPECT_TRUE(win::remove_window_subclass(h, sizing_stopper, 0));
    EXPECT_FALSE(win::remove_window_subclass(h, sizing_stopper, 0));
    // An entry is known by procedure and id together; shifter is in the chain, but not with id 7.
    EXPECT_FALSE(win::remove_window_subclass(h, shifter, 7));
    log.seen.clear();
    win::Rect t{0, 0, 10, 10};
    // With the stopper gone the same message reaches both shifters and the answer is 2 again.
    EXPECT_EQ(
        win::send_message(h, win::k_wm_sizing, win::k_wmsz_left, reinterpret_cast<int64_t>(&t)), 2);
    EXPECT_EQ(t, (win::Rect{20, 0, 30, 10}));
    EXPECT_EQ(log.seen, (std::vector<std::string>{"shifter2 sizing", "shifter1 sizing"}));

    // Outside any chain the window's own procedure answers 0.
    EXPECT_EQ(win::def_subclass_proc(h, win::k_wm_moving, 0, 0), 0);

    // A window that is gone forgets its chain.
    win::remove_own_window(h);
    log.seen.clear();
    // The 0 alone would look like an ordinary answer; last_error() tells that the window no longer
    // exists.
    EXPECT_EQ(win::send_message(h, win::k_wm_moving, 0, reinterpret_cast<int64_t>(&t)), 0);
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
    EXPECT_TRUE(log.seen.empty());
}

TEST(Subclass, OnlyThisProcessesOwnWindowsCanBeSubclassed) {
    win::sim::TestRoot root;
    MessageLog log;
    win::sim::WindowSpec notepad;
    notepad.class_name = "Notepad";
    // The process id marks the window as belonging to another program.
    notepad.pid = 4242;
    const win::Hwnd other = win::sim::add_window(notepad);
    EXPECT_FALSE(win::set_window_subclass(other, shifter, 1, reinterpret_cast<uintptr_t>(&log)));
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
    // Handle 0 is refused like a foreign window.
    EXPECT_FALSE(win::set_window_subclass(0, shifter, 1, 0));
    // A message to another program's window runs nothing here.
    win::Rect r{};
    EXPECT_EQ(win::send_message(other, win::k_wm_moving, 0, reinterpret_cast<int64_t>(&r)), 0);
    EXPECT_TRUE(log.seen.empty());

    const win::Hwnd own = win::add_own_window(own_facts_at({0, 0, 10, 10}), {});
    // Fails once only, and the refused call leaves the window usable: the same call succeeds next.
    win::sim::fail_call("SetWindowSubclass", win::k_error_access_denied, 1);
    EXPECT_FALSE(win::set_window_subclass(own, shifter, 1, reinterpret_cast<uintptr_t>(&log)));
    EXPECT_EQ(win::last_error(), win::k_error_access_denied);
    EXPECT_TRUE(win::set_window_subclass(own, shifter, 1, reinterpret_cast<uintptr_t>(&log)));
    win::remove_own_window(own);
}

// The toolkit's thread, as a queue the test runs when it likes.
struct ToolkitThread {
    std::deque<std::tuple<win::Hwnd, uint32_t, uint64_t, int64_t>> queue;
    // Takes the address of the handle, not its value, because the control is needed to create the
    // window and the handle is known only afterwards. The handle is read when a message is posted.
    win::OwnWindowControl control(const win::Hwnd* self) {
        win::OwnWindowControl c;
        // The lambda keeps pointers to this object and to the handle, so neither may move or go
        // away while the window exists.
        c.post = [this, self](uint32_t m, uint64_t w, int64_t l) {
            queue.emplace_back(*self, m, w, l);
        };
        return c;
    }
    // Runs until the queue is empty, so messages posted by a procedure during the run are handled
    // in the same run.
    void run() {
        while (!queue.empty()) {
            // The entry is copied out and removed before it is sent, because a procedure may add
            // to the queue while it runs.
            auto [h, m, w, l] = queue.front();
            queue.pop_front();
            win::send_message(h, m, w, l);
        }
    }
};

int64_t display_noter(win::Hwnd, uint32_t message, uint64_t wparam, int64_t lparam, uintptr_t,
                      uintptr_t ref) {
    // The low 16 bits of lparam are the width and the next 16 the height: (768 << 16) | 1024 is
    // logged as 1024x768.
    reinterpret_cast<MessageLog*>(ref)->seen.push_back(
        message_name(message) + " " + std::to_string(wparam) + " " +
        std::to_string(lparam & 0xFFFF) + "x" + std::to_string((lparam >> 16) & 0xFFFF));
    return 0;
}

TEST(Subclass, PostedMessagesAndAChangeOfScreensArriveOnTheWindowsThread) {
    win::sim::TestRoot root;
    MessageLog log;
    ToolkitThread thread;
    // Declared before the window is made so that its address can go into the control.
    win::Hwnd h = 0;
    h = win::add_own_window(own_facts_at({0, 0, 10, 10}), thread.control(&h));
    ASSERT_TRUE(win::set_window_subclass(h, display_noter, 1, reinterpret_cast<uintptr_t>(&log)));

    // Nothing runs inside the call; the window's thread hears it later.
    ASSERT_TRUE(win::post_message(h, win::k_wm_displaychange, 24, (768 << 16) | 1024));
    EXPECT_TRUE(log.seen.empty());
    thread.run();
    EXPECT_EQ(log.seen, std::vector<std::string>{"displaychange 24 1024x768"});

    log.seen.clear();
    win::MonitorInfo wide{"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true};
    win::MonitorInfo side{"\\\\.\\DISPLAY2", {2560, 0, 4480, 1080}, {2560, 0, 4480, 1040}, false};
    // Setting new monitors posts the display change by itself. The message carries the size of the
    // primary screen, 2560x1440, and comes once although there are two monitors.
    win::sim::set_monitors({{wide, 96}, {side, 120}});
    thread.run();
    EXPECT_EQ(log.seen, std::vector<std::string>{"displaychange 32 2560x1440"});

    log.seen.clear();
    // Announces a change although the monitors are the same, and still exactly one message
    // arrives.
    win::screens_changed();
    thread.run();
    EXPECT_EQ(log.seen.size(), 1u);
    win::remove_own_window(h);
}

TEST(Subclass, DpiForWindowFollowsItsMonitor) {
    win::sim::TestRoot root;
    // The third monitor reports a DPI of 0, which for a window on it turns into 96.
    win::sim::set_monitors({
        {{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, 144},
        {{"\\\\.\\DISPLAY2", {1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, false}, 120},
        {{"\\\\.\\DISPLAY3", {-1920, 0, 0, 1080}, {-1920, 0, 0, 1080}, false}, 0},
    });
    struct Case {
        win::Rect rect;
        uint32_t dpi;
    };
    // The last window spans 1800 to 2200, so its centre is at x = 2000. That is past the border at
    // 1920, and the second monitor's 120 applies although the left edge is on the first.
    for (const Case& c : {Case{{100, 100, 300, 200}, 144}, Case{{2000, 100, 2300, 200}, 120},
                          Case{{-1000, 100, -800, 200}, 96},
                          // Mostly on the second monitor: its centre decides.
                          Case{{1800, 100, 2200, 200}, 120}}) {
        const win::Hwnd h = win::add_own_window(own_facts_at(c.rect), {});
        EXPECT_EQ(win::get_dpi_for_window(h), c.dpi) << c.rect.left;
        win::remove_own_window(h);
    }
    // An unknown handle gives 0 with an error, not the fallback of 96.
    EXPECT_EQ(win::get_dpi_for_window(0x7777), 0u);
    EXPECT_EQ(win::last_error(), win::k_error_invalid_window_handle);
}

}  // namespace
