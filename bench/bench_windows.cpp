// One check of the covered-widgets watcher with a 50 kB settings record against a plain copy of
// that record, in the same run.
#include <memory>

#include "base/threads.h"
#include "bench/sample.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/core/windows.h"
#include "shell/manifest/manifest.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "shell/ui/assets.h"
#include "win/sim/sim.h"

using namespace shell;

namespace {

constexpr int k_calls = 5000;

settings::Settings big_settings() {
    settings::Settings s = settings::default_settings();
    s.home.hideWidgetsCovered = true;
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

void BM_CoveredWidgetsCheck_Anchor_SettingsCopy(benchmark::State& state) {
    auto& w = world();
    bench::each_call(state, [&] {
        settings::Settings copy = w.record;
        benchmark::DoNotOptimize(copy);
    });
}
BENCHMARK(BM_CoveredWidgetsCheck_Anchor_SettingsCopy)->Apply([](auto* b) {
    bench::per_call(b, k_calls);
});

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
