// One tick of each watcher (covered widgets, the bar's auto-hide, the dock, the foreground and
// the round after a statistics sample) with a 50 kB settings record, each against a plain copy of
// that record in the same run. The stand-in answers window, cursor, monitor and process queries
// from the state it parsed last, so a tick costs the shell's own work plus those look-ups.
#include <memory>

#include "base/threads.h"
#include "bench/sample.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/core/bar.h"
#include "shell/core/dock.h"
#include "shell/core/foreground.h"
#include "shell/core/start.h"
#include "shell/core/windows.h"
#include "shell/manifest/manifest.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/ui/assets.h"
#include "win/sim/sim.h"

using namespace shell;

namespace {

constexpr int k_calls = 5000;
// The bar's and the dock's watchers run every 120 ms.
constexpr int64_t k_watch_period_ms = 120;

settings::Settings big_settings() {
    settings::Settings s = settings::default_settings();
    s.home.hideWidgetsCovered = true;
    // Every watcher does its whole work: game mode and the browser test on, both bars watched.
    s.home.gameMode = true;
    s.bar.enabled = true;
    s.bar.style = "island";
    s.bar.hideForBrowser = true;
    s.bar.autohide = true;
    s.dock.enabled = true;
    s.dock.autohide = true;
    for (int k = 0; k < 8; ++k) {
        settings::Widget w;
        w.kind = "clock-" + std::to_string(k);
        w.enabled = k % 2 == 0;
        s.widgets.push_back(w);
    }
    s.note = std::string(48 * 1024, 'n');
    return s;
}

struct World {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;
    settings::Settings record = big_settings();

    World() {
        base::mark_main_thread();
        settings::start_fresh_settings_store();
        (void)settings::write_settings_file(record);
        app = fw::AppBuilder().build(manifest::generated_context(ui::asset_table())).value();
        for (const char* label : {"widget-clock-0", "widget-clock-2", "widget-rain"}) {
            fw::WindowOptions o;
            o.label = label;
            (void)app->build_window(o);
        }
        // The watchers are started by each benchmark on its own manual clock, not here.
        core::bar_watcher_running() = true;
        core::dock_watcher_running() = true;
        (void)core::open_bar_window(*app);
        (void)core::open_dock_window(*app);
        base::drain_main_queue();
        auto n = core::default_window_neighbours();
        n.foreground_fills_screen = []() -> base::Result<bool> { return false; };
        core::set_window_neighbours(n);
    }
};

World& world() {
    static World w;
    return w;
}

void BM_CoveredWidgetsCheck(benchmark::State& state) {
    auto& w = world();
    core::CoveredWidgets watcher;
    bench::each_call(state, [&] { watcher.check(*w.app); });
}
BENCHMARK(BM_CoveredWidgetsCheck)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_Anchor_SettingsCopy(benchmark::State& state) {
    auto& w = world();
    bench::each_call(state, [&] {
        settings::Settings copy = w.record;
        benchmark::DoNotOptimize(copy);
    });
}
BENCHMARK(BM_Anchor_SettingsCopy)->Apply([](auto* b) { bench::per_call(b, k_calls); });

// Times one round of a watcher job: each repetition starts the job on a fresh manual clock,
// untimed, and times the clock's step to its first run.
template <class Start>
void first_round(benchmark::State& state, Start&& start) {
    for (auto _ : state) {
        base::ManualClock clock;
        start();
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(clock.advance(k_watch_period_ms));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
}

void BM_BarAutohideTick(benchmark::State& state) {
    auto& w = world();
    first_round(state, [&] { core::spawn_bar_autohide_watcher(*w.app); });
}
BENCHMARK(BM_BarAutohideTick)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_DockWatcherTick(benchmark::State& state) {
    auto& w = world();
    first_round(state, [&] {
        core::dock_watcher_running() = false;
        (void)core::open_dock_window(*w.app);
    });
}
BENCHMARK(BM_DockWatcherTick)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_ForegroundTick(benchmark::State& state) {
    auto& w = world();
    const core::ForegroundOps ops = core::foreground_ops(*w.app);
    bench::each_call(state, [&] { core::foreground_tick(*w.app, ops); });
}
BENCHMARK(BM_ForegroundTick)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_AfterSample(benchmark::State& state) {
    auto& w = world();
    core::AfterSample round(core::sample_ops(*w.app));
    bench::each_call(state, [&] { round.run(); });
}
BENCHMARK(BM_AfterSample)->Apply([](auto* b) { bench::per_call(b, k_calls); });

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
