// The band analysis and the capture thread behind viz, on the manual clock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/threads.h"
#include "shell/devices/bands.h"
#include "shell/devices/tests/devices_fixture.h"
#include "win/sim/media_source.h"
#include "win/sim/sim.h"

namespace {

using base::Json;
using shell::devices::testing::Devices;
namespace dev = shell::devices;
namespace sim = win::sim;

TEST(BandLayout, FollowsTheSampleRate) {
    // First and last bin of every band at 48 kHz.
    const std::array<std::pair<int, int>, 32> at48 = {{
        {0, 0},   {1, 1},    {1, 1},     {1, 1},     {1, 1},     {2, 2},     {2, 2},     {3, 3},
        {3, 3},   {4, 4},    {5, 5},     {6, 7},     {8, 8},     {9, 10},    {11, 13},   {14, 16},
        {17, 19}, {20, 23},  {24, 28},   {29, 35},   {36, 42},   {43, 51},   {52, 62},   {63, 75},
        {76, 91}, {92, 109}, {110, 132}, {133, 160}, {161, 193}, {194, 233}, {234, 282}, {283, 340},
    }};
    const auto layout = dev::band_layout(48000);
    for (size_t j = 0; j < 32; ++j) {
        EXPECT_EQ(layout[j].lo, at48[j].first) << "band " << j;
        EXPECT_EQ(layout[j].hi - 1, at48[j].second) << "band " << j;
    }
    const auto at44 = dev::band_layout(44100);
    EXPECT_EQ(at44[0].lo, 0);
    EXPECT_EQ(at44[0].hi, 1);
    EXPECT_EQ(at44[31].lo, 308);
    EXPECT_EQ(at44[31].hi, 371);
    // At 8 kHz the top bands lie above bin 511 only when the rate puts them there; no band is
    // ever wider than the bins there are.
    for (auto r : dev::band_layout(8000))
        EXPECT_LE(r.hi, 512);
}

std::array<float, 1024> sine(double bin, double amplitude) {
    std::array<float, 1024> f{};
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * bin * i / 1024.0));
    return f;
}

TEST(ComputeBands, FullScaleRisesToTheTopAndSixtyDecibelsLessIsNothing) {
    // Bin 64 lies in band 23 at 48 kHz.
    dev::Bands smoothing{};
    dev::Bands out{};
    const auto loud = sine(64, 1.0);
    for (int i = 0; i < 20; ++i)
        out = dev::compute_bands(loud, 48000, smoothing);
    // The window sums to 511.5, not 512: the peak is 255.75, a hair under the 60 dB mark.
    EXPECT_GE(dev::bands_to_bytes(out)[23], 254);
    EXPECT_GT(out[23], 0.999f);
    EXPECT_EQ(dev::bands_to_bytes(out)[5], 0) << "far from the tone";

    dev::Bands quiet_state{};
    const auto weak = sine(64, 0.001);
    for (int i = 0; i < 20; ++i)
        out = dev::compute_bands(weak, 48000, quiet_state);
    EXPECT_EQ(dev::bands_to_bytes(out)[23], 0);

    // One step of each smoothing direction.
    dev::Bands s{};
    s[23] = 0.5f;
    out = dev::compute_bands(loud, 48000, s);
    EXPECT_NEAR(out[23], 0.7f * 1.0f + 0.3f * 0.5f, 0.001);
    out = dev::compute_bands(std::array<float, 1024>{}, 48000, s);
    EXPECT_NEAR(out[23], 0.82f * (0.7f + 0.15f), 0.001);
    EXPECT_EQ(dev::bands_json(dev::bands_to_bytes({})),
              "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
}

// The capture thread on the manual clock: each step lets one tick run to its end.
struct Capture : Devices {
    std::unique_ptr<base::ManualClock> clock;
    void SetUp() override {
        Devices::SetUp();
        clock = std::make_unique<base::ManualClock>();
    }
    void TearDown() override {
        while (dev::viz_subscribers() > 0)
            dev::viz(*app, false);
        finish();
        clock.reset();
        Devices::TearDown();
    }
    // Waits for the thread to sleep, then lets one tick run and waits for the next sleep (or the
    // end of the thread).
    void step(int64_t ms = dev::k_audio_tick_ms) {
        ASSERT_TRUE(eventually([&] { return clock->pending() >= 1; })) << "the thread sleeps";
        clock->advance(ms);
        ASSERT_TRUE(eventually([&] { return clock->pending() >= 1 || !dev::viz_running(); }));
    }
    // Lets the thread run until it has ended.
    void finish() {
        ASSERT_TRUE(eventually([&] {
            if (!dev::viz_running())
                return true;
            if (clock->pending() >= 1)
                clock->advance(dev::k_audio_quiet_tick_ms);
            return false;
        }));
    }
    void clear() {
        base::drain_main_queue();
        fw::headless::clear_events(*app);
    }
    std::vector<std::vector<int>> frames() {
        std::vector<std::vector<int>> out;
        for (const auto& e : events("audio://bands"))
            out.push_back(base::parse_json(e).value().get<std::vector<int>>());
        return out;
    }
};

TEST_F(Capture, SilenceFadesForASecondThenSendsZerosOnce) {
    sim::set_loopback({{"format", "float"},
                       {"channels", 2},
                       {"rate", 48000},
                       {"signal", "sine"},
                       {"hz", 3000},
                       {"amplitude", 1.0}});
    EXPECT_EQ(call("viz", R"({"on":true})").body, "null");
    for (int i = 0; i < 5; ++i)
        step();
    ASSERT_EQ(frames().size(), 5u);
    EXPECT_GT(frames().back()[23], 240);

    sim::set_loopback(
        {{"format", "float"}, {"channels", 2}, {"rate", 48000}, {"signal", "silent"}});
    for (int i = 0; i < 31; ++i)
        step();
    // Silence sent: the thread backs off to the slow tick, so a normal tick's time runs nothing.
    ASSERT_TRUE(eventually([&] { return clock->pending() >= 1; }));
    EXPECT_EQ(clock->advance(dev::k_audio_tick_ms), 0u);
    step(dev::k_audio_quiet_tick_ms - dev::k_audio_tick_ms);
    step(dev::k_audio_quiet_tick_ms);
    auto f = frames();
    ASSERT_EQ(f.size(), 5u + 31u) << "30 falling frames, one of zeros, then nothing";
    for (size_t i = 6; i < 35; ++i)
        EXPECT_LE(f[i][23], f[i - 1][23]);
    EXPECT_GT(f[5][23], 0);
    EXPECT_EQ(f[35], std::vector<int>(32, 0));

    sim::set_loopback({{"format", "float"},
                       {"channels", 2},
                       {"rate", 48000},
                       {"signal", "sine"},
                       {"hz", 3000},
                       {"amplitude", 1.0}});
    step(dev::k_audio_quiet_tick_ms);
    EXPECT_EQ(frames().size(), 37u) << "sound again";
    // No packets at all: the ring keeps its samples and the same spectrum goes on.
    sim::set_loopback({{"format", "float"}, {"channels", 2}, {"rate", 48000}, {"signal", "none"}});
    step();
    step();
    EXPECT_EQ(frames().size(), 39u);
}

TEST_F(Capture, ReadsSixteenBitAndTreatsNoChannelsAsSilence) {
    sim::set_loopback({{"format", "pcm16"},
                       {"channels", 1},
                       {"rate", 44100},
                       {"signal", "sine"},
                       {"hz", 2756.25},
                       {"amplitude", 1.0}});
    dev::viz(*app, true);
    for (int i = 0; i < 3; ++i)
        step();
    auto f = frames();
    ASSERT_EQ(f.size(), 3u);
    dev::viz(*app, false);
    finish();
    // 2756.25 Hz is bin 64 at 44.1 kHz.
    size_t band = 0;
    for (auto r : dev::band_layout(44100)) {
        if (r.lo <= 64 && 64 < r.hi)
            break;
        ++band;
    }
    ASSERT_LT(band, 32u);
    EXPECT_GT(f.back()[band], 200);

    clear();
    sim::set_loopback({{"format", "float-ext"},
                       {"channels", 0},
                       {"rate", 48000},
                       {"signal", "sine"},
                       {"hz", 3000}});
    dev::viz(*app, true);
    step();
    f = frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0], std::vector<int>(32, 0));
}

