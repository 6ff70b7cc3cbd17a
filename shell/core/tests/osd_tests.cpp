// The on-screen display: its window, its payload and where it sits.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/tests/watchers_fixture.h"
#include "shell/settings/settings.h"
#include "shell/surface/osd.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace hl = fw::headless;
using namespace shell::core;
using namespace shell::surface;
using shell::core::testing::Watchers;
using Cfg = shell::settings::Settings;

namespace {

// The volume display is held back only if three things hold together: the style is island, the
// dynamic island is on and the bar is at the top or bottom. Each of the last four cases breaks one
// condition, or asks for brightness, and so gets the window.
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
        // The stored payload outlives its window, so a case that shows nothing is compared with
        // what the case before it left, not with an empty text.
        const auto before = osd_last();
        show_osd(*app, {c.kind, 40, std::nullopt, std::nullopt});
        drain();
        auto w = app->window("osd");
        EXPECT_EQ(w != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(osd_last(), "{\"kind\":\"" + std::string(c.kind) + "\",\"value\":40}");
            // The window has to be gone before the next case, or a case that should show nothing
            // would find this one and fail.
            w->destroy();
            drain();
        } else {
            EXPECT_EQ(osd_last(), before);
        }
    }
}

// Each call starts the ten seconds again. The second call comes at 3000 ms, so the end moves from
// 10000 to 13000: the window is still there at 10000 and at 12999, and gone at 13000.
TEST_F(Watchers, TheOsdIsDestroyedTenSecondsAfterTheLastCall) {
    // A value of 0 is a real value and stays in the payload, while members without a value are
    // left out of the JSON altogether.
    show_osd(*app, {"volume", 0, true, std::nullopt});
    drain();
    auto first = hl::window(*app, "osd");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->options.title, "Vyreshell OSD");
    // The window is built hidden and without focus and is made visible afterwards, which is why
    // the options say false and the state says true.
    EXPECT_FALSE(first->options.focused);
    EXPECT_FALSE(first->options.visible);
    EXPECT_TRUE(first->state.visible);
    // A freshly built page asks for the payload; no event is sent to it.
    EXPECT_TRUE(events("osd://show").empty());
    EXPECT_EQ(call("osd_last").body, R"({"kind":"volume","value":0,"muted":true})");

    clock.advance(3000);
    // The window exists by now, so this payload goes out as an event as well as being stored for
    // osd_last.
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
    // This leaves 10 as the stored payload with no window open, so that reading 90 further down
    // can only come from the worker's call.
    show_osd(*app, {"brightness", 10, std::nullopt, std::nullopt});
    drain();
    app->window("osd")->destroy();
    drain();
    ASSERT_EQ(app->window("osd"), nullptr);
    std::mutex lock;
    std::condition_variable cv;
    bool posted = false;
    // The waker is called when work is posted to the main queue. Here it tells the test that the
    // worker has got as far as asking for its window.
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
        // Waiting on the flag and not on the bare signal covers a post that happens before this
        // thread starts to wait.
        cv.wait(l, [&] { return posted; });
    }
    // The build waits on this thread's queue: no window yet, and the payload is the new one.
    EXPECT_EQ(app->window("osd"), nullptr);
    EXPECT_EQ(osd_last(), R"({"kind":"brightness","value":90})");
    // The waker refers to the lock, the flag and the condition variable of this test, so it is
    // taken out before they go out of scope.
    base::set_main_waker(nullptr);
    // The worker cannot finish until this thread runs the queued build, so the queue is drained
    // until it reports done. Joining first would leave both threads waiting for each other.
    while (!done) {
        drain();
        std::this_thread::yield();
    }
    worker.join();
    drain();
    EXPECT_NE(app->window("osd"), nullptr);
}

// At 144 dpi the scale is 144 / 96 = 1.5. A centred window whose left edge is at 1025 on a 2560
// wide monitor is 2560 - 2 * 1025 = 510 pixels wide, which is 340 at 96 dpi. Its top at 1188 lies
// 252 pixels above the monitor's bottom edge at 1440. A position worked out without the scale
// would miss both numbers.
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

}  // namespace
