// Keyboard hooks, synthetic input, the keyboard as the system sees it and the Start menu it opens.
// Keyboard hooks live in the process and see the keys its controls press.
#include "win/hooks.h"

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "win/idle.h"
#include "win/sim/idle.h"
#include "win/sim/real_input.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"
#include "win/sim/thread_queues.h"
#include "win/sim/wm_events.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"

namespace win {
namespace {

using namespace sim::detail;

// Starts at 1 because set_keyboard_ll_hook returns 0 for failure.
std::atomic<HookHandle> g_next_hook{1};

// The procedure runs on the thread that installed it, so that thread's id is kept with it.
struct KeyHook {
    HookHandle id;
    LowLevelKeyboardProc proc;
    uint32_t thread;
};
std::mutex g_hooks_lock;
std::vector<KeyHook> g_key_hooks;  // newest first

// ---- the keyboard as the system sees it ----

std::mutex g_keys_lock;
// Read without the lock: GetAsyncKeyState is called for every key a hook sees.
std::array<std::atomic<bool>, 256> g_down{};
std::vector<sim::SeenKey> g_seen;
bool g_win_held = false;
// True while no other key has gone down since Win was pressed; only then does releasing Win toggle
// the Start menu.
bool g_win_lone = false;
Hwnd g_start_menu = 0;
// Kept after the menu closes, so the next opening reuses the process instead of starting another.
uint32_t g_start_menu_pid = 0;

// Gives the side-neutral code of a left or right modifier, and 0 for other keys, the neutral codes
// included.
uint32_t generic_of(uint32_t vk) {
    switch (vk) {
        case k_vk_lshift:
        case k_vk_rshift:
            return k_vk_shift;
        case k_vk_lcontrol:
        case k_vk_rcontrol:
            return k_vk_control;
        case k_vk_lmenu:
        case k_vk_rmenu:
            return k_vk_menu;
        default:
            return 0;
    }
}

void set_down(uint32_t vk, bool down) {
    if (vk < g_down.size()) {
        g_down[vk].store(down, std::memory_order_relaxed);
    }
}

bool is_down(uint32_t vk) {
    return vk < g_down.size() && g_down[vk].load(std::memory_order_relaxed);
}

// g_keys_lock is held just to read and store the handles, not while the process, the window and
// the foreground change.
void open_start_menu() {
    uint32_t pid = 0;
    {
        std::lock_guard g(g_keys_lock);
        if (g_start_menu != 0) {
            return;
        }
        pid = g_start_menu_pid;
    }
    if (pid == 0) {
        pid = sim::start_process(
            "C:\\Windows\\SystemApps\\Microsoft.Windows.StartMenuExperienceHost_cw5n1h2txyewy\\"
            "StartMenuExperienceHost.exe");
    }
    const Hwnd menu =
        sim::add_window({"Windows.UI.Core.CoreWindow", "Start", pid, true, {0, 280, 640, 1032}});
    {
        std::lock_guard g(g_keys_lock);
        g_start_menu = menu;
        g_start_menu_pid = pid;
    }
    sim::set_foreground(menu);
}

void close_start_menu() {
    Hwnd menu = 0;
    {
        std::lock_guard g(g_keys_lock);
        // Taking the handle out under the lock means two callers cannot both remove the same
        // window.
        std::swap(menu, g_start_menu);
    }
    if (menu != 0) {
        sim::remove_window(menu);
    }
}

// What Windows does with a key that no hook swallowed.
void system_key(uint32_t vk, bool down, bool injected) {
    bool open_menu = false;
    bool close_menu = false;
    {
        std::lock_guard g(g_keys_lock);
        g_seen.push_back({vk, down, injected});
        set_down(vk, down);
        // The neutral key is down while either side is: with both Shifts held, releasing the left
        // one leaves k_vk_shift down. The side's own flag must already be updated above. left + 1
        // works because Windows numbers each right key just after its left one.
        if (uint32_t generic = generic_of(vk)) {
            const uint32_t left = generic == k_vk_shift     ? k_vk_lshift
                                  : generic == k_vk_control ? k_vk_lcontrol
                                                            : k_vk_lmenu;
            set_down(generic, is_down(left) || is_down(left + 1));
        }
        const bool is_win = vk == k_vk_lwin || vk == k_vk_rwin;
        if (is_win && down) {
            // A repeated Win down while it is held must not make it lone again: Win, E, Win
            // repeat, Win up opens nothing.
            if (!g_win_held) {
                g_win_lone = true;
            }
            g_win_held = true;
        } else if (is_win) {
            open_menu = g_win_held && g_win_lone && g_start_menu == 0;
            close_menu = g_win_held && g_win_lone && g_start_menu != 0;
            g_win_held = false;
        } else if (down) {
            g_win_lone = false;
            close_menu = vk == k_vk_escape && g_start_menu != 0;
        }
    }
    // Done after the block above has released g_keys_lock, since both functions take that
    // non-recursive mutex themselves.
    if (open_menu) {
        open_start_menu();
    }
    if (close_menu) {
        close_start_menu();
    }
}

// Runs fn on the hook's thread and waits for it (inline when that is this thread). A hook whose
// thread does not answer in time lets the event pass, as Windows does.
int64_t call_key_hook(const KeyHook& hook, uint64_t wparam, const KbdLlHookStruct& info) {
    // Posting to this very thread and then waiting would block the thread that has to answer,
    // until the timeout.
    if (hook.thread == current_thread_id()) {
        return hook.proc(k_hc_action, wparam, info);
    }
    // Shared with the posted call, which may still run after the wait below has given up and this
    // function has returned.
    auto done = std::make_shared<std::promise<int64_t>>();
    auto answer = done->get_future();
    if (!post_call(hook.thread, [hook, wparam, info, done] {
            done->set_value(hook.proc(k_hc_action, wparam, info));
        })) {
        return 0;
    }
    if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        return 0;
    }
    return answer.get();
}

// Asks the hooks, newest first, and hands the key to system_key if all answer 0. A nonzero answer
// swallows it: older hooks are not asked, and neither keys_seen nor the key state shows it. The
// state changes after the hooks, so a hook calling get_async_key_state sees the keyboard as it was
// before this event.
void key_event(uint32_t vk, bool down, uint32_t time, bool injected, bool extended) {
    KbdLlHookStruct info;
    info.vk_code = vk;
    info.time = time;
    info.flags = (injected ? k_llkhf_injected : 0) | (extended ? k_llkhf_extended : 0) |
                 (down ? 0 : k_llkhf_up);
    bool alt = false;
    {
        std::lock_guard g(g_keys_lock);
        alt = is_down(k_vk_menu);
    }
    // Keys pressed while Alt is down, and Alt itself, use the system messages: Alt held and Tab
    // pressed gives k_wm_syskeydown. Alt's own release counts because its code is tested, not just
    // the held state.
    const bool sys = alt || vk == k_vk_menu || vk == k_vk_lmenu || vk == k_vk_rmenu;
    const uint64_t wparam =
        down ? (sys ? k_wm_syskeydown : k_wm_keydown) : (sys ? k_wm_syskeyup : k_wm_keyup);
    std::vector<KeyHook> hooks;
    {
        std::lock_guard g(g_hooks_lock);
        // Called from a copy, without the lock, so that a hook may install or remove hooks, or
        // send input, without deadlock. A hook removed meanwhile can still get this event.
        hooks = g_key_hooks;
    }
    for (const auto& h : hooks) {
        if (call_key_hook(h, wparam, info) != 0) {
            return;
        }
    }
    system_key(vk, down, injected);
}

}  // namespace

