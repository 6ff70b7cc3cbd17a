// The taskbar between statistics samples: the keeper that hides it again, the peek that holds it
// off and the round that runs both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/threads.h"
#include "base/unbuilt.h"
#include "shell/core/start.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "shell/surface/effects.h"
#include "win/sim/sim.h"
#include "win/windows.h"

using namespace shell::core;
using namespace shell::surface;
namespace fs = std::filesystem;

namespace {

// A failed ASSERT in a helper returns from the helper only, so the calling test is marked as
// failed but still runs on.
void set_bottom_edge(const std::string& edge) {
    auto s = shell::settings::load_settings();
    s.bar.bottomEdge = edge;
    ASSERT_TRUE(shell::settings::write_settings_file(s).ok());
}

// Shows the taskbar windows directly, without going through the shell's own restore. The session
// record stays as it was, as when something other than the shell brings the taskbar back.
void show_taskbar() {
    for (auto h : win::taskbar_windows())
        win::show_window(h, win::k_sw_showna);
}

// Operations for a round in which nothing else happens: the bar is in place and the effects inputs
// stay the same, so what the taskbar does comes from the keeper alone. The game mode answer is
// copied and stays fixed for the life of the table.
SampleOps quiet_sample_ops(bool game_mode = false) {
    SampleOps o;
    o.game_mode_active = [game_mode]() -> base::Result<bool> { return game_mode; };
    o.keep_bar_in_place = []() -> base::Status { return {}; };
    o.effects_inputs = [] { return EffectsInputs{}; };
    o.emit_effects_changed = [] {};
    return o;
}

}  // namespace

