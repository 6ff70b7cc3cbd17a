// The ticks of a running shell's watchers (the bar's auto-hide, the dock, the foreground and the
// covered widgets, started as the shell starts them), with the stand-in holding 2 and then 100
// windows of another program, each against the stand-in calls those watchers read at that moment
// made directly. The clock is a manual one, stepped from one due moment to the next, so every
// sample is one tick of whichever watchers fall due together. The states and the sides take turns
// over the rounds; the figure that matters is the 100-window tick against the 2-window one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/threads.h"
#include "bench/sample.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/core/bar.h"
#include "shell/core/dock.h"
#include "shell/core/foreground.h"
#include "shell/core/windows.h"
#include "shell/manifest/manifest.h"
#include "shell/services/system_facts.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/surface/windows.h"
#include "shell/ui/assets.h"
#include "win/monitors.h"
#include "win/sim/sim.h"
#include "win/windows.h"

using namespace shell;

namespace {

// The periods the shell's watchers run at: the bar's and the dock's, the foreground's, the
// covered widgets'.
constexpr int64_t k_edge_ms = 120;
constexpr int64_t k_front_ms = 250;
constexpr int64_t k_covered_ms = 1000;
constexpr int64_t k_cycle_ms = 3000;  // both periods meet again
constexpr int k_rounds = 60;
constexpr double k_flat_target = 1.1;

settings::Settings watched_settings() {
    settings::Settings s = settings::default_settings();
    // Every watcher does its whole work: both bars watched, game mode on, covered widgets hidden.
    s.home.gameMode = true;
    s.home.hideWidgetsCovered = true;
    s.bar.autohide = true;
    s.dock.enabled = true;
    s.dock.autohide = true;
    for (int k = 0; k < 4; ++k) {
        settings::Widget w;
        w.kind = "clock-" + std::to_string(k);
        w.enabled = k % 2 == 0;
        s.widgets.push_back(w);
    }
    return s;
}

struct World {
    win::sim::TestRoot root;
    // Held for the whole run: the watchers wait on it from their start.
    base::ManualClock clock;
    std::unique_ptr<fw::App> app;
    uint32_t other_pid = 0;
    std::vector<win::Hwnd> others;
    win::Hwnd front = 0;
    win::Hwnd dock = 0;

    World() {
        base::mark_main_thread();
        settings::start_fresh_settings_store();
        (void)settings::write_settings_file(watched_settings());
        app = fw::AppBuilder().build(manifest::generated_context(ui::asset_table())).value();
        for (const char* label : {"widget-clock-0", "widget-clock-2"}) {
            fw::WindowOptions o;
            o.label = label;
            (void)app->build_window(o);
        }
        (void)core::open_bar_window(*app);
        (void)core::open_dock_window(*app);
        base::drain_main_queue();
        core::covered_widgets_watcher(*app);
        core::foreground_watcher(*app);
        if (auto d = app->window("dock")) {
            dock = surface::window_hwnd(*d);
        }
        other_pid = win::sim::start_process("C:\\Program Files\\Apps\\editor.exe");
        set_windows(2);
    }

