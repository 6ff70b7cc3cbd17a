#pragma once
// The live system figures: the statistics thread that samples them every 2 s (4 s while light
// mode on battery is on) and sends "sys://stats", decides the live wallpaper's pause and runs the
// shell's after-sample round; and the one-off snapshot of stats_now.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "win/audio.h"

namespace fw {
class App;
}

namespace shell::widgets {

// (idle, kernel + user) in 100-ns units; zeros when the call fails.
std::pair<uint64_t, uint64_t> cpu_times();
// Bytes (received, sent) over the interfaces that are hardware, up and not loopback.
std::pair<uint64_t, uint64_t> net_counters();
// Physical memory (used, total) in bytes.
std::pair<uint64_t, uint64_t> memory_usage();
// Drive C: (used, total) in bytes; zeros when it can't be read.
std::pair<uint64_t, uint64_t> disk_usage();
// Load in percent between two cpu_times readings; 0 when the total did not grow.
float cpu_load(std::pair<uint64_t, uint64_t> before, std::pair<uint64_t, uint64_t> after);

struct SysStats {
    float cpu = 0;
    uint64_t ram_used = 0, ram_total = 0;
    uint64_t net_down = 0, net_up = 0;
    std::optional<uint32_t> battery;
    bool charging = false;
    bool on_battery = false;
    std::optional<float> volume;
    bool muted = false;
};
// The "sys://stats" payload, written straight as text.
std::string sys_stats_json(const SysStats& s);

// What the loop reaches outside the figures; stats_ops gives the running shell's, with the round
// after each sample that the shell's assembly hands over (it reaches the bar and the effects).
struct StatsOps {
    std::function<bool()> livewall_open;
    // Windows says the user is busy, or the foreground window fills its screen.
    std::function<bool()> user_busy;
    std::function<void(bool paused)> send_pause;
    std::function<void(std::string payload)> send_stats;
    // Every tick: a taskbar peek whose time is up ends.
    std::function<void()> end_peek;
    // After each sample: the taskbar keeper, the bar put back, the effects state when it changed.
    std::function<void()> after_sample;
};
StatsOps stats_ops(fw::App& app, std::function<void()> after_sample);

inline constexpr int64_t k_stats_tick_ms = 500;

// The thread's state from its start: what the first sample compares with.
class StatsLoop {
  public:
    explicit StatsLoop(StatsOps ops);
    // One tick; true when it took a sample.
    bool tick();
    uint64_t ticks() const { return ticks_; }

  private:
    void sample();
    std::optional<std::pair<float, bool>> read_volume();
    void pause_rule(bool on_battery);

    StatsOps ops_;
    std::optional<win::AudioEndpoint> endpoint_;
    std::pair<uint64_t, uint64_t> cpu_;
    std::pair<uint64_t, uint64_t> net_;
    int64_t last_ms_ = 0;
    uint64_t ticks_ = 0;
    uint64_t mask_ = 3;
};

// The "stats thread" body: a tick every 500 ms on the timer service's clock, for ever, with the
// running shell's operations and that round.
base::Status stats_thread(fw::App& app, std::function<void()> after_sample);

// The stats_now snapshot: memory, battery, the load over 250 ms and drive C:.
std::string stats_now_json();

}  // namespace shell::widgets
