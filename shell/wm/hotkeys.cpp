// The command queue, the hotkey table and the low-level keyboard hook on "vyre-keys".
#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <mutex>

#include "base/threads.h"
#include "shell/settings/store.h"
#include "shell/wm/internal.h"
#include "win/hooks.h"

namespace shell::wm {
namespace {

// Guards queue(). push releases it before waking the manager thread, so that thread does not wake
// only to wait for it.
std::mutex g_queue_lock;
std::deque<WmCommand>& queue() {
    static std::deque<WmCommand> q;
    return q;
}

void wake_wm_thread() {
    // Does nothing while the thread id is still 0; the command stays queued. The message carries
    // no data, it only says that there is something to take.
    if (uint32_t tid = wm_thread_id().load()) {
        (void)win::post_thread_message(tid, k_wm_wake, 0, 0);
    }
}

void push(WmCommand c) {
    {
        std::lock_guard g(g_queue_lock);
        queue().push_back(std::move(c));
    }
    wake_wm_thread();
}

constexpr uint32_t k_mask_key = 0xE8;
// The longest press that still counts as a tap, 400 ms included.
constexpr uint32_t k_tap_ms = 400;
constexpr uint32_t k_rehook_ms = 60000;

std::mutex g_table_lock;
std::vector<HotkeyBinding>& table() {
    static std::vector<HotkeyBinding> t;
    return t;
}

// The keys some row binds: any other key passes without reading modifiers or the table.
std::array<std::atomic<bool>, 256> g_bound{};

// These two follow one press of a Windows key: another key going down meanwhile marks it used, and
// only an unused press acts on release.
std::atomic<bool> g_win_down{false};
std::atomic<bool> g_win_used{false};
std::atomic<uint32_t> g_tap_down_time{0};
std::atomic<bool> g_tap_spoiled{false};
// Guards g_swallowed, the keys whose press was withheld. Their release must be withheld too, or
// the focused program would get a key-up without its key-down.
std::mutex g_swallowed_lock;
std::vector<uint32_t> g_swallowed;
// Most key-ups belong to no swallowed key-down: they need not wait for the lock.
std::atomic<size_t> g_swallowed_count{0};

bool down(uint32_t vk) {
    // The high bit says the key is down at this moment; the low bit is ignored.
    return (win::get_async_key_state(vk) & 0x8000) != 0;
}

bool any_button_down() {
    return down(win::k_vk_lbutton) || down(win::k_vk_rbutton) || down(win::k_vk_mbutton);
}

std::string lower_trimmed(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    // The cast matters: isspace and tolower are undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) {
        --e;
    }
    std::string out(s.substr(b, e - b));
    for (auto& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

void post_action(uint64_t code, uint64_t arg) {
    WmCommand c;
    c.code = code;
    c.arg = arg;
    push(std::move(c));
}

// A press and release of a key nobody uses here, sent while Windows or Alt is held, so that
// Windows does not take the modifier as pressed alone.
void send_mask_key() {
    (void)win::send_input({{static_cast<uint16_t>(k_mask_key), 0},
                           {static_cast<uint16_t>(k_mask_key), win::k_keyeventf_keyup}});
}

// For when the hook withholds the real Windows key release. The system has already seen the press,
// so without this release the key would stay down; the mask key before it keeps the start menu
// shut. Being injected, these events pass straight through the hook.
void send_mask_key_and_win_up(uint32_t vk) {
    (void)win::send_input(
        {{static_cast<uint16_t>(k_mask_key), 0},
         {static_cast<uint16_t>(k_mask_key), win::k_keyeventf_keyup},
         {static_cast<uint16_t>(vk), win::k_keyeventf_keyup | win::k_keyeventf_extendedkey}});
}

// The hook reports the left and right forms of Shift, Ctrl and Alt, which the range at the end
// covers, besides the general codes.
bool is_modifier(uint32_t vk) {
    return vk == win::k_vk_shift || vk == win::k_vk_control || vk == win::k_vk_menu ||
           vk == win::k_vk_lwin || vk == win::k_vk_rwin || (vk >= 0xA0 && vk <= 0xA5);
}

std::atomic<win::HookHandle> g_hook{0};

}  // namespace

// ---- the queue ----

std::atomic<uint32_t>& wm_thread_id() {
    static std::atomic<uint32_t> id{0};
    return id;
}

// Only queues the action, so the ok answer says nothing about how it turns out.
base::Status post_wm_command(uint32_t code, uint64_t arg) {
    post_action(code, arg);
    return {};
}

void post_wm_config(const WmConfigCommand& config) {
    WmCommand c;
    c.kind = WmCommand::Kind::Config;
    c.config = config;
    push(std::move(c));
}

std::optional<WmCommand> take_wm_command() {
    std::lock_guard g(g_queue_lock);
    if (queue().empty()) {
        return std::nullopt;
    }
    WmCommand c = std::move(queue().front());
    queue().pop_front();
    return c;
}

// ---- the table ----

std::optional<Hotkey> parse_hotkey(std::string_view text) {
    // Splits at each plus and ignores case and surrounding spaces: "Ctrl + k" gives ctrl and the
    // code of K, 0x4B. One unknown or empty token, as in "Ctrl++", rejects the whole text. With
    // several keys the last one counts.
    Hotkey k;
    bool has_key = false;
    size_t start = 0;
    for (;;) {
        const size_t plus = text.find('+', start);
        const std::string token = lower_trimmed(
            text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
        if (token == "win" || token == "mod" || token == "super") {
            k.win = true;
        } else if (token == "shift") {
            k.shift = true;
        } else if (token == "ctrl" || token == "control") {
            k.ctrl = true;
        } else if (token == "alt") {
            k.alt = true;
        } else if (token == "space") {
            k.vk = win::k_vk_space, has_key = true;
        } else if (token == "enter" || token == "return") {
            k.vk = win::k_vk_return, has_key = true;
        } else if (token == "esc" || token == "escape") {
            k.vk = win::k_vk_escape, has_key = true;
        } else if (token.size() == 1 && static_cast<unsigned char>(token[0]) < 0x80) {
            // The virtual-key codes of letters and digits equal their upper-case ASCII codes, so
            // the character serves as the code.
            k.vk = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(token[0])));
            has_key = true;
        } else {
            return std::nullopt;
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    // Modifiers alone, such as "Shift", make no hotkey; tap_key_of reads such texts.
    if (!has_key) {
        return std::nullopt;
    }
    return k;
}

uint32_t tap_key_of(std::string_view text) {
    // Inner spaces go as well, so "Left Shift" and "leftshift" are the same. A text that names no
    // tap key gives 0, which turns the tap off.
    std::string t = lower_trimmed(text);
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    if (t == "shift" || t == "anyshift" || t == "eithershift") {
        return win::k_vk_shift;
    }
    if (t == "lshift" || t == "leftshift") {
        return win::k_vk_lshift;
    }
    if (t == "rshift" || t == "rightshift") {
        return win::k_vk_rshift;
    }
    if (t == "rctrl" || t == "rightctrl" || t == "rightcontrol") {
        return win::k_vk_rcontrol;
    }
    if (t == "ralt" || t == "rightalt") {
        return win::k_vk_rmenu;
    }
    return 0;
}

std::atomic<uint32_t>& tap_key() {
    static std::atomic<uint32_t> key{0};
    return key;
}

// Builds the rows and, as a side effect, sets the tap key; the rows work only once passed to
// replace_hotkey_bindings. Rows made by row() all need the Windows key, while parsed() takes its
// modifiers from the text and adds nothing when that can't be read.
std::vector<HotkeyBinding> build_hotkey_bindings(bool workspaces, bool tiling,
                                                 std::string_view launcher_hotkey) {
    std::vector<HotkeyBinding> rows;
    auto row = [&](uint64_t action, uint64_t arg, bool shift, bool alt, uint32_t vk) {
        rows.push_back({action, arg, true, shift, false, alt, vk});
    };
    auto parsed = [&](uint64_t action, std::string_view text) {
        if (auto k = parse_hotkey(text)) {
            rows.push_back({action, 0, k->win, k->shift, k->ctrl, k->alt, k->vk});
        }
    };
    row(4, 0, false, false, win::k_vk_return);
    row(5, 0, false, false, 0x51);
    row(15, 0, true, false, win::k_vk_escape);
    row(9, 0, true, false, 0x54);
    parsed(0, launcher_hotkey);
    parsed(16, settings::load_settings().launcher.looksHotkey);
    if (workspaces) {
        for (uint32_t n = 1; n <= 9; ++n) {
            // For n = 3 the key code is 0x33 and the argument 2: Win+3 switches to the third
            // workspace and Win+Shift+3 sends the window there.
            row(6, n - 1, false, false, 0x30 + n);
            row(7, n - 1, true, false, 0x30 + n);
        }
    }
    if (tiling) {
        row(8, 0, true, false, win::k_vk_space);
        row(10, 0, true, false, win::k_vk_return);
        row(11, 0, false, true, win::k_vk_down);
        row(12, 0, false, true, win::k_vk_up);
        row(13, 0, false, true, win::k_vk_right);
        row(14, 0, false, true, win::k_vk_left);
    }
    // One setting serves both uses: "RShift" gives no row but a tap key, while "Win+Space" gives a
    // row and tap key 0.
    tap_key().store(tap_key_of(launcher_hotkey));
    return rows;
}

void replace_hotkey_bindings(std::vector<HotkeyBinding> rows) {
    std::lock_guard g(g_table_lock);
    std::array<bool, 256> bound{};
    for (const auto& r : rows) {
        if (r.vk < bound.size()) {
            bound[r.vk] = true;
        }
    }
    // The hook reads these flags without the table lock. Each is written once with its final
    // value, so a key bound both before and after never looks unbound in between.
    for (size_t i = 0; i < bound.size(); ++i) {
        g_bound[i] = bound[i];
    }
    table() = std::move(rows);
}

namespace {
base::Given<bool (*)()>& given_full_screen() {
    // Never deleted, so it stays usable for threads still running while static objects are
    // destroyed at exit.
    static base::Given<bool (*)()>& given = *new base::Given<bool (*)()>(nullptr);
    return given;
}
}  // namespace

base::Lease give_full_screen_source(bool (*source)()) {
    return given_full_screen().give(source);
}

bool full_screen_now() {
    auto f = given_full_screen().get();
    // Without a source the answer is no, so taps and the lone Windows key keep working.
    return f && f();
}

void reset_keyboard_state() {
    g_win_down = false;
    g_win_used = false;
    g_tap_down_time = 0;
    g_tap_spoiled = false;
    std::lock_guard g(g_swallowed_lock);
    g_swallowed.clear();
    g_swallowed_count = 0;
}

// ---- the hook ----

int64_t keyboard_hook_proc(int code, uint64_t wparam, const win::KbdLlHookStruct& info) {
    // Injected input passes untouched. That includes the mask key and the Windows key release sent
    // from here, which would otherwise be handled as the user's own keys.
    if (code != win::k_hc_action || (info.flags & win::k_llkhf_injected)) {
        return win::call_next_hook(g_hook, code, wparam, info);
    }
    const uint32_t vk = info.vk_code;
    const bool is_down = wparam == win::k_wm_keydown || wparam == win::k_wm_syskeydown;
    const bool full_screen = full_screen_now();
    const bool is_win = vk == win::k_vk_lwin || vk == win::k_vk_rwin;

    if (is_win && is_down) {
        // A held key repeats its key-down. Only the first one clears the used mark, so a repeat
        // can't make a combination look like a lone press.
        if (!g_win_down.exchange(true)) {
            g_win_used = false;
        }
    } else if (is_win) {
        g_win_down = false;
        if (!g_win_used && !full_screen) {
            if (win_key_opens_start().load()) {
                send_mask_key_and_win_up(vk);
                post_action(2, 0);
                // Withholds the real release; the injected one just sent takes its place.
                return 1;
            }
            post_action(3, 0);
        }
    } else if (is_down && g_win_down) {
        g_win_used = true;
    }

    const uint32_t tap = tap_key().load();
    if (!full_screen && tap != 0) {
        const bool is_tap = vk == tap || (tap == win::k_vk_shift &&
                                          (vk == win::k_vk_lshift || vk == win::k_vk_rshift));
        if (is_tap && is_down) {
            if (g_tap_down_time == 0) {
                // 0 means the key is not held, so an event time of 0 is kept as 1. Repeats don't
                // reach this and leave the first time in place.
                g_tap_down_time = info.time == 0 ? 1 : info.time;
                // A mouse button already held means the key is modifying a click or drag, not
                // being tapped.
                g_tap_spoiled = any_button_down();
            }
        } else if (is_tap) {
            const uint32_t t0 = g_tap_down_time.exchange(0);
            // The unsigned difference stays right when the 32-bit time wraps: pressed at
            // 0xFFFFFF00 and released at 0x64 gives 356 ms, still a tap.
            if (!any_button_down() && t0 != 0 && !g_tap_spoiled &&
                static_cast<uint32_t>(info.time - t0) <= k_tap_ms) {
                post_action(1, 0);
            }
        } else if (is_down) {
            // Another key during the press means the tap key served as a modifier. The mark is set
            // afresh at the next press.
            g_tap_spoiled = true;
        }
    }

    if (is_down && !is_modifier(vk) && vk < g_bound.size() && g_bound[vk].load()) {
        const bool w = down(win::k_vk_lwin) || down(win::k_vk_rwin);
        const bool s = down(win::k_vk_shift);
        const bool c = down(win::k_vk_control);
        const bool a = down(win::k_vk_menu);
        std::optional<HotkeyBinding> hit;
        {
            std::lock_guard g(g_table_lock);
            for (const auto& r : table()) {
                // Modifiers must match exactly: Win+Shift+1 does not run the row for Win+1.
                if (r.win == w && r.shift == s && r.ctrl == c && r.alt == a && r.vk == vk) {
                    hit = r;
                    break;
                }
            }
        }
        if (!hit) {
            return win::call_next_hook(g_hook, code, wparam, info);
        }
        {
            // One entry per key: an auto-repeat posts its action again, but only one key-up
            // follows, and a second entry would swallow a later, unrelated key-up of that key.
            std::lock_guard g(g_swallowed_lock);
            if (std::find(g_swallowed.begin(), g_swallowed.end(), vk) == g_swallowed.end()) {
                g_swallowed.push_back(vk);
                g_swallowed_count = g_swallowed.size();
            }
        }
        // With the key withheld, Windows would see Win or Alt go down and up alone, and open the
        // start menu or activate the menu bar.
        if (w || a) {
            send_mask_key();
        }
        post_action(hit->action, hit->arg);
        return 1;
    }
    // Modifiers don't matter here: the key-up is withheld even if Win or Shift was let go first.
    if (!is_down && g_swallowed_count.load() != 0) {
        std::lock_guard g(g_swallowed_lock);
        auto it = std::find(g_swallowed.begin(), g_swallowed.end(), vk);
        if (it != g_swallowed.end()) {
            g_swallowed.erase(it);
            g_swallowed_count = g_swallowed.size();
            return 1;
        }
    }
    return win::call_next_hook(g_hook, code, wparam, info);
}

std::atomic<win::HookHandle>& keyboard_hook_handle() {
    return g_hook;
}

std::atomic<uint64_t>& keyboard_renewal_checks() {
    static std::atomic<uint64_t> checks{0};
    return checks;
}

// Windows calls a low-level hook on the thread that installed it, through that thread's message
// loop. This function therefore needs a thread of its own and has to keep fetching messages.
void keyboard_hook_thread() {
    const uint64_t module = win::get_module_handle();
    g_hook = win::set_keyboard_ll_hook(&keyboard_hook_proc, module);
    (void)win::set_thread_timer(k_rehook_ms);
    win::Msg msg;
    // Ends when get_message answers 0, which a quit message brings about.
    while (win::get_message(msg) != 0) {
        if (msg.message != win::k_wm_timer) {
            continue;
        }
        // A renewal never splits a press: not while a Windows key or the tap key is held.
        const uint32_t tap = tap_key().load();
        if (!down(win::k_vk_lwin) && !down(win::k_vk_rwin) && (tap == 0 || !down(tap))) {
            // None of these keys is held now, so a press still on record has lost its release;
            // left standing, it would make the next keys count as Windows key combinations.
            g_win_down = false;
            g_tap_down_time = 0;
            // Windows can drop a slow low-level hook without notice, and this puts one back. The
            // new hook goes in before the old one is removed, so no key slips by; if installing
            // fails, the old handle stays.
            if (auto fresh = win::set_keyboard_ll_hook(&keyboard_hook_proc, module)) {
                if (g_hook != 0) {
                    (void)win::unhook_windows_hook(g_hook);
                }
                g_hook = fresh;
            }
        }
        // Counts each timer tick, also those where a held key put the renewal off.
        ++keyboard_renewal_checks();
    }
    // A hook ends with the thread that installed it.
    if (auto h = g_hook.exchange(0)) {
        (void)win::unhook_windows_hook(h);
    }
}

}  // namespace shell::wm
