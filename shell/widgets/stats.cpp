/*
 * Samples processor, memory, network, battery and volume, sends them to the pages as JSON, and
 * pauses or resumes the live wallpaper. A loop wakes on a fixed tick but samples only on some
 * ticks, fewer in light mode on battery. Processor and network figures are differences between
 * cumulative counters, so the loop keeps the previous reading and replaces it at each sample.
 * Outside effects go through a set of callbacks, which keeps the loop apart from the app. A
 * separate one-off snapshot takes its own two processor readings and shares no state with the
 * loop.
 */
#include "shell/widgets/stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/codec.h"
#include "base/threads.h"
#include "framework/app.h"
#include "shell/services/busy.h"
#include "shell/services/system_facts.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "shell/surface/effects.h"
#include "shell/surface/foreground.h"
#include "shell/wallpaper/wallpaper.h"
#include "win/figures.h"

namespace shell::widgets {
namespace {

// Both masks must be a power of two less one, because tick tests them against the counter with a
// bitwise and.
constexpr uint64_t k_mask_normal = 3;        // a sample every 4 ticks
constexpr uint64_t k_mask_light = 7;         // every 8 while light mode on battery is on
constexpr uint64_t k_endpoint_renewal = 40;  // ticks: follows a new default playback device
constexpr int64_t k_snapshot_cpu_ms = 250;

uint64_t mask_for_light(bool light) {
    return light ? k_mask_light : k_mask_normal;
}

// A rate per second; a counter that went down (an interface went away) gives 0.
uint64_t rate(uint64_t before, uint64_t after, double period) {
    if (after <= before) {
        return 0;
    }
    const double r = static_cast<double>(after - before) / period;
    // Written as a negation so that not a number also ends up as 0.
    if (!(r > 0)) {
        return 0;
    }
    // As a double the 64-bit maximum rounds up to 2^64, so equality must be caught too before the
    // cast.
    if (r >= static_cast<double>(std::numeric_limits<uint64_t>::max())) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(r);
}

void write_number(std::string& out, std::optional<float> v) {
    if (v && std::isfinite(*v)) {
        out += base::codec::format_f32(*v);
    } else {
        out += "null";
    }
}

const char* boolean(bool b) {
    return b ? "true" : "false";
}

}  // namespace

// Returns idle time and total time. Windows counts idle time inside kernel time, so kernel plus
// user is already the total. A failed call gives zeros.
std::pair<uint64_t, uint64_t> cpu_times() {
    auto t = win::get_system_times_cpu();
    if (!t) {
        return {0, 0};
    }
    return {t->idle, t->kernel + t->user};
}

std::pair<uint64_t, uint64_t> net_counters() {
    auto rows = win::get_if_table2();
    if (!rows) {
        return {0, 0};
    }
    // Octet counts are running totals. Keeping only hardware interfaces leaves out virtual ones
    // that would count the same traffic again.
    uint64_t in = 0, out = 0;
    for (const auto& r : *rows) {
        if (r.hardware_interface && r.oper_status == win::k_if_oper_status_up &&
            r.type != win::k_if_type_software_loopback) {
            in += r.in_octets;
            out += r.out_octets;
        }
    }
    return {in, out};
}

std::pair<uint64_t, uint64_t> memory_usage() {
    auto m = win::global_memory_status();
    if (!m) {
        return {0, 0};
    }
    // The smaller of the two is subtracted so that the unsigned result cannot wrap below zero.
    return {m->total_phys - std::min(m->avail_phys, m->total_phys), m->total_phys};
}

std::pair<uint64_t, uint64_t> disk_usage() {
    auto d = win::get_disk_free_space("C:\\");
    if (!d) {
        return {0, 0};
    }
    return {d->total - std::min(d->free, d->total), d->total};
}

// Each pair is idle and total. If the total grew by 1000 and idle by 600, the load is 40. Idle
// growing more than the total gives a negative value, which both users of the result clamp to 0.
float cpu_load(std::pair<uint64_t, uint64_t> before, std::pair<uint64_t, uint64_t> after) {
    if (after.second <= before.second) {
        return 0;
    }
    const double idle = after.first > before.first ? double(after.first - before.first) : 0.0;
    const double total = double(after.second - before.second);
    return static_cast<float>((1.0 - idle / total) * 100.0);
}

// An unknown battery level or volume is written as null, so the page can tell it from a real 0.
std::string sys_stats_json(const SysStats& s) {
    std::string out = "{\"cpu\":";
    write_number(out, std::clamp(s.cpu, 0.0f, 100.0f));
    out += ",\"ramUsed\":" + std::to_string(s.ram_used);
    out += ",\"ramTotal\":" + std::to_string(s.ram_total);
    out += ",\"netDown\":" + std::to_string(s.net_down);
    out += ",\"netUp\":" + std::to_string(s.net_up);
    out += ",\"battery\":" + (s.battery ? std::to_string(*s.battery) : std::string("null"));
    out += std::string(",\"charging\":") + boolean(s.charging);
    out += std::string(",\"onBattery\":") + boolean(s.on_battery);
    out += ",\"volume\":";
    write_number(out, s.volume);
    out += std::string(",\"muted\":") + boolean(s.muted) + "}";
    return out;
}

// The callbacks keep a plain pointer to the app, so it must outlive them. A failed live wallpaper
// query counts as closed, and a failed busy query leaves the decision to the foreground check.
StatsOps stats_ops(fw::App& app, std::function<void()> after_sample) {
    fw::App* a = &app;
    StatsOps o;
    o.livewall_open = [] {
        auto open = wallpaper::livewall_open();
        return open.ok() && *open;
    };
    o.user_busy = [] {
        auto busy = services::user_busy();
        return (busy.ok() && *busy) || surface::foreground_fills_screen();
    };
    o.send_pause = [a](bool paused) {
        a->emit_to("livewall", "livewall://pause", base::Json(paused));
    };
    o.send_stats = [a](std::string payload) {
        a->emit_json_text("sys://stats", std::move(payload));
    };
    o.end_peek = [] {
        if (core::end_taskbar_peek_if_due()) {
            core::taskbar_keeper(surface::game_mode_active());
        }
    };
    o.after_sample = std::move(after_sample);
    return o;
}

// The first counter readings and the clock are taken here, so the first sample already has
// something to be compared with.
StatsLoop::StatsLoop(StatsOps ops)
    : ops_(std::move(ops)),
      endpoint_(win::default_audio_endpoint()),
      cpu_(cpu_times()),
      net_(net_counters()),
      last_ms_(base::clock_ms()),
      mask_(mask_for_light(surface::light_on_battery_now())) {}

// The taskbar peek is checked on every tick, before the mask can end the call. With mask 3 the
// samples fall on ticks 4, 8, 12 and so on.
bool StatsLoop::tick() {
    ops_.end_peek();
    ++ticks_;
    if ((ticks_ & mask_) != 0) {
        return false;
    }
    sample();
    return true;
}

// The first attempt uses the endpoint already held; if that fails, a new default endpoint is
// fetched and tried once. Level and mute must both be read, so a half result is never reported.
std::optional<std::pair<float, bool>> StatsLoop::read_volume() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (endpoint_) {
            auto level = win::get_master_volume_scalar(*endpoint_);
            auto mute = win::get_mute(*endpoint_);
            if (level && mute) {
                return std::pair{*level, *mute};
            }
        }
        endpoint_ = win::default_audio_endpoint();
        if (!endpoint_) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void StatsLoop::sample() {
    SysStats s;
    const auto cpu = cpu_times();
    s.cpu = cpu_load(cpu_, cpu);
    cpu_ = cpu;

    const int64_t now = base::clock_ms();
    // The real elapsed time is used, as ticks can come late; the floor of 1 ms keeps the rates
    // from dividing by zero.
    const double period = std::max(double(now - last_ms_) / 1000.0, 0.001);
    last_ms_ = now;

    const auto net = net_counters();
    s.net_down = rate(net_.first, net.first, period);
    s.net_up = rate(net_.second, net.second, period);
    net_ = net;

    std::tie(s.ram_used, s.ram_total) = memory_usage();

    const services::BatteryReading battery = services::battery_status();
    s.battery = battery.percent;
    s.charging = battery.charging;
    s.on_battery = battery.on_battery;
    services::set_on_battery(battery.on_battery);

    if (auto v = read_volume()) {
        s.volume = v->first;
        s.muted = v->second;
    }
    // The renewal count is a multiple of both sampling intervals, 4 and 8, so this test can be met
    // on ticks that sample.
    if (ticks_ % k_endpoint_renewal == 0) {
        endpoint_ = win::default_audio_endpoint();
    }

    ops_.send_stats(sys_stats_json(s));
    ops_.after_sample();
    pause_rule(s.on_battery);
    // Read again at the end, so a change of light mode alters the interval from the next tick.
    mask_ = mask_for_light(surface::light_on_battery_now());
}

void StatsLoop::pause_rule(bool on_battery) {
    if (!ops_.livewall_open()) {
        return;
    }
    const auto settings = settings::settings_snapshot();
    std::atomic<bool>& paused = wallpaper::livewall_paused();
    if (settings->wallpaper.livePauseFullscreen && ops_.user_busy()) {
        // The exchange returns the old state, so a message goes out only when the state changes,
        // not at every sample.
        if (!paused.exchange(true)) {
            ops_.send_pause(true);
        }
        // Returning here keeps the battery rule below from resuming the wallpaper while the user
        // is busy.
        return;
    }
    const bool pause = settings->wallpaper.livePauseBattery && on_battery;
    if (paused.exchange(pause) != pause) {
        ops_.send_pause(pause);
    }
}

// Loops without end, so the app must live as long as this thread.
base::Status stats_thread(fw::App& app, std::function<void()> after_sample) {
    StatsLoop loop(stats_ops(app, std::move(after_sample)));
    for (;;) {
        base::sleep_on_clock(k_stats_tick_ms);
        (void)loop.tick();
    }
}

// Blocks its caller for about 250 ms, because a processor load needs two readings some time apart.
std::string stats_now_json() {
    const auto [ram_used, ram_total] = memory_usage();
    const services::BatteryReading battery = services::battery_status();
    const auto before = cpu_times();
    base::sleep_on_clock(k_snapshot_cpu_ms);
    const float load = std::clamp(cpu_load(before, cpu_times()), 0.0f, 100.0f);
    const auto [disk_used, disk_total] = disk_usage();
    std::string out = "{\"battery\":" +
                      (battery.percent ? std::to_string(*battery.percent) : std::string("null"));
    out += std::string(",\"charging\":") + boolean(battery.charging) + ",\"cpu\":";
    write_number(out, load);
    out += ",\"disk\":[" + std::to_string(disk_used) + "," + std::to_string(disk_total) + "]";
    out += ",\"ramTotal\":" + std::to_string(ram_total);
    out += ",\"ramUsed\":" + std::to_string(ram_used) + "}";
    return out;
}

}  // namespace shell::widgets
