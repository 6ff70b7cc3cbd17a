/*
 * Drives the periodic sampling of system figures and the one-shot snapshot against a simulated
 * Windows and a clock moved by hand. A test scripts figures, advances the clock and calls tick;
 * one tick in four, or one in eight in light mode on battery, takes a sample, hands a JSON payload
 * to send_stats and lets the other callbacks act. Load and rates are differences between readings,
 * so scripts are set before the loop is built. The on-battery and wallpaper-pause flags live
 * outside the fixture, which resets them around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/threads.h"
#include "framework/headless/headless.h"
#include "shell/core/start.h"
#include "shell/services/system_facts.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/widgets/stats.h"
#include "tests/support/bare_app.h"
#include "win/registry.h"
#include "win/sim/sim.h"

using namespace shell::widgets;
namespace settings = shell::settings;
namespace hl = fw::headless;

namespace {

// Both constants report 60 percent. They differ in the mains status, which comes first, and in the
// battery flag after it, where 8 is the Windows bit for charging.
constexpr win::PowerStatus k_on_battery{0, 1, 60, 0, 3600, 7200};
constexpr win::PowerStatus k_on_mains{1, 8, 60, 0, 3600, 7200};

// Holds what the callbacks write to and read from. They capture the fixture itself and look at
// livewall and busy only when called, so a test can change either between two samples.
struct Stats : ::testing::Test {
    win::sim::TestRoot root;
    base::ManualClock clock;
    std::vector<std::string> sent;
    std::vector<bool> pauses;
    bool livewall = false;
    bool busy = false;
    int after_rounds = 0;

    void SetUp() override {
        base::mark_main_thread();
        settings::start_fresh_settings_store();
        // This flag and the next are process-wide: without the reset, a test that ended on battery
        // would hand that state to the one after it.
        shell::services::set_on_battery(false);
        shell::wallpaper::livewall_paused().store(false);
        // Quiet, fixed figures unless a test says otherwise.
        win::sim::script_cpu_times({{win::CpuTimes{0, 0, 0}}});
        win::sim::script_if_table({{std::vector<win::IfRow>{}}});
        // 8 GiB in total and 6 GiB available, so a payload reports 2 GiB, or 2147483648 bytes, as
        // used.
        win::sim::script_memory_status({{win::MemoryStatus{8ull << 30, 6ull << 30}}});
    }
    void TearDown() override {
        shell::services::set_on_battery(false);
        shell::wallpaper::livewall_paused().store(false);
    }

    // Replaces the outside world with recorders. end_peek does nothing here; the light mode test
    // puts the real one in its place.
    StatsOps ops() {
        StatsOps o;
        o.livewall_open = [this] { return livewall; };
        o.user_busy = [this] { return busy; };
        o.send_pause = [this](bool p) { pauses.push_back(p); };
        o.send_stats = [this](std::string s) { sent.push_back(std::move(s)); };
        o.end_peek = [] {};
        o.after_sample = [this] { ++after_rounds; };
        return o;
    }
    // Ticks until the next sample, the clock moving 500 ms before each tick.
    base::Json next_sample(StatsLoop& loop, int64_t tick_ms = k_stats_tick_ms) {
        // Sixteen ticks are twice the slow interval of eight, so a loop that stops sampling fails
        // here instead of hanging the test.
        for (int i = 0; i < 16; ++i) {
            clock.advance(tick_ms);
            if (loop.tick()) {
                // tick returned true, so send_stats has already run and the newest entry is the
                // payload of this sample.
                return *base::parse_json(sent.back());
            }
        }
        // ASSERT macros need a function that returns void, so the failure is recorded this way and
        // a value is still returned.
        ADD_FAILURE() << "no sample in 16 ticks";
        return nullptr;
    }
    static void change(const std::function<void(settings::Settings&)>& fn) {
        // A failing ASSERT leaves only this helper, not the test that called it, which then goes
        // on with the settings unchanged.
        ASSERT_TRUE(settings::update_settings_file([&](settings::Settings& s) {
                        fn(s);
                        return true;
                    }).ok());
    }
};

// The defaults describe an interface that counts towards the rates: Ethernet, hardware and up.
// Each row of noise below departs from them in one point.
win::IfRow row(const char* alias, uint64_t in, uint64_t out,
               uint32_t type = win::k_if_type_ethernet, bool hardware = true,
               uint32_t status = win::k_if_oper_status_up) {
    return win::IfRow{alias, type, status, hardware, in, out};
}

}  // namespace

TEST_F(Stats, SamplesEveryFourTicksAndWritesThePayloadInItsOrder) {
    // The first entry is the starting point and the second the first sample. The fields are idle,
    // kernel and user time, and kernel time includes idle, so the total is kernel plus user: 50 +
    // 50 = 100.
    win::sim::script_cpu_times({{win::CpuTimes{100, 200, 100}, win::CpuTimes{150, 250, 150}}});
    win::sim::set_playback_volume(0.25f);
    win::sim::set_playback_mute(true);
    StatsLoop loop(ops());
    for (int i = 1; i <= 3; ++i) {
        clock.advance(k_stats_tick_ms);
        EXPECT_FALSE(loop.tick()) << i;
    }
    clock.advance(k_stats_tick_ms);
    ASSERT_TRUE(loop.tick());
    ASSERT_EQ(sent.size(), 1u);
    // Idle grew by 50 of 100: half the time was busy. No battery on this machine.
    EXPECT_EQ(sent[0],
              "{\"cpu\":50.0,\"ramUsed\":2147483648,\"ramTotal\":8589934592,\"netDown\":0,"
              "\"netUp\":0,\"battery\":null,\"charging\":false,\"onBattery\":false,"
              "\"volume\":0.25,\"muted\":true}");
    EXPECT_EQ(after_rounds, 1);
    EXPECT_FALSE(shell::services::on_battery());
    // The same times again: no load, not a division by zero.
    EXPECT_EQ(next_sample(loop)["cpu"], 0.0);
    EXPECT_EQ(loop.ticks(), 8u);
}

TEST_F(Stats, RatesCountHardwareInterfacesThatAreUpAndNeverGoNegative) {
    const std::vector<win::IfRow> noise = {
        row("lo", 0, 0, win::k_if_type_software_loopback),
        row("veth0", 0, 0, win::k_if_type_ethernet, false),
        row("eth1", 0, 0, win::k_if_type_ethernet, true, win::k_if_oper_status_down),
    };
    // noise_bytes goes to the rows that must be ignored. Its jump to 1 << 30 would swamp the
    // expected 4000 bytes per second if one of them were counted.
    auto table = [&](uint64_t in, uint64_t out, uint64_t noise_bytes) {
        std::vector<win::IfRow> rows = {row("eth0", in, out), row("wlan0", 0, 0, 71)};
        for (auto r : noise) {
            r.in_octets = r.out_octets = noise_bytes;
            rows.push_back(r);
        }
        return std::optional<std::vector<win::IfRow>>(rows);
    };
    // The first table is read when the loop is built, so the first sample covers 2 s: (9000 -
    // 1000) / 2 = 4000 down and (4500 - 500) / 2 = 2000 up. The failed read leaves zeros as the
    // new base, so the last rates are 200 / 0.001 = 200000 and 150 / 0.001 = 150000, not
    // differences from 100 and 50.
    win::sim::script_if_table({{table(1000, 500, 0), table(9000, 4500, 1u << 30), table(100, 50, 0),
                                std::nullopt, table(200, 150, 0)}});
    StatsLoop loop(ops());
    struct Case {
        int64_t tick_ms;
        uint64_t down, up;
        const char* what;
    };
    const Case cases[] = {
        {500, 4000, 2000, "8000 bytes in 2 s"},
        {500, 0, 0, "counters that went down"},
        {500, 0, 0, "the table could not be read: zeros, which later rates start from"},
        // Four ticks with the clock standing still: the period counts as 0.001 s.
        {0, 200000, 150000, "the same moment"},
    };
    for (const auto& c : cases) {
        const base::Json s = next_sample(loop, c.tick_ms);
        EXPECT_EQ(s["netDown"], c.down) << c.what;
        EXPECT_EQ(s["netUp"], c.up) << c.what;
    }
}

TEST_F(Stats, FollowsThePlaybackDeviceThroughFailuresAndRenewals) {
    StatsLoop loop(ops());
    struct Step {
        std::function<void()> act;
        // A Json value rather than a number, so that null can stand for a volume that could not be
        // read.
        base::Json volume;
        bool muted;
        const char* what;
    };
    // Steps build on one another, since the device and its state last until changed. Volume
    // belongs to the device in the simulation: 0.75 is set after the switch to the headphones, and
    // the speakers still have 0.5 when they return.
    const Step steps[] = {
        {[] {}, 0.5, false, "the speakers"},
        {[] { win::sim::set_playback_device(std::nullopt); }, nullptr, false, "no device"},
        {[] {}, nullptr, false, "still none, without error"},
        {[] {
             win::sim::set_playback_device("Headphones");
             win::sim::set_playback_volume(0.75f);
         },
         0.75, false, "a device appears"},
        {[] {
             win::sim::set_playback_device("Speakers");
             win::sim::set_playback_mute(true);
         },
         0.5, true, "the default switches: the old control fails and a fresh one is taken"},
        {[] { win::sim::fail_call("IAudioEndpointVolume::GetMasterVolumeLevelScalar", 1, 1); }, 0.5,
         true, "one failed read is retried on a fresh control"},
        {[] { win::sim::fail_call("IAudioEndpointVolume::GetMute", 1, 2); }, nullptr, false,
         "two failed reads give up for this sample"},
        {[] {}, 0.5, true, "and the next sample reads again"},
    };
    for (const auto& s : steps) {
        s.act();
        const base::Json sample = next_sample(loop);
        // Volume and mute are reported as a pair: when GetMute fails twice the volume is dropped
        // too, although its own read was not made to fail, and muted falls back to false.
        EXPECT_EQ(sample["volume"], s.volume) << s.what;
        EXPECT_EQ(sample["muted"], s.muted) << s.what;
    }
}

TEST_F(Stats, ReportsTheBatteryAndKeepsTheOnBatteryFlag) {
    struct Case {
        win::PowerStatus power;
        base::Json battery;
        bool charging, on_battery;
    };
    // Where the battery is null, onBattery is false even with the mains status at 0. A percentage
    // of 101 is out of range and counts as no battery. Charging is a bit of the flag, not a value:
    // 255 contains 8 and reads as charging, 128 does not.
    const Case cases[] = {
        {k_on_battery, 60, false, true},
        {k_on_mains, 60, true, false},
        {win::PowerStatus{0, 128, 255, 0, 0, 0}, nullptr, false, false},  // no system battery
        {win::PowerStatus{0, 255, 50, 0, 0, 0}, nullptr, true, false},    // unknown state
        {win::PowerStatus{0, 1, 101, 0, 0, 0}, nullptr, false, false},
    };
    StatsLoop loop(ops());
    for (const auto& c : cases) {
        win::sim::set_power_status(c.power);
        const base::Json s = next_sample(loop);
        EXPECT_EQ(s["battery"], c.battery) << int(c.power.battery_flag);
        EXPECT_EQ(s["charging"], c.charging) << int(c.power.battery_flag);
        EXPECT_EQ(s["onBattery"], c.on_battery) << int(c.power.battery_flag);
        // The process-wide flag is refreshed by the same sample as the payload, so the two must
        // agree.
        EXPECT_EQ(shell::services::on_battery(), c.on_battery);
    }
}

TEST_F(Stats, PausesTheLiveWallpaperOnlyOnAChangeAndFullScreenWinsOverTheBattery) {
    change([](settings::Settings& s) {
        s.wallpaper.livePauseFullscreen = true;
        s.wallpaper.livePauseBattery = true;
    });
    StatsLoop loop(ops());
    struct Step {
        bool open, busy;
        win::PowerStatus power;
        std::vector<bool> sent;
        const char* what;
    };
    // A message goes out only when the wanted state differs from the last one. Presentation and
    // battery are alternative reasons to pause: when the presentation ends on battery the
    // wallpaper stays paused, and nothing is sent until mains power returns.
    const Step steps[] = {
        {false, true, k_on_battery, {}, "no live wallpaper: nothing decided"},
        {true, true, k_on_battery, {true}, "a presentation on battery: paused once"},
        {true, true, k_on_battery, {}, "still so: nothing sent"},
        {true, false, k_on_battery, {}, "the presentation ends, still on battery"},
        {true, false, k_on_mains, {false}, "power returns"},
        {true, false, k_on_mains, {}, "nothing changed"},
        {true, false, k_on_battery, {true}, "on battery alone"},
    };
    for (const auto& s : steps) {
        livewall = s.open;
        busy = s.busy;
        win::sim::set_power_status(s.power);
        // Emptied in each step, so an empty expected list means that this very sample sent
        // nothing.
        pauses.clear();
        next_sample(loop);
        EXPECT_EQ(pauses, s.sent) << s.what;
    }

    // With the full-screen rule off a presentation pauses nothing.
    change([](settings::Settings& s) {
        s.wallpaper.livePauseFullscreen = false;
        s.wallpaper.livePauseBattery = false;
    });
    // The last step left the wallpaper paused on battery. With both rules off neither reason
    // counts any longer, so one resume goes out, and the sample after it is silent.
    busy = true;
    pauses.clear();
    next_sample(loop);
    EXPECT_EQ(pauses, std::vector<bool>{false});
    pauses.clear();
    next_sample(loop);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(Stats, LightModeOnBatterySlowsTheSamplingAndSendsTheEffectsOnce) {
    auto built = fw::AppBuilder().build(test_support::bare_shell_context());
    ASSERT_TRUE(built.ok()) << built.error();
    auto app = std::move(built.value());
    fw::WindowOptions o;
    // effects_sent counts only events addressed to this window, so it has to exist before the
    // first sample.
    o.label = "settings";
    ASSERT_TRUE(app->build_window(o).ok());
    // Runs what building the app and the window has queued, so that it does not mix with the work
    // of the first sample.
    base::drain_main_queue();

    StatsOps real = stats_ops(*app, shell::core::after_sample_round(*app));
    // Only after_sample and end_peek are the real callbacks. send_stats stays with the fixture,
    // because next_sample reads the payload from sent.
    StatsOps mine = ops();
    mine.after_sample = real.after_sample;
    mine.end_peek = real.end_peek;
    StatsLoop loop(mine);
    // Events pass through the main queue, so it is drained before counting. The count runs from
    // the start of the test, which is why the expected numbers only grow.
    auto effects_sent = [&] {
        base::drain_main_queue();
        size_t n = 0;
        for (const auto& e : hl::events(*app)) {
            n += e.name == "effects://changed" && e.target == "settings";
        }
        return n;
    };
    next_sample(loop);
    EXPECT_EQ(loop.ticks(), 4u);
    EXPECT_EQ(effects_sent(), 0u);

    change([](settings::Settings& s) { s.home.lightOnBattery = true; });
    win::sim::set_power_status(k_on_battery);
    // A new interval takes effect after the sample that notices the change. This one still comes
    // four ticks after the last, at 8; the following ones are eight apart, at 16 and 24.
    next_sample(loop);
    EXPECT_EQ(loop.ticks(), 8u);
    EXPECT_EQ(effects_sent(), 1u);
    next_sample(loop);
    EXPECT_EQ(loop.ticks(), 16u);
    next_sample(loop);
    EXPECT_EQ(loop.ticks(), 24u);
    EXPECT_EQ(effects_sent(), 1u);

    win::sim::set_power_status(k_on_mains);
    // The same lag on the way back: this sample comes at tick 32, eight after 24, and the next one
    // at 36.
    next_sample(loop);
    EXPECT_EQ(effects_sent(), 2u);
    next_sample(loop);
    EXPECT_EQ(loop.ticks(), 36u);

    // Transparency switched off in Windows reaches the pages at the next sample.
    win::reg_set_value(win::RegRoot::current_user,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       "EnableTransparency", win::RegValue::dword(0));
    next_sample(loop);
    EXPECT_EQ(effects_sent(), 3u);

    // A taskbar peek ends at the first tick after its time once the pointer left the bottom,
    // and the taskbar the shell keeps hidden goes away again.
    change([](settings::Settings& s) { s.bar.bottomEdge = "none"; });
    shell::core::update_session([](shell::core::Session& rec) { rec.taskbar_hidden = true; });
    win::sim::set_cursor_pos({900, 1070});
    shell::core::peek_windows_taskbar(1);
    EXPECT_FALSE(win::sim::taskbar_hidden());
    clock.advance(k_stats_tick_ms);
    (void)loop.tick();
    EXPECT_TRUE(shell::core::taskbar_peek_until());
    clock.advance(k_stats_tick_ms);
    (void)loop.tick();
    EXPECT_TRUE(shell::core::taskbar_peek_until()) << "the pointer is still at the bottom";
    // The time of the peek is already over, so moving the pointer away is all that was missing and
    // the next tick ends it.
    win::sim::set_cursor_pos({900, 500});
    clock.advance(k_stats_tick_ms);
    (void)loop.tick();
    EXPECT_FALSE(shell::core::taskbar_peek_until());
    EXPECT_TRUE(win::sim::taskbar_hidden());
    // The session record is not part of the app object, so the flag is put back for whatever test
    // runs next.
    shell::core::update_session([](shell::core::Session& rec) { rec.taskbar_hidden = false; });
    // Runs what is still queued while the app exists, since it is destroyed when the test returns.
    base::drain_main_queue();
}

TEST(StatsNow, AnswersTheSnapshotWithDriveC) {
    win::sim::TestRoot root;
    win::sim::script_memory_status({{win::MemoryStatus{1000, 400}}});
    // The snapshot takes two CPU readings of its own, 250 ms apart. Idle grows by 25 out of 50 +
    // 50 = 100, which makes a load of 75.
    win::sim::script_cpu_times({{win::CpuTimes{0, 0, 0}, win::CpuTimes{25, 50, 50}}});
    win::sim::script_disk_space({{win::DiskSpace{500, 100}}});
    win::sim::set_power_status(k_on_battery);
    base::ManualClock clock;
    std::string answer;
    // The call blocks on the clock between its two readings, so it runs on a second thread while
    // this one moves the time.
    std::thread t([&] { answer = stats_now_json(); });
    // Waits until the other thread is waiting on the clock. Advancing earlier could spend the 250
    // ms before its wait begins and leave it blocked, and the join with it.
    clock.wait_pending(1);
    clock.advance(250);
    t.join();
    // Disk is used space followed by the total: 500 - 100 = 400 of 500. The keys are in
    // alphabetical order here, unlike in the payload of the loop. The answer may be read only
    // after the join.
    EXPECT_EQ(answer,
              "{\"battery\":60,\"charging\":false,\"cpu\":75.0,\"disk\":[400,500],"
              "\"ramTotal\":1000,\"ramUsed\":600}");

    // No drive C: gives zeros; Linux's own figures stand in for the rest.
    win::sim::script_disk_space(std::vector<std::optional<win::DiskSpace>>{std::nullopt});
    // nullopt in place of the whole list removes the script, whereas nullopt inside the list, as
    // for the disk above, is a reading that fails.
    win::sim::script_memory_status(std::nullopt);
    win::sim::script_cpu_times(std::nullopt);
    std::thread u([&] { answer = stats_now_json(); });
    clock.wait_pending(1);
    clock.advance(250);
    u.join();
    auto snapshot = base::parse_json(answer);
    ASSERT_TRUE(snapshot) << answer;
    EXPECT_EQ((*snapshot)["disk"], base::Json::array({0, 0}));
    // The machine's own figures vary, so only their presence and their relation to each other can
    // be checked.
    EXPECT_GT((*snapshot)["ramTotal"].get<uint64_t>(), 0u);
    EXPECT_LE((*snapshot)["ramUsed"].get<uint64_t>(), (*snapshot)["ramTotal"].get<uint64_t>());
}

TEST(SystemFigures, LinuxGivesTheFiguresByDefault) {
    win::sim::TestRoot root;
    const auto cpu = win::get_system_times_cpu();
    ASSERT_TRUE(cpu);
    // Kernel time has to include idle time, as it does in Windows, because the load is worked out
    // from kernel plus user less idle.
    EXPECT_GE(cpu->kernel, cpu->idle);
    const auto mem = win::global_memory_status();
    ASSERT_TRUE(mem);
    EXPECT_GT(mem->total_phys, mem->avail_phys);
    const auto rows = win::get_if_table2();
    ASSERT_TRUE(rows);
    // The loopback interface must be recognisable by its type and must not pass for hardware, or
    // local traffic would count towards the network rates.
    bool loopback = false;
    for (const auto& r : *rows) {
        loopback |=
            r.alias == "lo" && r.type == win::k_if_type_software_loopback && !r.hardware_interface;
    }
    EXPECT_TRUE(loopback);
    const auto disk = win::get_disk_free_space("C:\\");
    ASSERT_TRUE(disk);
    EXPECT_GE(disk->total, disk->free);
    // A drive that does not exist gives an empty result, not zeros; the snapshot is what turns
    // that into [0, 0].
    EXPECT_FALSE(win::get_disk_free_space("Q:\\"));
    EXPECT_GT(win::get_tick_count64(), 0u);
    EXPECT_GE(win::logical_processor_count(), 1u);
}
