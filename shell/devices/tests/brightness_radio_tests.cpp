/*
 * Tests the brightness, radio and airplane mode commands against simulated monitors and radios.
 * Each test sets up the simulated hardware, sends commands as the "control" caller with JSON
 * arguments, then checks both the answer and the state the hardware was left in. The fixture
 * registers both command groups and resets airplane mode before each test, because that mode is
 * held outside the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "shell/devices/brightness.h"
#include "shell/devices/radios.h"
#include "shell/surface/osd.h"
#include "tests/support/shell_app.h"
#include "win/radios.h"
#include "win/sim/sim.h"

namespace {

using base::Json;
using win::sim::sim_radio;
using win::sim::SimPhysicalMonitor;
using win::sim::SimRadio;

// Stops at the first registration that fails and hands its error on. The fixture's base takes this
// function as its template argument.
base::Status both() {
    if (auto r = shell::devices::register_brightness_owners(); !r) {
        return r;
    }
    return shell::devices::register_radio_owners();
}

struct Devices : shell::app::testing::ShellApp<&both> {
    void SetUp() override {
        ShellApp::SetUp();
        shell::devices::reset_airplane_mode();
    }
    fw::headless::Answer call(const std::string& name, const Json& args = Json::object()) {
        return call_from("control", name, args.dump());
    }
    // The level starts at the minimum, so a monitor that refused a change can be told by its still
    // reading that value.
    SimPhysicalMonitor monitor(uint32_t lo, uint32_t hi, bool silent = false,
                               bool refuses = false) {
        SimPhysicalMonitor m;
        m.minimum = lo;
        m.current = lo;
        m.maximum = hi;
        m.silent = silent;
        m.refuses_set = refuses;
        return m;
    }
    // The states come in the order of the simulated list, which is the order the tests compare
    // against.
    std::vector<int32_t> radio_states() {
        std::vector<int32_t> out;
        for (const auto& r : win::sim::radios()) {
            out.push_back(r.state);
        }
        return out;
    }
};

TEST_F(Devices, BrightnessMapsIntoTheMonitorsRange) {
    struct Case {
        uint32_t lo, hi, pct, level;
    };
    // The percentage is placed between the two bounds: 50 in 20 to 80 is 20 + 60 * 50 / 100 = 50,
    // and 33 of 255 is 84.15, expected as 84. In the case of 4000000000, range times percentage is
    // 200000000000, more than 32 bits hold. The last case asks for 150 and expects the maximum,
    // 80.
    for (const Case& c : std::vector<Case>{{0, 100, 37, 37},
                                           {20, 80, 50, 50},
                                           {20, 80, 0, 20},
                                           {20, 80, 100, 80},
                                           {0, 255, 33, 84},
                                           {0, 4000000000u, 50, 2000000000u},
                                           {20, 80, 150, 80}}) {
        win::sim::set_physical_monitors(0, {monitor(c.lo, c.hi)});
        ASSERT_TRUE(call("set_brightness", {{"pct", c.pct}}).ok) << c.pct;
        EXPECT_EQ(win::sim::physical_monitors(0)[0].current, c.level) << c.lo << "-" << c.hi;
    }
    // The last case sent 150, so the on-screen display must show the limited value, not the one
    // asked for.
    EXPECT_EQ(shell::surface::osd_last(), std::string(R"({"kind":"brightness","value":100})"));
    // A count of zero shows that the monitors opened by the commands were closed again.
    EXPECT_EQ(win::sim::open_physical_monitors(), 0u);
}

TEST_F(Devices, BrightnessSkipsMonitorsThatRefuse) {
    // The first monitor refuses and the second accepts; one success is enough for the command to
    // succeed.
    win::sim::set_physical_monitors(0, {monitor(0, 100, false, true), monitor(0, 100)});
    ASSERT_TRUE(call("set_brightness", {{"pct", 40}}).ok);
    EXPECT_EQ(win::sim::physical_monitors(0)[0].current, 0u);
    EXPECT_EQ(win::sim::physical_monitors(0)[1].current, 40u);

    // Now one monitor is silent and the other refuses, so none can be set. The command must fail
    // and leave the on-screen display as it was.
    win::sim::set_physical_monitors(0, {monitor(0, 100, true), monitor(0, 100, false, true)});
    const auto before = shell::surface::osd_last();
    auto a = call("set_brightness", {{"pct", 40}});
    EXPECT_EQ(a.body, shell::devices::k_brightness_refused);
    EXPECT_EQ(shell::surface::osd_last(), before);
    EXPECT_EQ(win::sim::open_physical_monitors(), 0u);
    // Having no monitors at all gives the same error text as having only monitors that refuse.
    win::sim::set_physical_monitors(0, {});
    EXPECT_EQ(call("set_brightness", {{"pct", 40}}).body, shell::devices::k_brightness_refused);
}

TEST_F(Devices, RadiosReadAndSwitchByExactKind) {
    // With only a Wi-Fi radio present, Bluetooth must be null rather than false, which keeps
    // "absent" apart from "off".
    win::sim::set_radios({sim_radio("Wi-Fi", win::k_radio_kind_wifi, win::k_radio_state_off)});
    EXPECT_EQ(Json::parse(call("radio_state").body),
              Json({{"wifi", false}, {"bluetooth", nullptr}}));
    EXPECT_EQ(call("set_radio", {{"kind", "bluetooth"}, {"on", true}}).body,
              shell::devices::k_radio_missing);
    // The kind is matched with its case, so "WiFi" is unknown, while "bluetooth" above is known
    // but has no radio.
    EXPECT_EQ(call("set_radio", {{"kind", "WiFi"}, {"on", true}}).body,
              shell::devices::k_unknown_radio);
    ASSERT_TRUE(call("set_radio", {{"kind", "wifi"}, {"on", true}}).ok);
    EXPECT_EQ(radio_states(), std::vector<int32_t>{win::k_radio_state_on});

    SimRadio stuck = sim_radio("Wi-Fi", win::k_radio_kind_wifi, win::k_radio_state_on);
    // 0x80070005 is the Windows access denied code; the cast is needed because result codes are
    // signed 32-bit values.
    stuck.refusal = static_cast<int32_t>(0x80070005);
    SimRadio unreadable = sim_radio("BT", win::k_radio_kind_bluetooth, win::k_radio_state_on);
    // A radio whose state can't be read is reported as null, just like one that isn't there.
    unreadable.state_unreadable = true;
    win::sim::set_radios({stuck, unreadable});
    EXPECT_EQ(call("set_radio", {{"kind", "wifi"}, {"on", false}}).body,
              "Access is denied. (0x80070005)");
    EXPECT_EQ(Json::parse(call("radio_state").body),
              Json({{"wifi", true}, {"bluetooth", nullptr}}));
    EXPECT_EQ(shell::devices::radio_states().wifi, true);
}

TEST_F(Devices, AirplaneRemembersOnlyWhatItSwitchedOff) {
    win::sim::set_radios(
        {sim_radio("Wi-Fi", win::k_radio_kind_wifi, win::k_radio_state_on),
         sim_radio("Bluetooth", win::k_radio_kind_bluetooth, win::k_radio_state_off)});
    // Only Wi-Fi was on, so only Wi-Fi goes on the list of radios to switch back.
    ASSERT_TRUE(call("set_airplane", {{"on", true}}).ok);
    EXPECT_EQ(radio_states(),
              (std::vector<int32_t>{win::k_radio_state_off, win::k_radio_state_off}));
    EXPECT_TRUE(shell::devices::airplane_mode_on());

    // Bluetooth switched on by hand meanwhile; a second "on" keeps the first list.
    ASSERT_TRUE(call("set_radio", {{"kind", "bluetooth"}, {"on", true}}).ok);
    // As the mode is already on, this call switches nothing: Bluetooth, turned on by hand, stays
    // on.
    ASSERT_TRUE(call("set_airplane", {{"on", true}}).ok);
    EXPECT_EQ(radio_states(),
              (std::vector<int32_t>{win::k_radio_state_off, win::k_radio_state_on}));
    // Bluetooth is put back to off so that the next step can show that leaving airplane mode
    // brings back Wi-Fi alone.
    ASSERT_TRUE(call("set_radio", {{"kind", "bluetooth"}, {"on", false}}).ok);

    ASSERT_TRUE(call("set_airplane", {{"on", false}}).ok);
    EXPECT_EQ(radio_states(),
              (std::vector<int32_t>{win::k_radio_state_on, win::k_radio_state_off}));
    EXPECT_FALSE(shell::devices::airplane_mode_on());
    // Leaving the mode a second time must succeed and change no radio.
    ASSERT_TRUE(call("set_airplane", {{"on", false}}).ok);
    EXPECT_EQ(radio_states(),
              (std::vector<int32_t>{win::k_radio_state_on, win::k_radio_state_off}));
}

TEST_F(Devices, AirplaneWithEveryRadioOffOrARefusingOne) {
    SimRadio stuck = sim_radio("Wi-Fi", win::k_radio_kind_wifi, win::k_radio_state_on);
    stuck.refusal = static_cast<int32_t>(0x80070005);
    win::sim::set_radios(
        {stuck, sim_radio("Bluetooth", win::k_radio_kind_bluetooth, win::k_radio_state_off)});
    // A radio that refuses doesn't fail the command, and the mode still counts as on.
    ASSERT_TRUE(call("set_airplane", {{"on", true}}).ok);
    EXPECT_TRUE(shell::devices::airplane_mode_on());
    // Wi-Fi refused to switch off, so it is not remembered; nothing is switched back on.
    win::sim::set_radios(
        {sim_radio("Wi-Fi", win::k_radio_kind_wifi, win::k_radio_state_off),
         sim_radio("Bluetooth", win::k_radio_kind_bluetooth, win::k_radio_state_off)});
    ASSERT_TRUE(call("set_airplane", {{"on", false}}).ok);
    EXPECT_EQ(radio_states(),
              (std::vector<int32_t>{win::k_radio_state_off, win::k_radio_state_off}));

    // Here listing the radios itself fails, so the command returns that error and the mode stays
    // off.
    win::sim::fail_call("Radio.GetRadiosAsync", static_cast<int32_t>(0x80070005), 1);
    EXPECT_EQ(call("set_airplane", {{"on", true}}).body, "Access is denied. (0x80070005)");
    EXPECT_FALSE(shell::devices::airplane_mode_on());
}

}  // namespace
