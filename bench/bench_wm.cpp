// The keyboard hook's procedure for a key no combination binds, against a hook that only passes
// the key on; and the shell's own work on the list of running windows, the 30 accepted of 300,
// asked of the stand-in once beforehand: the dock's text of that list against the same records
// written by the JSON library. Both sides run in the same process on the same stand-in machine,
// the list's sides in turns over the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/json.h"

#include "bench/sample.h"
#include "shell/settings/store.h"
#include "shell/wm/internal.h"
#include "win/hooks.h"
#include "win/processes.h"
#include "win/sim/sim.h"
#include "win/windows.h"

using namespace shell;

namespace {

struct World {
    win::sim::TestRoot root;
    World() {
        settings::start_fresh_settings_store();
        wm::replace_hotkey_bindings(wm::build_hotkey_bindings(true, true, "Alt+Space"));
        const uint32_t pid = win::sim::start_process("C:\\Program Files\\Apps\\app.exe");
        for (int i = 0; i < 300; ++i) {
            win::sim::WindowSpec s{
                "AppWindow", "Window " + std::to_string(i), pid, true, {0, 0, 800, 600}};
            // One in ten is an application window; the rest are tool windows.
            s.style = win::k_ws_caption | win::k_ws_thickframe;
            s.ex_style = i % 10 == 0 ? 0 : win::k_ws_ex_toolwindow;
            win::sim::add_window(s);
        }
        (void)wm::running_windows_json();
    }
};

World& world() {
    static World w;
    return w;
}

int64_t pass_through(int code, uint64_t wparam, const win::KbdLlHookStruct& info) {
    return win::call_next_hook(0, code, wparam, info);
}

void BM_HookUnboundKey(benchmark::State& state) {
    world();
    win::KbdLlHookStruct info;
    info.vk_code = 'A';
    bench::each_call(state, [&] {
        benchmark::DoNotOptimize(wm::keyboard_hook_proc(win::k_hc_action, win::k_wm_keydown, info));
        benchmark::DoNotOptimize(wm::keyboard_hook_proc(win::k_hc_action, win::k_wm_keyup, info));
    });
}
void BM_HookPassThrough(benchmark::State& state) {
    world();
    win::KbdLlHookStruct info;
    info.vk_code = 'A';
    bench::each_call(state, [&] {
        benchmark::DoNotOptimize(pass_through(win::k_hc_action, win::k_wm_keydown, info));
        benchmark::DoNotOptimize(pass_through(win::k_hc_action, win::k_wm_keyup, info));
    });
}

BENCHMARK(BM_HookUnboundKey)->Apply([](auto* b) { bench::per_call(b, 20000); });
BENCHMARK(BM_HookPassThrough)->Apply([](auto* b) { bench::per_call(b, 20000); });

std::string library_text(const std::vector<wm::RunningWindow>& list) {
    base::Json out = base::Json::array();
    for (const auto& r : list) {
        out.push_back({{"hwnd", r.hwnd},
                       {"title", r.title},
                       {"exePath", r.exe_path},
                       {"appId", r.app_id},
                       {"aumid", r.aumid},
                       {"focused", r.focused},
                       {"minimized", r.minimized}});
    }
    return out.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The list's two sides, one call each per turn, the order swapped every round.
void running_list_figure() {
    constexpr double k_target = 1.0;
    const int rounds = bench::short_run() ? 1 : 2000;
    const auto list = wm::list_running_windows();
    std::vector<double> ours;
    std::vector<double> anchor;
    const auto time = [](auto&& call, std::vector<double>& out) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(call());
        out.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e6);
    };
    for (int r = 0; r < rounds; ++r) {
        const auto shell_side = [&] { return wm::running_windows_text(list); };
        const auto library_side = [&] { return library_text(list); };
        if (r % 2 == 0) {
            time(shell_side, ours);
            time(library_side, anchor);
        } else {
            time(library_side, anchor);
            time(shell_side, ours);
        }
    }
    std::printf("the running windows' text from a prepared list of %zu windows, %d rounds (µs)\n",
                list.size(), rounds);
    std::printf("  %-36s median %8.2f   p99 %8.2f\n", "the shell's text", median(ours),
                bench::p99(ours));
    std::printf("  %-36s median %8.2f   p99 %8.2f\n", "the JSON library, same records",
                median(anchor), bench::p99(anchor));
    const double ratio = median(ours) / std::max(median(anchor), 1e-9);
    std::printf("  ratio %.2fx median, %.2fx p99 (target <= %.1fx): %s\n", ratio,
                bench::p99(ours) / std::max(bench::p99(anchor), 1e-9), k_target,
                ratio <= k_target ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    world();
    running_list_figure();
    return bench::run(argc, argv, {{"BM_HookUnboundKey", "BM_HookPassThrough", 2.0}});
}