uint64_t get_module_handle() {
    return 0x140000000;
}

HookHandle set_keyboard_ll_hook(LowLevelKeyboardProc proc, uint64_t) {
    if (sim::detail::take_failure("SetWindowsHookExW") || proc == nullptr) {
        return 0;
    }
    // Made before the hook is listed: from then on another thread's key may be posted to this one.
    make_thread_queue();
    const HookHandle id = next_hook_handle();
    {
        std::lock_guard g(g_hooks_lock);
        g_key_hooks.insert(g_key_hooks.begin(), {id, proc, current_thread_id()});
    }
    // On a real display the keys the user presses reach the hooks as Windows' own do.
    if (real_input_on()) {
        watch_real_input(
            [](const VirtualKey& key, bool down) {
                // The tick is set before the hooks run, so they already see this key as the last
                // input.
                sim::set_last_input_tick(get_tick_count());
                key_event(key.vk, down, clock_time(), false, key.extended);
            },
            [](uint32_t vk, bool down) {
                sim::set_last_input_tick(get_tick_count());
                sim::set_mouse_button(vk, down);
            });
    }
    return id;
}

bool unhook_windows_hook(HookHandle hook) {
    std::lock_guard g(g_hooks_lock);
    return sim::detail::erase_hook(g_key_hooks, hook);
}

