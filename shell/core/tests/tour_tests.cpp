// The guided tour's card: its window, where each step puts it and the replay.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/tests/watchers_fixture.h"
#include "shell/core/tour.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace fs = std::filesystem;
namespace hl = fw::headless;
using namespace shell::core;
using shell::core::testing::Watchers;
using Cfg = shell::settings::Settings;

namespace {

// Adds the tour's two outside calls to the shared fixture. Both are noted in tour_calls and
// succeed, so a test can check which were made and in what order.
struct Tour : Watchers {
    std::vector<std::string> tour_calls;
    TourOps tops() {
        TourOps o;
        o.add_no_activate = [this](int64_t) -> base::Status {
            tour_calls.push_back("add_no_activate");
            return {};
        };
        o.hide_settings_window = [this]() -> base::Status {
            tour_calls.push_back("hide_settings_window");
            return {};
        };
        return o;
    }
    // Drains the queued work before looking for the window, and returns 0 when there is none, so a
    // test can assert on the handle before using it.
    int64_t open() {
        open_tour_window(*app, tops());
        drain();
        auto w = app->window("tutorial");
        return w ? w->native_handle() : 0;
    }
    // Needs an open card, since it uses the window without checking for null.
    win::Rect rect() {
        return win::get_window_rect(app->window("tutorial")->native_handle()).value();
    }
    // The replay takes a card left open down again. It has to run before the base fixture's
    // tear-down because it still needs the app.
    void TearDown() override {
        tutorial_replay(*app, tops());
        Watchers::TearDown();
    }
};

TEST_F(Tour, TheWindowIsBuiltOnceAndShownWithoutTakingTheFocus) {
    const int64_t hwnd = open();
    ASSERT_NE(hwnd, 0);
    auto rec = hl::window(*app, "tutorial");
    EXPECT_EQ(rec->options.title, "Vyreshell Tour");
    EXPECT_FALSE(rec->options.decorations);
    EXPECT_TRUE(rec->options.always_on_top);
    EXPECT_TRUE(rec->options.skip_taskbar);
    EXPECT_FALSE(rec->options.focused);
    EXPECT_TRUE(rec->state.visible);
    EXPECT_FALSE(rec->state.focused);
    EXPECT_EQ(tour_calls, (std::vector<std::string>{"add_no_activate"}));
    win::show_window(hwnd, win::k_sw_hide);
    drain();
    // Opening again shows the hidden window and does not build a second one, so the handle is the
    // same and the count stays at one.
    EXPECT_EQ(open(), hwnd);
    EXPECT_TRUE(win::is_window_visible(hwnd));
    EXPECT_EQ(hl::windows(*app).size(), 1u);
}

// One placement: the spot and height asked for, a change applied on top of default settings, and
// the expected left, top and final height. The height has its own expected value because it is
// held between 80 and 420.
struct PlaceCase {
    const char* name;
    const char* spot;
    double height;
    std::function<void(shell::settings::Settings&)> settings;
    int32_t x, y, h;
};

TEST_F(Tour, StepsArePlacedByTheirSpot) {
    auto none = [](shell::settings::Settings&) {};
    // The card is 380 wide on a 1920 by 1080 monitor. Centred at height 200 it stands at (1920 -
    // 380) / 2 = 770 and (1080 - 200) / 2 = 440, and the corner keeps 20 px free on both sides:
    // 1920 - 380 - 20 = 1520 and 1080 - 200 - 20 = 860. An unknown spot, or a bar or dock that is
    // switched off, falls back to the centre.
    const std::vector<PlaceCase> cases = {
        {"centre", "centre", 200, none, 770, 440, 200},
        {"unknown spot is centred", "elsewhere", 200, none, 770, 440, 200},
        {"corner", "corner", 200, none, 1520, 860, 200},
        {"dock off is centred", "dock", 200, [](Cfg& s) { s.dock.enabled = false; }, 770, 440, 200},
        {"dock at the bottom", "dock", 200,
         [](Cfg& s) {
             s.dock.enabled = true;
             s.dock.position = "bottom";
         },
         770, 740, 200},
        {"dock at the left", "dock", 200,
         [](Cfg& s) {
             s.dock.enabled = true;
             s.dock.position = "left";
         },
         420, 416, 200},
        {"dock at the right", "dock", 200,
         [](Cfg& s) {
             // Mirrors the left dock: 420 px stay free at the right edge, and 1920 - 380 - 420 =
             // 1120.
             s.dock.enabled = true;
             s.dock.position = "right";
         },
         1120, 416, 200},
        {"bar top, start", "bar-start", 200, [](Cfg& s) { s.bar.position = "top"; }, 10, 42, 200},
        {"bar top, end", "bar-end", 200, [](Cfg& s) { s.bar.position = "top"; }, 1530, 42, 200},
        {"bar bottom, start", "bar-start", 200, [](Cfg& s) { s.bar.position = "bottom"; }, 10, 790,
         200},
        {"bar right, end", "bar-end", 200, [](Cfg& s) { s.bar.position = "right"; }, 1498, 822,
         200},
        {"bar left, start", "bar-start", 200, [](Cfg& s) { s.bar.position = "left"; }, 42, 10, 200},
        {"bar off is centred", "bar-end", 200, [](Cfg& s) { s.bar.enabled = false; }, 770, 440,
         200},
        {"height 40 is 80", "centre", 40, none, 770, 500, 80},
        {"height 1000 is 420", "centre", 1000, none, 770, 330, 420},
        {"a corner at the top is pulled back 8 px inside the monitor", "bar-end", 200,
         [](Cfg& s) {
             // A bar this high would push the card far above the screen, so its top is held at 8.
             s.bar.position = "bottom";
             s.bar.height = 2000;
         },
         1530, 8, 200},
        {"and at the bottom", "bar-start", 420,
         [](Cfg& s) {
             // The opposite case: the card would land below the screen and is pulled up to 1080 -
             // 420 - 8 = 652.
             s.bar.position = "top";
             s.bar.height = 2000;
         },
         10, 1080 - 420 - 8, 420},
    };
    ASSERT_NE(open(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings([&](Cfg& s) {
            // Bar and dock go back to their defaults before each row, so one row's position or
            // height does not reach the next.
            s.bar = shell::settings::BarSettings{};
            s.dock = shell::settings::DockSettings{};
            c.settings(s);
        });
        tutorial_point(*app, c.spot, c.height, std::nullopt);
        drain();
        const auto r = rect();
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.right - r.left, 380);
        EXPECT_EQ(r.bottom - r.top, c.h);
        // The flag follows the requested spot alone, so it is set even in the row where the dock
        // is off and the card is centred.
        EXPECT_EQ(tour_shows_dock().load(), std::string(c.spot) == "dock");
    }
}

// The bar's real rectangle wins over the height in the settings.
TEST_F(Tour, BarStepsFollowTheBarWindow) {
    auto bar = build("bar");
    // Makes the bar window 40 high, unlike the settings, so the card's top tells which was used:
    // 40 + 10 = 50 from the window, where the settings would give 42.
    win::set_window_pos(bar->native_handle(), win::k_hwnd_top, 0, 0, 1920, 40,
                        win::k_swp_nozorder | win::k_swp_noactivate);
    ASSERT_NE(open(), 0);
    tutorial_point(*app, "bar-end", 200, std::nullopt);
    EXPECT_EQ(rect().left, 1530);
    EXPECT_EQ(rect().top, 50);
}

// The bar reports where its glowing module is; the card goes under it, held 8 px inside the work
// area, and the next step with the same glow goes there at once.
TEST_F(Tour, TheAnchorPlacesTheCardNextToTheGlowingModule) {
    auto bar = build("bar");
    ASSERT_NE(open(), 0);
    EXPECT_EQ(call("tutorial_point", R"({"spot":"bar-end","height":200,"glow":"control"})").body,
              "null");
    drain();
    EXPECT_EQ(tour_glow(), "control");
    EXPECT_EQ(events("tutorial://point"), (std::vector<std::string>{"bar \"control\""}));
    EXPECT_EQ(call("tutorial_anchor", R"({"x":1900,"y":0,"w":20,"h":32})").body, "null");
    EXPECT_EQ(tour_anchor(), (TourAnchor{"control", 1900, 0, 20, 32}));
    // Centred under the module the card would start at 1910 - 190 = 1720 and run off the right
    // side, so it is held at 1532. Its top is the module's bottom plus 10, that is 32 + 10 = 42.
    EXPECT_EQ(rect().left, 1920 - 380 - 8);
    EXPECT_EQ(rect().top, 42);

    // The glow is unchanged, so the stored anchor still applies and the card is in place without a
    // new report from the bar.
    tutorial_point(*app, "bar-end", 300, "control");
    EXPECT_EQ(rect().left, 1532);
    EXPECT_EQ(rect().top, 42);
    EXPECT_EQ(rect().bottom - rect().top, 300);

    // Sizes beyond any screen are held at the 32-bit range and the card stays on the monitor.
    EXPECT_EQ(call("tutorial_anchor", R"({"x":1e300,"y":-1e300,"w":1e300,"h":5})").body, "null");
    // The lowest 32-bit value is written as a subtraction because 2147483648 by itself does not
    // fit in a 32-bit int.
    EXPECT_EQ(tour_anchor(), (TourAnchor{"control", 2147483647, -2147483647 - 1, 2147483647, 5}));
    EXPECT_EQ(rect().left, 1532);
    EXPECT_EQ(rect().top, 8);

    // A module in the middle of the screen: the card is centred under it.
    EXPECT_EQ(call("tutorial_anchor", R"({"x":900,"y":0,"w":100,"h":32})").body, "null");
    // The module's middle is 900 + 50 = 950, and half the card's width is 190.
    EXPECT_EQ(rect().left, 950 - 190);

    // A bar at the left: beside the module, centred on it.
    settings([](Cfg& s) { s.bar.position = "left"; });
    EXPECT_EQ(call("tutorial_anchor", R"({"x":0,"y":500,"w":32,"h":40})").body, "null");
    // The card starts 10 px beside the 32 px module. Vertically the module's middle is 520, less
    // half of the 300 px height the last step asked for.
    EXPECT_EQ(rect().left, 42);
    EXPECT_EQ(rect().top, 520 - 150);

    // A step without the glow leaves the anchor to the bar's next report.
    tutorial_point(*app, "centre", 200, std::nullopt);
    drain();
    EXPECT_EQ(tour_glow(), "");
    EXPECT_EQ(events("tutorial://point").back(), "bar \"\"");
    EXPECT_EQ(rect().left, 770);
}

TEST_F(Tour, HideKeepsTheWindowAndAMissingWindowStillSetsTheGlow) {
    build("bar");
    // No card is open yet, but the bar still has to be told what to glow.
    tutorial_point(*app, "bar-start", 200, "launcher");
    drain();
    EXPECT_EQ(events("tutorial://point"), (std::vector<std::string>{"bar \"launcher\""}));
    const int64_t hwnd = open();
    tutorial_point(*app, "centre", 200, std::nullopt);
    EXPECT_TRUE(win::is_window_visible(hwnd));
    tutorial_point(*app, "hide", std::nullopt, std::nullopt);
    EXPECT_FALSE(win::is_window_visible(hwnd));
    EXPECT_NE(app->window("tutorial"), nullptr);
    // A step without a height has to bring the hidden card back as well.
    tutorial_point(*app, "centre", std::nullopt, std::nullopt);
    EXPECT_TRUE(win::is_window_visible(hwnd));
}

TEST_F(Tour, AFailedFinishWriteKeepsTheCard) {
    build("bar");
    ASSERT_NE(open(), 0);
    tutorial_point(*app, "bar-end", 200, "control");
    ASSERT_EQ(call("tutorial_anchor", R"({"x":1900,"y":0,"w":20,"h":32})").body, "null");
    // Set by hand, because a bar step leaves it false and the test needs to see that finishing
    // clears it.
    tour_shows_dock() = true;
    const fs::path tmp = shell::settings::settings_store().path().string() + ".tmp";
    // A directory that is not empty stands where the settings' temporary file goes, so the write
    // fails until it is removed.
    fs::create_directories(tmp / "x");
    // Drops the events of the step above, so any event seen later comes from the finish.
    hl::clear_events(*app);

    auto a = call("tutorial_finish");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.body, "Is a directory (os error 21)");
    drain();
    // After the failed write the card, glow, anchor and stored flag are all as before, so the user
    // can press finish again. This holds only while the write comes before any clearing.
    EXPECT_NE(app->window("tutorial"), nullptr);
    EXPECT_FALSE(shell::settings::load_settings().tutorialDone);
    EXPECT_EQ(tour_glow(), "control");
    EXPECT_TRUE(tour_anchor().has_value());
    EXPECT_TRUE(events("tutorial://point").empty());

