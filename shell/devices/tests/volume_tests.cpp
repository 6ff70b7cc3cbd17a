// Volume, mute and the microphone, with what the on-screen display shows.
#include <gtest/gtest.h>

#include <string>

#include "shell/core/control.h"
#include "shell/devices/tests/devices_fixture.h"
#include "shell/devices/volume.h"
#include "shell/surface/osd.h"
#include "win/sim/media_source.h"
#include "win/sim/sim.h"

namespace {

using shell::devices::testing::Devices;
namespace sim = win::sim;

TEST_F(Devices, SetVolumeClampsRoundsAndShowsTheLevel) {
    struct Case {
        const char* args;
        float scalar;
        const char* shown;
    };
    // The rows run in order and build on each other: the two with only a mute keep the 0.0 set
    // before them. 0.125 is exact in binary, so 12.5 is a true half and rounds up to 13. Muting
    // shows 0 whatever the level is, and unmuting alone shows -1.
    const Case cases[] = {
        {R"({"level":0.456})", 0.456f, R"({"kind":"volume","value":46})"},
        {R"({"level":0.125})", 0.125f, R"({"kind":"volume","value":13})"},
        {R"({"level":1.3})", 1.0f, R"({"kind":"volume","value":100})"},
        {R"({"level":-0.2})", 0.0f, R"({"kind":"volume","value":0})"},
        {R"({"mute":true})", 0.0f, R"({"kind":"volume","value":0,"muted":true})"},
        {R"({"mute":false})", 0.0f, R"({"kind":"volume","value":-1,"muted":false})"},
        {R"({"level":0.5,"mute":true})", 0.5f, R"({"kind":"volume","value":0,"muted":true})"},
    };
    for (const auto& c : cases) {
        auto a = call("set_volume", c.args);
        ASSERT_TRUE(a.ok) << c.args << ": " << a.body;
        EXPECT_EQ(a.body, "null");
        // Compared as float, since the level arrives as a decimal number and is stored in single
        // precision.
        EXPECT_FLOAT_EQ(sim::playback_volume().value(), c.scalar) << c.args;
        EXPECT_EQ(shell::surface::osd_last(), c.shown) << c.args;
    }
    EXPECT_EQ(sim::playback_muted(), true);
    // Infinity has to be limited before it becomes an integer, as that conversion is undefined.
    EXPECT_EQ(shell::devices::volume_osd(std::numeric_limits<float>::infinity()).value, 100);
}

TEST_F(Devices, VolumeAndMicrophoneFailures) {
    // Neither argument: nothing changes and nothing is shown.
    ASSERT_TRUE(call("set_volume", R"({"level":0.7})").ok);
    // Kept as the reference for the rest of the test: no later call here may change the display.
    const auto shown = shell::surface::osd_last();
    EXPECT_TRUE(call("set_volume").ok);
    EXPECT_EQ(shell::surface::osd_last(), shown);

    // A refused mute keeps the level set before it and shows nothing.
    sim::fail_call("IAudioEndpointVolume::SetMute", static_cast<int32_t>(0x80070005), 1);
    // The level is set before the mute, so it stays at 0.3 when the mute is refused. The display
    // would come last and is not reached.
    auto refused = call("set_volume", R"({"level":0.3,"mute":true})");
    EXPECT_EQ(refused.body, "Access is denied. (0x80070005)");
    EXPECT_FLOAT_EQ(sim::playback_volume().value(), 0.3f);
    EXPECT_EQ(sim::playback_muted(), false);
    EXPECT_EQ(shell::surface::osd_last(), shown);

    ASSERT_TRUE(call("set_mic_mute", R"({"mute":true})").ok);
    EXPECT_EQ(sim::capture_muted(), true);
    EXPECT_EQ(shell::core::control_state()["micMuted"], true);
    EXPECT_EQ(shell::surface::osd_last(), shown) << "the microphone shows no display";

    sim::set_capture_device(std::nullopt);
    EXPECT_EQ(call("set_mic_mute", R"({"mute":false})").body, "No microphone found.");
    // Without a device the state is null, not the last known value, so "unknown" can be told from
    // "not muted".
    EXPECT_TRUE(shell::core::control_state()["micMuted"].is_null());

    sim::set_playback_device(std::nullopt);
    EXPECT_EQ(call("set_volume", R"({"level":0.5})").body, "no audio output device");
}

}  // namespace
