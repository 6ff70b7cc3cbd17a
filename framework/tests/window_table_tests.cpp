// The framework's windows in the platform's window table: found by their handles, kept up to
// date, and changed through win/ as the real window.
#include <gtest/gtest.h>

#include <thread>

#include "base/threads.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "framework/tests/app_fixture.h"
#include "win/processes.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace {

using namespace fw;

class WindowTable : public ::testing::Test {
  protected:
    void SetUp() override {
        base::mark_main_thread();
        base::drain_main_queue();
        AppContext ctx = tests::bare_context();
        auto built = AppBuilder().build(std::move(ctx));
        ASSERT_TRUE(built.ok()) << built.error();
        app = std::move(built.value());
    }
    void TearDown() override {
        base::drain_main_queue();
        app.reset();
    }
    std::shared_ptr<Window> bar() {
        WindowOptions o;
        o.label = "bar";
        o.title = "Vyre bar";
        o.inner_size = {1920, 40};
        o.position = Point{0, 0};
        o.always_on_top = true;
        o.focused = false;
        auto w = app->build_window(o);
        EXPECT_TRUE(w.ok()) << w.error();
        return w.ok() ? w.value() : nullptr;
    }
    std::vector<std::string> changes() { return headless::window(*app, "bar")->changes; }

    win::sim::TestRoot root;
    std::unique_ptr<App> app;
};

TEST_F(WindowTable, AWindowIsThereByItsHandleWithItsFactsAndLeavesWhenDestroyed) {
    auto w = bar();
    const win::Hwnd h = w->native_handle();
    ASSERT_NE(h, 0);
    EXPECT_EQ(win::enum_windows().front(), h);
    EXPECT_EQ(win::get_class_name(h), k_window_class);
    EXPECT_EQ(win::get_window_text(h), "Vyre bar");
    EXPECT_EQ(win::get_window_pid(h), win::current_pid());
    EXPECT_EQ(win::get_window_rect(h), (win::Rect{0, 0, 1920, 40}));
    EXPECT_TRUE(win::is_window_visible(h));
    EXPECT_EQ(win::get_window_long_ptr(h, win::k_gwl_exstyle), win::k_ws_ex_topmost);
    EXPECT_EQ(win::find_windows_by_class(k_window_class), std::vector<win::Hwnd>{h});

    // The framework's own changes reach the table.
    w->set_title("Bar");
    w->set_position_physical(0, 1040);
    w->set_always_on_top(false);
    w->minimize();
    base::drain_main_queue();
    EXPECT_EQ(win::get_window_text(h), "Bar");
    EXPECT_EQ(win::get_window_rect(h), (win::Rect{0, 1040, 1920, 1080}));
    EXPECT_EQ(win::get_window_long_ptr(h, win::k_gwl_exstyle), 0);
    EXPECT_TRUE(win::is_iconic(h));

    w->destroy();
    base::drain_main_queue();
    EXPECT_FALSE(win::is_window(h));
    EXPECT_EQ(w->native_handle(), 0);

    // A window the program still holds leaves with the application.
    win::Hwnd second = 0;
    {
        WindowOptions o;
        o.label = "osd";
        auto osd = app->build_window(o);
        ASSERT_TRUE(osd.ok());
        second = osd.value()->native_handle();
    }
    EXPECT_NE(second, h);
    EXPECT_TRUE(win::is_window(second));
    app.reset();
    EXPECT_FALSE(win::is_window(second));
}

TEST_F(WindowTable, ShowAndPlaceThroughWinActOnTheWindowOnItsOwnThread) {
    auto w = bar();
    const win::Hwnd h = w->native_handle();
    bool was_visible = false;
    std::thread([&] {
        was_visible = win::show_window(h, win::k_sw_hide);
        // The table answers before the window has changed.
        EXPECT_FALSE(win::is_window_visible(h));
        EXPECT_TRUE(win::set_window_pos(h, win::k_hwnd_notopmost, 100, 50, 400, 300,
                                        win::k_swp_noactivate));
    }).join();
    EXPECT_TRUE(was_visible);
    EXPECT_TRUE(changes().empty());  // nothing ran on the calling thread

    base::drain_main_queue();
    base::drain_main_queue();
    EXPECT_EQ(changes(),
              (std::vector<std::string>{"hide", "set_position_physical 100 50",
                                        "set_size_physical 400 300", "set_always_on_top false"}));
    const WindowState s = w->state();
    EXPECT_FALSE(s.visible);
    EXPECT_FALSE(s.always_on_top);
    EXPECT_EQ(s.outer_physical.x, 100);
    EXPECT_EQ(s.outer_physical.height, 300);
    EXPECT_EQ(win::get_window_rect(h), (win::Rect{100, 50, 500, 350}));

    // On the main thread the call returns at once too: it never waits for itself.
    EXPECT_FALSE(win::show_window(h, win::k_sw_showna));
    EXPECT_TRUE(win::is_window_visible(h));
    EXPECT_FALSE(w->state().visible);
    base::drain_main_queue();
    EXPECT_TRUE(w->state().visible);

    // Showing a window already on screen changes nothing; maximising asks once.
    const size_t before = changes().size();
    win::show_window(h, win::k_sw_show);
    win::show_window(h, win::k_sw_showmaximized);
    base::drain_main_queue();
    base::drain_main_queue();
    win::show_window(h, win::k_sw_showmaximized);
    base::drain_main_queue();
    base::drain_main_queue();
    const auto after = changes();
    EXPECT_EQ(
        std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
        std::vector<std::string>{"toggle_maximize"});
    EXPECT_TRUE(win::is_zoomed(h));

    // Restoring a window minimised from maximised gives it back maximised; restoring it then
    // gives it its normal size.
    win::show_window(h, win::k_sw_minimize);
    base::drain_main_queue();
    base::drain_main_queue();
    EXPECT_TRUE(w->state().minimized);
    for (const bool zoomed : {true, false}) {
        win::show_window(h, win::k_sw_restore);
        base::drain_main_queue();
        base::drain_main_queue();
        EXPECT_FALSE(w->state().minimized);
        EXPECT_EQ(w->state().maximized, zoomed);
        EXPECT_EQ(win::is_zoomed(h), zoomed);
    }

    // A handle the framework let go of is no window.
    w->destroy();
    base::drain_main_queue();
    EXPECT_FALSE(win::show_window(h, win::k_sw_show));
    EXPECT_FALSE(win::is_window(h));
}

TEST_F(WindowTable, AChangeAskedOfAClosingWindowLeavesNothingBehind) {
    auto w = bar();
    const win::Hwnd h = w->native_handle();
    w->destroy();
    // Until the window has gone, the table takes what was asked; then the window is gone.
    ASSERT_TRUE(win::set_window_pos(h, win::k_hwnd_top, 5, 5, 50, 50, win::k_swp_nozorder));
    EXPECT_EQ(win::get_window_rect(h), (win::Rect{5, 5, 55, 55}));
    base::drain_main_queue();
    base::drain_main_queue();
    EXPECT_FALSE(win::is_window(h));
    EXPECT_EQ(changes(), std::vector<std::string>{"destroy"});
}

}  // namespace