    fs::remove_all(tmp);
    EXPECT_EQ(call("tutorial_finish").body, "null");
    drain();
    EXPECT_EQ(app->window("tutorial"), nullptr);
    EXPECT_TRUE(shell::settings::load_settings().tutorialDone);
    EXPECT_EQ(tour_glow(), "");
    EXPECT_FALSE(tour_anchor().has_value());
    EXPECT_FALSE(tour_shows_dock());
    EXPECT_EQ(events("tutorial://point"), (std::vector<std::string>{"bar \"\""}));
    // Finishing stores the flag without announcing a settings change.
    EXPECT_TRUE(events("settings://changed").empty());
}

TEST_F(Tour, ReplayHidesSettingsAndOpensTheCardFourHundredMillisecondsLater) {
    ASSERT_NE(open(), 0);
    // Forgets the call made by the first opening, so the lists below hold only what the replay
    // does.
    tour_calls.clear();
    tutorial_replay(*app, tops());
    drain();
    EXPECT_EQ(app->window("tutorial"), nullptr);
    EXPECT_EQ(tour_calls, (std::vector<std::string>{"hide_settings_window"}));
    // Together with the next advance this pins the reopening to exactly 400 ms. The drains matter,
    // since the window is looked up only after queued work has run.
    clock.advance(399);
    drain();
    EXPECT_EQ(app->window("tutorial"), nullptr);
    clock.advance(1);
    drain();
    EXPECT_NE(app->window("tutorial"), nullptr);
    EXPECT_EQ(tour_calls, (std::vector<std::string>{"hide_settings_window", "add_no_activate"}));
    EXPECT_FALSE(shell::settings::load_settings().tutorialDone);
}

}  // namespace
