// One statistics sample of the running shell's loop with 25 windows open against the same sample
// with one window, in the same run: the payload is written once as text and only handed to each
// window, so the 25-window sample should stay within 1.3 times the one-window sample. The clock
// is a manual one, stepped to the next sample's tick; the figures are the machine's own.
#include <cstdio>
#include <memory>
#include <string>

#include "base/threads.h"
#include "bench/sample.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/core/start.h"
#include "shell/settings/store.h"
#include "shell/widgets/stats.h"
#include "win/sim/sim.h"

using namespace shell;

namespace {

constexpr int k_calls = 400;

class NoAssets final : public fw::AssetSource {
  public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

std::unique_ptr<fw::App> app_with_windows(int count) {
    fw::AppContext ctx;
    ctx.identity = {"Vyreshell", "0.1.0", "org.vyre.shell", "", "vyreshell"};
    ctx.scheme = "vyreshell";
    ctx.csp = "default-src 'self'";
    ctx.assets = std::make_shared<NoAssets>();
    auto app = fw::AppBuilder().build(std::move(ctx)).value();
    for (int k = 0; k < count; ++k) {
        fw::WindowOptions o;
        o.label = k == 0 ? std::string("bar") : "widget-clock-" + std::to_string(k);
        (void)app->build_window(o);
    }
    base::drain_main_queue();
    return app;
}

struct World {
    win::sim::TestRoot root;
    base::ManualClock clock;
    std::unique_ptr<fw::App> one = app_with_windows(1);
    std::unique_ptr<fw::App> many = app_with_windows(25);
    std::unique_ptr<widgets::StatsLoop> one_loop;
    std::unique_ptr<widgets::StatsLoop> many_loop;

    World() {
        base::mark_main_thread();
        settings::start_fresh_settings_store();
        one_loop = std::make_unique<widgets::StatsLoop>(
            widgets::stats_ops(*one, core::after_sample_round(*one)));
        many_loop = std::make_unique<widgets::StatsLoop>(
            widgets::stats_ops(*many, core::after_sample_round(*many)));
    }
};

World& world() {
    static World w;
    return w;
}

// Three quiet ticks, then the timed one that samples; the windows' events are let go after it.
void sample(benchmark::State& state, fw::App& app, widgets::StatsLoop& loop) {
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            world().clock.advance(widgets::k_stats_tick_ms);
            (void)loop.tick();
        }
        world().clock.advance(widgets::k_stats_tick_ms);
        const auto start = std::chrono::steady_clock::now();
        const bool sampled = loop.tick();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!sampled) {
            state.SkipWithError("the fourth tick did not sample");
        }
        base::drain_main_queue();
        fw::headless::clear_events(app);
    }
}

void BM_StatsSample_25Windows(benchmark::State& state) {
    sample(state, *world().many, *world().many_loop);
}
BENCHMARK(BM_StatsSample_25Windows)->Apply([](auto* b) { bench::per_call(b, k_calls); });

void BM_StatsSample_Anchor_OneWindow(benchmark::State& state) {
    sample(state, *world().one, *world().one_loop);
}
BENCHMARK(BM_StatsSample_Anchor_OneWindow)->Apply([](auto* b) { bench::per_call(b, k_calls); });

}  // namespace

int main(int argc, char** argv) {
    (void)world();
    return bench::run(argc, argv,
                      {{"BM_StatsSample_25Windows", "BM_StatsSample_Anchor_OneWindow", 1.3}});
}
