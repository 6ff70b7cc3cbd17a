#pragma once
// Thread message queues, window-event hooks, the low-level keyboard hook and synthetic input.
#include <cstdint>
#include <vector>

#include "win/types.h"

namespace win {

// GetCurrentThreadId.
uint32_t current_thread_id();

inline constexpr uint32_t k_wm_quit = 0x0012;
inline constexpr uint32_t k_wm_timer = 0x0113;
inline constexpr uint32_t k_wm_app = 0x8000;

struct Msg {
    Hwnd hwnd = 0;
    uint32_t message = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
};

// PostThreadMessageW: false when the thread has no message queue yet (it has not asked for a
// message or installed a hook) or has ended.
bool post_thread_message(uint32_t thread_id, uint32_t message, uint64_t wparam, int64_t lparam);
// GetMessageW for every window of the calling thread and every message: waits for a posted
// message, running the hook procedures that are due on this thread meanwhile. 0 for WM_QUIT.
int get_message(Msg& msg);
// PostQuitMessage: the calling thread's next get_message answers 0.
void post_quit_message(int exit_code);
// PeekMessageW with PM_REMOVE: runs the hook procedures due on this thread, then takes one posted
// message when there is one, without waiting.
bool peek_message(Msg& msg);
// SetTimer with no window: WM_TIMER (wparam the id) posted to the calling thread every
// elapse_ms, on the timer service's clock. 0 when the thread has no queue.
uint64_t set_thread_timer(uint32_t elapse_ms);
bool kill_thread_timer(uint64_t id);

using HookHandle = uint64_t;

// Window events (SetWinEventHook).
inline constexpr uint32_t k_event_system_foreground = 0x0003;
inline constexpr uint32_t k_event_system_movesizeend = 0x000B;
inline constexpr uint32_t k_event_system_minimizestart = 0x0016;
inline constexpr uint32_t k_event_system_minimizeend = 0x0017;
inline constexpr uint32_t k_event_object_destroy = 0x8001;
inline constexpr uint32_t k_event_object_show = 0x8002;
inline constexpr uint32_t k_event_object_hide = 0x8003;
inline constexpr uint32_t k_event_object_namechange = 0x800C;
inline constexpr uint32_t k_event_object_cloaked = 0x8017;
inline constexpr uint32_t k_event_object_uncloaked = 0x8018;
inline constexpr uint32_t k_winevent_outofcontext = 0x0000;
inline constexpr uint32_t k_winevent_skipownprocess = 0x0002;

using WinEventProc = void (*)(HookHandle hook, uint32_t event, Hwnd hwnd, int32_t id_object,
                              int32_t id_child, uint32_t event_thread, uint32_t event_time);
// SetWinEventHook out of context, for every process (pid 0) and thread (0): the procedure is
// called on the installing thread, inside its get_message. With k_winevent_skipownprocess,
// events of this process's own windows never arrive. 0 when it cannot be installed.
HookHandle set_win_event_hook(uint32_t event_min, uint32_t event_max, WinEventProc proc,
                              uint32_t pid, uint32_t thread, uint32_t flags);
bool unhook_win_event(HookHandle hook);

// The low-level keyboard hook (WH_KEYBOARD_LL).
inline constexpr int k_hc_action = 0;
inline constexpr uint32_t k_wm_keydown = 0x0100;
inline constexpr uint32_t k_wm_keyup = 0x0101;
inline constexpr uint32_t k_wm_syskeydown = 0x0104;
inline constexpr uint32_t k_wm_syskeyup = 0x0105;
inline constexpr uint32_t k_llkhf_extended = 0x01;
inline constexpr uint32_t k_llkhf_injected = 0x10;
inline constexpr uint32_t k_llkhf_up = 0x80;

struct KbdLlHookStruct {
    uint32_t vk_code = 0;
    uint32_t scan_code = 0;
    uint32_t flags = 0;
    uint32_t time = 0;
    uint64_t extra_info = 0;
};
using LowLevelKeyboardProc = int64_t (*)(int code, uint64_t wparam, const KbdLlHookStruct& info);
// GetModuleHandleW(nullptr); 0 when it fails.
uint64_t get_module_handle();
// SetWindowsHookExW(WH_KEYBOARD_LL, proc, module, 0): the procedure is called on the installing
// thread, inside its get_message, for every key event of the session, newest hook first. 0 when
// it cannot be installed.
HookHandle set_keyboard_ll_hook(LowLevelKeyboardProc proc, uint64_t module);
bool unhook_windows_hook(HookHandle hook);
// CallNextHookEx: the answer of the hooks below this one (0: they let the event pass).
int64_t call_next_hook(HookHandle hook, int code, uint64_t wparam, const KbdLlHookStruct& info);

// Virtual-key codes the shell names.
inline constexpr uint32_t k_vk_lbutton = 0x01;
inline constexpr uint32_t k_vk_rbutton = 0x02;
inline constexpr uint32_t k_vk_mbutton = 0x04;
inline constexpr uint32_t k_vk_return = 0x0D;
inline constexpr uint32_t k_vk_shift = 0x10;
inline constexpr uint32_t k_vk_control = 0x11;
inline constexpr uint32_t k_vk_menu = 0x12;
inline constexpr uint32_t k_vk_escape = 0x1B;
inline constexpr uint32_t k_vk_space = 0x20;
inline constexpr uint32_t k_vk_left = 0x25;
inline constexpr uint32_t k_vk_up = 0x26;
inline constexpr uint32_t k_vk_right = 0x27;
inline constexpr uint32_t k_vk_down = 0x28;
inline constexpr uint32_t k_vk_lwin = 0x5B;
inline constexpr uint32_t k_vk_rwin = 0x5C;
inline constexpr uint32_t k_vk_lshift = 0xA0;
inline constexpr uint32_t k_vk_rshift = 0xA1;
inline constexpr uint32_t k_vk_lcontrol = 0xA2;
inline constexpr uint32_t k_vk_rcontrol = 0xA3;
inline constexpr uint32_t k_vk_lmenu = 0xA4;
inline constexpr uint32_t k_vk_rmenu = 0xA5;

// One keyboard event of SendInput.
inline constexpr uint32_t k_keyeventf_extendedkey = 0x0001;
inline constexpr uint32_t k_keyeventf_keyup = 0x0002;
struct KeyInput {
    uint16_t vk = 0;
    uint32_t flags = 0;
};
// SendInput: the events reach the low-level hooks flagged as injected, then the system; answers
// how many were inserted.
uint32_t send_input(const std::vector<KeyInput>& keys);
// GetAsyncKeyState: the high bit (0x8000) while the key or button is down.
int16_t get_async_key_state(uint32_t vk);

}  // namespace win
