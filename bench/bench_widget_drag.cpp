// One WM_MOVING of a widget dragged among 22 others, as the window procedure hands it over: the
// rectangle follows the pointer, is snapped to the work area, the other widgets and the grid, and
// the overlay's state is written and posted. Its anchor is the JSON library's dump of that same
// state, already built. Both sides run in the same process, in turns over the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/threads.h"

#include "bench/sample.h"
#include "framework/app.h"
#include "framework/headless/headless.h"
#include "shell/settings/store.h"
#include "shell/widgets/drag.h"
#include "shell/widgets/window_list.h"
#include "win/sim/sim.h"
#include "win/windows.h"

namespace wd = shell::widgets;

namespace {

constexpr int k_others = 22;

struct World {
    win::sim::TestRoot root;
    std::unique_ptr<fw::App> app;
    win::Hwnd dragged = 0;
    base::Json state;

    World() {
        base::mark_main_thread();
        shell::settings::start_fresh_settings_store();
        win::sim::SimMonitor m;
        m.info = {"\\\\.\\DISPLAY1", {0, 0, 2560, 1440}, {0, 0, 2560, 1392}, true};
        win::sim::set_monitors({m});
        fw::AppContext ctx;
        ctx.scheme = "vyre";
        app = std::move(fw::AppBuilder().build(ctx).value());
        fw::WindowOptions grid;
        grid.label = wd::k_overlay_label;
        (void)app->build_window(grid);
        // Four rows of widgets along the top of the screen, the dragged one below them.
        for (int i = 0; i <= k_others; ++i) {
            fw::WindowOptions o;
            o.label = "widget-kind" + std::to_string(i);
            const win::Hwnd h = app->build_window(o).value()->native_handle();
            const int32_t x = i == 0 ? 1200 : 40 + (i - 1) % 6 * 400;
            const int32_t y = i == 0 ? 1000 : 40 + (i - 1) / 6 * 220;
            win::set_window_pos(h, 0, x, y, 320, 180, win::k_swp_nozorder);
            wd::add_widget_window(h, o.label);
            if (i == 0) {
                dragged = h;
            }
        }
        wd::set_widget_app_handle(*app);
        wd::widget_drag_begin(dragged);
        base::drain_main_queue();
        fw::headless::clear_events(*app);
        move();
        base::drain_main_queue();
        state = fw::headless::events(*app).back().payload;
        fw::headless::clear_events(*app);
    }

    // The pointer walks over the screen so that the snap lands on lines, gaps and the grid in
    // turn; the loop proposes the start rectangle moved by its travel.
    win::Rect proposal{1200, 1000, 1520, 1180};
    void aim(int step) {
        const int32_t dx = -37 * (step % 31);
        const int32_t dy = -29 * (step % 23);
        proposal = {1200 + dx, 1000 + dy, 1520 + dx, 1180 + dy};
    }
    void move() {
        win::Rect r = proposal;
        wd::track_native_drag(dragged, win::k_wm_moving, 0, r);
        benchmark::DoNotOptimize(r);
    }
};

World& world() {
    static World w;
    return w;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void moving_figure() {
    constexpr double k_target = 3.0;
    const int rounds = bench::short_run() ? 1 : 20000;
    World& w = world();
    std::vector<double> ours;
    std::vector<double> anchor;
    const auto time = [](auto&& call, std::vector<double>& out) {
        const auto start = std::chrono::steady_clock::now();
        call();
        out.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e6);
    };
    for (int r = 0; r < rounds; ++r) {
        w.aim(r);
        const auto shell_side = [&] { w.move(); };
        const auto library_side = [&] { benchmark::DoNotOptimize(w.state.dump()); };
        if (r % 2 == 0) {
            time(shell_side, ours);
            time(library_side, anchor);
        } else {
            time(library_side, anchor);
            time(shell_side, ours);
        }
        // The posted states wait for the main thread; hand them over outside the timing.
        base::drain_main_queue();
        if (r % 512 == 0) {
            fw::headless::clear_events(*w.app);
        }
    }
    std::printf("one WM_MOVING among %d other widgets: snap, state text, post; %d rounds (µs)\n",
                k_others, rounds);
    std::printf("  %-36s median %8.2f   p99 %8.2f\n", "the shell's handling", median(ours),
                bench::p99(ours));
    std::printf("  %-36s median %8.2f   p99 %8.2f\n", "the JSON library's dump, same state",
                median(anchor), bench::p99(anchor));
    const double ratio = median(ours) / std::max(median(anchor), 1e-9);
    std::printf("  ratio %.2fx median, %.2fx p99 (target < %.1fx): %s\n", ratio,
                bench::p99(ours) / std::max(bench::p99(anchor), 1e-9), k_target,
                ratio < k_target ? "met" : "NOT met");
}

void BM_WidgetMoving(benchmark::State& state) {
    World& w = world();
    w.aim(7);
    bench::each_call(state, [&] { w.move(); });
    base::drain_main_queue();
    fw::headless::clear_events(*w.app);
}
void BM_WidgetMovingStateDump(benchmark::State& state) {
    World& w = world();
    bench::each_call(state, [&] { benchmark::DoNotOptimize(w.state.dump()); });
}

BENCHMARK(BM_WidgetMoving)->Apply([](auto* b) { bench::per_call(b, 20000); });
BENCHMARK(BM_WidgetMovingStateDump)->Apply([](auto* b) { bench::per_call(b, 20000); });

}  // namespace

int main(int argc, char** argv) {
    world();
    moving_figure();
    return bench::run(argc, argv, {{"BM_WidgetMoving", "BM_WidgetMovingStateDump", 3.0}});
}
