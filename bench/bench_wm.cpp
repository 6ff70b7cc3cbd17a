// The keyboard hook's procedure for a key no combination binds, against a hook that only passes
// the key on; and a warm listing of running windows over 300 windows (30 of them accepted),
// against the enumeration and filter pass alone. Both sides run in the same process on the same
// stand-in machine.
#include <string>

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

void BM_RunningWindowsWarm(benchmark::State& state) {
    world();
    bench::each_call(state, [] { benchmark::DoNotOptimize(wm::running_windows_json()); });
}
void BM_EnumerateAndFilter(benchmark::State& state) {
    world();
    const uint32_t own = win::current_pid();
    bench::each_call(state, [own] {
        size_t accepted = 0;
        for (auto h : wm::top_level_windows()) {
            accepted += wm::window_filter(h, own, true) ? 1 : 0;
        }
        benchmark::DoNotOptimize(accepted);
    });
}

BENCHMARK(BM_HookUnboundKey)->Apply([](auto* b) { bench::per_call(b, 20000); });
BENCHMARK(BM_HookPassThrough)->Apply([](auto* b) { bench::per_call(b, 20000); });
BENCHMARK(BM_RunningWindowsWarm)->Apply([](auto* b) { bench::per_call(b, 15); });
BENCHMARK(BM_EnumerateAndFilter)->Apply([](auto* b) { bench::per_call(b, 15); });

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