TEST(TaskbarKeeper, APeekLastsItsTimeThenUntilThePointerLeavesTheBottom) {
    win::sim::TestRoot root;
    base::ManualClock clock(10'000);
    shell::settings::start_fresh_settings_store();
    set_bottom_edge("none");
    hide_windows_taskbar();
    ASSERT_TRUE(win::sim::taskbar_hidden());
    const int32_t height = win::get_system_metric(win::k_sm_cyscreen);
    win::sim::set_cursor_pos({500, height - 5});

    AfterSample round(quiet_sample_ops());
    peek_windows_taskbar(8);
    EXPECT_FALSE(win::sim::taskbar_hidden());
    // Fifteen samples of 500 ms reach 7.5 s, just inside the 8 s peek, so the time alone still
    // keeps the taskbar up.
    for (int i = 0; i < 15; ++i) {  // 7.5 s of samples every 500 ms
        clock.advance(500);
        round.run();
        EXPECT_FALSE(win::sim::taskbar_hidden()) << i;
    }
    clock.advance(500);  // 8 s: the pointer still rests on the bottom band
    round.run();
    EXPECT_FALSE(win::sim::taskbar_hidden());
    // The band that holds the peek open is the last 79 rows. On a screen 1080 high, y 1001 still
    // holds it, and y 1000, set further down, lets it go.
    win::sim::set_cursor_pos({500, height - 79});
    clock.advance(500);
    round.run();
    EXPECT_FALSE(win::sim::taskbar_hidden());
    // The peek stays recorded past its time while the pointer holds it, and is cleared only in the
    // round that hides the taskbar.
    EXPECT_TRUE(taskbar_peek_until().has_value());
    win::sim::set_cursor_pos({500, height - 80});
    clock.advance(500);
    round.run();
    EXPECT_TRUE(win::sim::taskbar_hidden());
    EXPECT_FALSE(taskbar_peek_until().has_value());

    // A pointer that cannot be read counts as the top-left corner.
    peek_windows_taskbar(6);
    // The real position is on the bottom edge and would keep the peek open, so only the failed
    // read can explain the taskbar being hidden.
    win::sim::set_cursor_pos({500, height - 1});
    win::sim::fail_call("GetCursorPos", 5);
    clock.advance(6000);
    round.run();
    EXPECT_TRUE(win::sim::taskbar_hidden());
    win::sim::clear_failure("GetCursorPos");
    restore_shell();
}

TEST(TaskbarKeeper, HidesOnlyWhatTheShellKeepsHidden) {
    struct Case {
        std::string bottom_edge;
        bool game_mode;
        bool taskbar_hidden;
        bool hides;
    };
    // The taskbar is hidden again only if the session says the shell hid it, and then only if the
    // bottom edge is not the taskbar's or game mode is on. For example, "taskbar" with game mode
    // hides, but the same row without the session flag does not.
    const Case cases[] = {
        {"taskbar", false, true, false}, {"taskbar", true, true, true},
        {"dock", false, true, true},     {"none", true, true, true},
        {"none", false, false, false},   {"taskbar", true, false, false},
    };
    for (const auto& c : cases) {
        win::sim::TestRoot root;
        base::ManualClock clock;
        shell::settings::start_fresh_settings_store();
        set_bottom_edge(c.bottom_edge);
        // Sets the record alone and hides nothing, so each row can combine any flag with a visible
        // taskbar.
        update_session([&](Session& s) { s.taskbar_hidden = c.taskbar_hidden; });
        show_taskbar();
        AfterSample round(quiet_sample_ops(c.game_mode));
        round.run();
        EXPECT_EQ(win::sim::taskbar_hidden(), c.hides)
            << c.bottom_edge << " game " << c.game_mode << " hidden " << c.taskbar_hidden;
        // A running peek holds the keeper off whatever the case.
        show_taskbar();
        peek_windows_taskbar(6);
        round.run();
        EXPECT_FALSE(win::sim::taskbar_hidden());
        clock.advance(6000);
        // Moves the pointer away from the bottom band, which would otherwise keep the peek going
        // after its 6 s.
        win::sim::set_cursor_pos({0, 0});
        round.run();
        EXPECT_EQ(win::sim::taskbar_hidden(), c.hides);
        restore_shell();
    }
}

TEST(AfterSampleRound, RunsItsStepsAndSendsTheEffectsOnlyWhenTheirInputsChange) {
    win::sim::TestRoot root;
    base::ManualClock clock;
    shell::settings::start_fresh_settings_store();
    std::vector<std::string> steps;
    EffectsInputs inputs{true, false};
    SampleOps o;
    // Both this answer and the bar step fail on purpose, and the round has to go on to the effects
    // all the same.
    o.game_mode_active = []() -> base::Result<bool> {
        return base::not_available_yet("The game mode");
    };
    o.keep_bar_in_place = [&]() -> base::Status {
        steps.push_back("keep bar");
        return base::not_available_yet("The bar window");
    };
    o.effects_inputs = [&] { return inputs; };
    o.emit_effects_changed = [&] { steps.push_back("effects"); };
    AfterSample round(o);
    // The first round has no earlier change to report, so it sends nothing. After that each
    // changed input is sent once, and the third round, with the same inputs as the second, stays
    // silent.
    round.run();
    EXPECT_EQ(steps, (std::vector<std::string>{"keep bar"}));
    inputs.light_on_battery = true;
    round.run();
    round.run();
    inputs.transparency = false;
    round.run();
    EXPECT_EQ(steps, (std::vector<std::string>{"keep bar", "keep bar", "effects", "keep bar",
                                               "keep bar", "effects"}));
}

TEST(TaskbarKeeper, WithoutExplorerHidingDoesNothingAndRestoringStillShowsWhatIsThere) {
    win::sim::TestRoot root;
    base::ManualClock clock;
    shell::settings::start_fresh_settings_store();
    set_bottom_edge("none");
    auto tray = win::find_window("Shell_TrayWnd");
    ASSERT_TRUE(tray.has_value());
    // Takes away the main taskbar window and leaves only a secondary one, so the code has to cope
    // when its usual window is not found.
    win::sim::remove_window(*tray);
    const uint32_t state = win::sim::app_bar_state();
    const auto second = win::sim::add_window({"Shell_SecondaryTrayWnd", "", 0, false, {}});

    hide_windows_taskbar();
    // With no main taskbar there is no original state to keep, so no file may be written. A file
    // made now would hand a later restore a state that was never read.
    EXPECT_FALSE(base::read_file(taskbar_original_path()).ok());
    EXPECT_EQ(win::sim::app_bar_state(), state);
    EXPECT_FALSE(win::is_window_visible(second));

    // The restore has to work without that file and still show the secondary taskbar window.
    restore_windows_taskbar(3);
    EXPECT_TRUE(win::is_window_visible(second));
    EXPECT_FALSE(fs::exists(taskbar_original_path()));
}
