/*
 * Checks that the shell's wiring is refused while an entry is empty, and that a complete one
 * connects the subsystems. The first test walks the wiring to collect the entry names, then clears
 * one entry per pass and expects registration to name it. The second registers the full wiring
 * over simulated radios and reads them back through the control centre's neighbours. Both fill or
 * probe the shared command owner rows, so the fixture clears these before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/needed.h"
#include "shell/app/app.h"
#include "shell/app/wiring.h"
#include "shell/commands/commands.h"
#include "shell/core/control.h"
#include "shell/devices/radios.h"
#include "win/radios.h"
#include "win/sim/sim.h"

namespace shell_app = shell::app;

namespace {

struct WiringFixture : ::testing::Test {
    win::sim::TestRoot root;

    void SetUp() override { shell::commands::test_hooks::clear_owners(); }
    void TearDown() override { shell::commands::test_hooks::clear_owners(); }
};

}  // namespace

TEST_F(WiringFixture, AnEmptyEntryIsNamedAndNothingIsRegistered) {
    ASSERT_TRUE(shell_app::check_wiring(shell_app::shell_wiring()).ok())
        << shell_app::check_wiring(shell_app::shell_wiring()).error();
    // Every entry, found by walking the wiring: each left empty in turn is the one refused.
    std::vector<std::string> names;
    const shell_app::Wiring full = shell_app::shell_wiring();
    base::for_each_needed(full, [&names](const auto& entry) { names.push_back(entry.name()); });
    // A sample from several subsystems and nesting depths, so a walk that skips nested members
    // fails here instead of quietly testing fewer entries.
    for (const char* known :
         {"core.start_table", "core.eq_file_ops.write", "core.radio_states",
          "wm.primary_monitor_rect", "looks.neighbours", "optimiser.undo.undo_display_mode",
          "optimiser.window_host.build", "dock_holds.peek_showing", "livewall_host"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // A fresh wiring for each pass, so exactly one entry is empty and the error can name no
        // other.
        shell_app::Wiring w = shell_app::shell_wiring();
        size_t at = 0;
        base::for_each_needed(w, [&](auto& entry) {
            // Relies on the walk visiting entries in the order used to collect the names: for i =
            // 2 the third entry visited is cleared, and names[2] is expected in the error.
            if (at++ == i)
                entry.clear();
        });
        auto r = shell_app::register_wiring(w);
        ASSERT_FALSE(r.ok()) << names[i];
        EXPECT_EQ(r.error(), "The shell's wiring leaves " + names[i] + " empty.");
    }
    // No row was filled by the refused wirings: the command interface's own are still free.
    EXPECT_TRUE(shell::commands::register_own_owners().ok());
}

TEST_F(WiringFixture, TheControlCentreReadsTheDevicesThroughTheWiring) {
    win::sim::set_radios(
        {win::sim::sim_radio("Wi-Fi", win::k_radio_kind_wifi, win::k_radio_state_on)});
    ASSERT_TRUE(shell_app::register_owners().ok());
    const auto n = shell::core::control_neighbours();
    auto radios = n.radio_states();
    ASSERT_TRUE(radios.ok());
    // Only a Wi-Fi radio is simulated, and it is on: the first value is true and the second has no
    // radio to report.
    EXPECT_EQ(radios->first, true);
    EXPECT_EQ(radios->second, std::nullopt);
    EXPECT_EQ(n.airplane_mode_on().value(), false);
    // Set through the devices code and read through the control centre's neighbours, which shows
    // that both reach the same state.
    ASSERT_TRUE(shell::devices::set_airplane(true).ok());
    EXPECT_EQ(n.airplane_mode_on().value(), true);
    shell::devices::reset_airplane_mode();
    EXPECT_EQ(n.signal_rgb_installed().value(), false);
    // Registering twice is refused by the first row already filled.
    EXPECT_FALSE(shell_app::register_owners().ok());
}