    // Another program's ordinary windows, the first of them in front and not covering its
    // monitor, as on a desktop at work.
    void set_windows(size_t n) {
        while (others.size() > n) {
            win::sim::remove_window(others.back());
            others.pop_back();
        }
        while (others.size() < n) {
            const int32_t at = static_cast<int32_t>(others.size()) * 8;
            win::sim::WindowSpec s{"Notepad",
                                   "Document " + std::to_string(others.size()),
                                   other_pid,
                                   true,
                                   {100 + at, 100 + at, 900 + at, 700 + at}};
            s.style = win::k_ws_caption | win::k_ws_thickframe;
            others.push_back(win::sim::add_window(s));
        }
        front = others.front();
        win::sim::set_foreground(front);
    }
};

// The stand-in calls of the watchers due at `now`, each fact read once, made directly.
void same_calls(const World& w, int64_t now) {
    if (now % k_edge_ms == 0) {
        benchmark::DoNotOptimize(win::get_cursor_pos());
        benchmark::DoNotOptimize(win::get_window_rect(w.dock));
        benchmark::DoNotOptimize(services::primary_monitor_rect());
        benchmark::DoNotOptimize(services::primary_monitor_scale());
    }
    if (now % k_front_ms == 0) {
        const win::Hwnd fg = win::get_foreground_window();
        benchmark::DoNotOptimize(win::get_window_pid(fg));
        if (auto r = win::get_window_rect(fg)) {
            benchmark::DoNotOptimize(win::centre_monitor_rect(*r));
        }
        if (now % k_covered_ms == 0) {
            benchmark::DoNotOptimize(win::is_iconic(fg));
            benchmark::DoNotOptimize(win::get_class_name(fg, 64));
            benchmark::DoNotOptimize(win::is_zoomed(fg));
        }
    }
}

int64_t next_due(int64_t now) {
    const int64_t edge = (now / k_edge_ms + 1) * k_edge_ms;
    const int64_t front = (now / k_front_ms + 1) * k_front_ms;
    return std::min(edge, front);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One cycle of due moments on the watchers' clock, each timed; the anchor makes the same moments'
// calls at the same places of the cycle.
void cycle(World& w, bool ticks, std::vector<double>& out) {
    const int64_t start = w.clock.now();
    int64_t now = start;
    while (now < start + k_cycle_ms) {
        const int64_t due = next_due(now);
        const auto begin = std::chrono::steady_clock::now();
        if (ticks) {
            benchmark::DoNotOptimize(w.clock.advance(due - now));
        } else {
            same_calls(w, due);
        }
        out.push_back(seconds_since(begin) * 1e6);
        if (!ticks) {
            // The clock moves untimed, so both sides stand at the same places of the cycle.
            (void)w.clock.advance(due - now);
        }
        now = due;
    }
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figure {
    const char* name;
    std::vector<double> samples;
};

}  // namespace

int main() {
    World w;
    const int rounds = bench::short_run() ? 1 : k_rounds;
    Figure ticks2{"watchers' ticks, 2 windows", {}};
    Figure calls2{"the same stand-in calls, 2 windows", {}};
    Figure ticks100{"watchers' ticks, 100 windows", {}};
    Figure calls100{"the same stand-in calls, 100 windows", {}};
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const bool many = (r + k) % 2 == 1;
            w.set_windows(many ? 100 : 2);
            // One untimed cycle reads the new state in, as a shell does once after a change.
            std::vector<double> warm;
            cycle(w, true, warm);
            Figure& t = many ? ticks100 : ticks2;
            Figure& c = many ? calls100 : calls2;
            if (r % 2 == 0) {
                cycle(w, true, t.samples);
                cycle(w, false, c.samples);
            } else {
                cycle(w, false, c.samples);
                cycle(w, true, t.samples);
            }
        }
    }
    std::printf("one tick of the due watchers on the manual clock, %d rounds (µs)\n", rounds);
    for (const Figure* f : {&ticks2, &calls2, &ticks100, &calls100}) {
        std::printf("  %-40s median %8.2f   p99 %8.2f   (%zu ticks)\n", f->name, median(f->samples),
                    bench::p99(f->samples), f->samples.size());
    }
    const auto ratio = [](const Figure& a, const Figure& b) {
        return median(a.samples) / std::max(median(b.samples), 1e-9);
    };
    std::printf("  ticks against the same calls: %.2fx with 2 windows, %.2fx with 100\n",
                ratio(ticks2, calls2), ratio(ticks100, calls100));
    const double flat = ratio(ticks100, ticks2);
    std::printf("  100 windows against 2: %.2fx median, %.2fx p99 (target <= %.1fx): %s\n", flat,
                bench::p99(ticks100.samples) / std::max(bench::p99(ticks2.samples), 1e-9),
                k_flat_target, flat <= k_flat_target ? "met" : "NOT met");
    return 0;
}