// The stand-in walks the chain itself: every hook is asked in turn, so the next ones answer 0.
int64_t call_next_hook(HookHandle, int, uint64_t, const KbdLlHookStruct&) {
    return 0;
}

// Each key goes through hooks and system before the next. The count covers all keys, even those a
// hook swallowed.
uint32_t send_input(const std::vector<KeyInput>& keys) {
    if (sim::detail::take_failure("SendInput")) {
        return 0;
    }
    for (const auto& k : keys) {
        key_event(k.vk, !(k.flags & k_keyeventf_keyup), clock_time(), true,
                  (k.flags & k_keyeventf_extendedkey) != 0);
    }
    return static_cast<uint32_t>(keys.size());
}

int16_t get_async_key_state(uint32_t vk) {
    if (vk == k_vk_shift || vk == k_vk_control || vk == k_vk_menu) {
        const uint32_t left = vk == k_vk_shift     ? k_vk_lshift
                              : vk == k_vk_control ? k_vk_lcontrol
                                                   : k_vk_lmenu;
        // Either side counts for the neutral code. The last line still reads the neutral flag
        // itself, for a key sent with that code. Only the high bit is reported, not the low one
        // for presses since the last call.
        if (is_down(left) || is_down(left + 1)) {
            return static_cast<int16_t>(0x8000);
        }
    }
    return is_down(vk) ? static_cast<int16_t>(0x8000) : int16_t{0};
}

namespace sim {

// Acts as the user's own key, not marked as injected; time 0 stands for the current clock.
void press_key(uint32_t vk, bool down, uint32_t time) {
    key_event(vk, down, time == 0 ? clock_time() : time, false, false);
}

// Buttons share the key table, so get_async_key_state answers for them, but they reach no keyboard
// hook and no keys_seen.
void set_mouse_button(uint32_t vk, bool down) {
    set_down(vk, down);
}

std::vector<SeenKey> keys_seen() {
    std::lock_guard g(g_keys_lock);
    return g_seen;
}

void clear_keys_seen() {
    std::lock_guard g(g_keys_lock);
    g_seen.clear();
}

bool start_menu_open() {
    std::lock_guard g(g_keys_lock);
    // The window may have been removed by other means than close_start_menu, which leaves the
    // handle set.
    return g_start_menu != 0 && is_window(g_start_menu);
}

namespace detail {

// Forgets the menu's window and process without removing them, and leaves the installed hooks
// alone.
void reset_input() {
    std::lock_guard g(g_keys_lock);
    for (auto& d : g_down) {
        d = false;
    }
    g_seen.clear();
    g_win_held = false;
    g_win_lone = false;
    g_start_menu = 0;
    g_start_menu_pid = 0;
}

HookHandle next_hook_handle() {
    return g_next_hook++;
}

}  // namespace detail
}  // namespace sim
}  // namespace win