TEST_F(Capture, OneThreadForTwoPagesAndSetUpFailuresEndIt) {
    sim::set_loopback({{"signal", "sine"}, {"hz", 3000}});
    dev::viz(*app, true);
    dev::viz(*app, true);
    step();
    dev::viz(*app, false);
    step();
    EXPECT_TRUE(dev::viz_running()) << "the second page still wants it";
    dev::viz(*app, false);
    dev::viz(*app, false);
    EXPECT_EQ(dev::viz_subscribers(), 0u) << "never below 0";
    step();
    EXPECT_FALSE(dev::viz_running());

    for (const char* call_name :
         {"IMMDevice::Activate(IAudioClient)", "IAudioClient::GetMixFormat",
          "IAudioClient::Initialize", "IAudioClient::GetService", "IAudioClient::Start",
          "IAudioCaptureClient::GetNextPacketSize", "IAudioCaptureClient::GetBuffer",
          "IAudioCaptureClient::ReleaseBuffer"}) {
        clear();
        sim::fail_call(call_name, static_cast<int32_t>(0x88890004), 1);
        dev::viz(*app, true);
        finish();
        EXPECT_TRUE(frames().empty()) << call_name;
        EXPECT_EQ(dev::viz_subscribers(), 1u) << call_name;
        dev::viz(*app, false);
    }
    // After the failures the next viz(true) tries again.
    dev::viz(*app, true);
    step();
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(Capture, AViewThatAsksWhileTheThreadLeavesIsNotLost) {
    sim::set_loopback({{"signal", "sine"}, {"hz", 3000}});
    std::atomic<bool> asked{false};
    const shell::events::Subscription leaving = dev::test_hooks::audio_leaving().subscribe([&] {
        if (!asked.exchange(true)) {
            dev::viz(*app, true);  // finds the flag still set
        }
    });
    dev::viz(*app, true);
    step();
    dev::viz(*app, false);
    step();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(eventually([&] { return clock->pending() >= 1; })) << "the feed goes on";
    const size_t before = frames().size();
    step();
    EXPECT_EQ(frames().size(), before + 1);
    EXPECT_TRUE(dev::viz_running());
}

}  // namespace
