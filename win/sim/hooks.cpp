// Thread queues, window-event and keyboard hooks, synthetic input and the Start menu. Keyboard
// hooks live in the process and see the keys its controls press; window-event hooks also hear
// the windows other processes change, through a journal of events below the root.
#include "win/hooks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/threads.h"
#include "win/processes.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"
#include "win/sim/wm_events.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"

namespace win {
namespace {

struct Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Msg> messages;
    std::deque<std::function<void()>> calls;
};

std::mutex g_queues_lock;
std::map<uint32_t, std::shared_ptr<Queue>>& queues() {
    static auto& q = *new std::map<uint32_t, std::shared_ptr<Queue>>;  // outlives exit-time callers
    return q;
}

// A thread's queue goes with the thread.
struct QueueOwner {
    uint32_t thread = 0;
    ~QueueOwner() {
        if (thread != 0) {
            std::lock_guard g(g_queues_lock);
            queues().erase(thread);
        }
    }
};

std::shared_ptr<Queue> own_queue() {
    thread_local QueueOwner owner;
    const uint32_t tid = current_thread_id();
    std::lock_guard g(g_queues_lock);
    auto& q = queues()[tid];
    if (!q) {
        q = std::make_shared<Queue>();
        owner.thread = tid;
    }
    return q;
}

std::shared_ptr<Queue> queue_of(uint32_t thread) {
    std::lock_guard g(g_queues_lock);
    auto it = queues().find(thread);
    return it == queues().end() ? nullptr : it->second;
}

bool post_call(uint32_t thread, std::function<void()> fn) {
    auto q = queue_of(thread);
    if (!q) {
        return false;
    }
    {
        std::lock_guard g(q->lock);
        q->calls.push_back(std::move(fn));
    }
    q->wake.notify_all();
    return true;
}

uint32_t clock_time() {
    return static_cast<uint32_t>(base::clock_ms());
}

// ---- hooks ----

std::atomic<HookHandle> g_next_hook{1};

struct WinHook {
    HookHandle id;
    uint32_t min;
    uint32_t max;
    WinEventProc proc;
    uint32_t thread;
    bool skip_own;
};
struct KeyHook {
    HookHandle id;
    LowLevelKeyboardProc proc;
    uint32_t thread;
};
std::mutex g_hooks_lock;
// Never destroyed: the journal's reader may still look at them while the process exits.
std::vector<WinHook>& g_win_hooks = *new std::vector<WinHook>;
std::vector<KeyHook> g_key_hooks;  // newest first

// ---- the keyboard as the system sees it ----

std::mutex g_keys_lock;
// Read without the lock: GetAsyncKeyState is called for every key a hook sees.
std::array<std::atomic<bool>, 256> g_down{};
std::vector<sim::SeenKey> g_seen;
bool g_win_held = false;
bool g_win_lone = false;
Hwnd g_start_menu = 0;
uint32_t g_start_menu_pid = 0;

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
        if (uint32_t generic = generic_of(vk)) {
            const uint32_t left = generic == k_vk_shift     ? k_vk_lshift
                                  : generic == k_vk_control ? k_vk_lcontrol
                                                            : k_vk_lmenu;
            set_down(generic, is_down(left) || is_down(left + 1));
        }
        const bool is_win = vk == k_vk_lwin || vk == k_vk_rwin;
        if (is_win && down) {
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
    if (hook.thread == current_thread_id()) {
        return hook.proc(k_hc_action, wparam, info);
    }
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
    const bool sys = alt || vk == k_vk_menu || vk == k_vk_lmenu || vk == k_vk_rmenu;
    const uint64_t wparam =
        down ? (sys ? k_wm_syskeydown : k_wm_keydown) : (sys ? k_wm_syskeyup : k_wm_keyup);
    std::vector<KeyHook> hooks;
    {
        std::lock_guard g(g_hooks_lock);
        hooks = g_key_hooks;
    }
    for (const auto& h : hooks) {
        if (call_key_hook(h, wparam, info) != 0) {
            return;
        }
    }
    system_key(vk, down, injected);
}

std::mutex g_timers_lock;
std::map<uint64_t, base::Generation> g_timers;
std::atomic<uint64_t> g_next_timer{1};

// ---- window events across processes ----
//
// Every process appends the window events its calls raise to one journal below the root, one
// line each ("pid event hwnd object child thread time"), written with a single append so lines
// never interleave. A process with window-event hooks reads what the others appended as soon as
// the file grows, as Windows hands out-of-context hooks the events of every process.

constexpr const char* k_events_file = "win-events.log";

std::filesystem::path events_path() {
    return sim::root() / "sim" / k_events_file;
}

void journal_event(uint32_t event, Hwnd hwnd, int32_t id_object, int32_t id_child, uint32_t thread,
                   uint32_t time) {
    const std::string line = std::to_string(current_pid()) + " " + std::to_string(event) + " " +
                             std::to_string(hwnd) + " " + std::to_string(id_object) + " " +
                             std::to_string(id_child) + " " + std::to_string(thread) + " " +
                             std::to_string(time) + "\n";
    int fd = ::open(events_path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

void deliver_event(uint32_t event, Hwnd hwnd, int32_t id_object, int32_t id_child, uint32_t thread,
                   uint32_t time);

// Where the reader stands: the journal of the current root, and the offset of its next line.
// A hook installed for another root moves it there, from the journal's end at that moment.
struct JournalReader {
    std::mutex lock;
    std::filesystem::path file;
    off_t offset = 0;
    int wake = -1;  // eventfd: the file changed under the reader
    bool started = false;
};
JournalReader& g_reader = *new JournalReader;  // never destroyed, as the hooks

off_t journal_size(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_size : 0;
}

// The complete lines appended since the reader's offset, by other processes, handed to the
// hooks; the offset moves past them.
void read_journal() {
    std::filesystem::path file;
    off_t offset = 0;
    {
        std::lock_guard g(g_reader.lock);
        file = g_reader.file;
        offset = g_reader.offset;
    }
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n =
            ::pread(fd, buffer, sizeof buffer, offset + static_cast<off_t>(text.size()));
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t end = text.rfind('\n');
    if (end == std::string::npos) {
        return;
    }
    {
        std::lock_guard g(g_reader.lock);
        if (g_reader.file != file || g_reader.offset != offset) {
            return;  // moved to another root meanwhile
        }
        g_reader.offset = offset + static_cast<off_t>(end + 1);
    }
    std::istringstream in(text.substr(0, end + 1));
    uint32_t pid = 0;
    uint32_t event = 0;
    Hwnd hwnd = 0;
    int32_t id_object = 0;
    int32_t id_child = 0;
    uint32_t thread = 0;
    uint32_t time = 0;
    const uint32_t own = current_pid();
    while (in >> pid >> event >> hwnd >> id_object >> id_child >> thread >> time) {
        if (pid != own) {
            deliver_event(event, hwnd, id_object, id_child, thread, time);
        }
    }
}

// Whether the file system's notes name the journal, or say that notes were lost or the folder
// went; other state files of the folder change far more often and are passed over.
bool journal_noted(int notify) {
    alignas(inotify_event) char buffer[4096];
    bool noted = false;
    for (;;) {
        const ssize_t n = ::read(notify, buffer, sizeof buffer);
        if (n <= 0) {
            return noted;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            noted = noted || (e->mask & (IN_IGNORED | IN_Q_OVERFLOW)) != 0 ||
                    (e->len > 0 && std::string_view(e->name) == k_events_file);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

// The reader's thread: woken by the file system when the journal changes, and by a hook
// installed for another root.
void watch_journal() {
    base::set_thread_name("vyre-sim-events");
    const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    int watch = -1;
    std::filesystem::path watched;
    bool due = true;
    for (;;) {
        std::filesystem::path file;
        int wake = -1;
        {
            std::lock_guard g(g_reader.lock);
            file = g_reader.file;
            wake = g_reader.wake;
        }
        if (notify >= 0 && (watch < 0 || file.parent_path() != watched)) {
            if (watch >= 0) {
                (void)::inotify_rm_watch(notify, watch);
            }
            watched = file.parent_path();
            watch = ::inotify_add_watch(notify, watched.c_str(), IN_MODIFY | IN_CREATE);
            due = true;
        }
        if (due) {
            read_journal();
        }
        pollfd fds[2] = {{notify, POLLIN, 0}, {wake, POLLIN, 0}};
        // Without a watch (no folder yet) the journal is looked at now and then instead.
        (void)::poll(fds, 2, watch < 0 ? 500 : -1);
        due = watch < 0 || (notify >= 0 && journal_noted(notify));
        uint64_t count = 0;
        while (wake >= 0 && ::read(wake, &count, sizeof count) > 0) {
            due = true;
        }
    }
}

// A hook is about to be installed: the reader follows the current root's journal from its end.
void follow_journal() {
    const auto file = events_path();
    bool start = false;
    int wake = -1;
    {
        std::lock_guard g(g_reader.lock);
        if (g_reader.file != file) {
            g_reader.file = file;
            g_reader.offset = journal_size(file);
        }
        if (!g_reader.started) {
            g_reader.started = true;
            g_reader.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            start = true;
        }
        wake = g_reader.wake;
    }
    if (start) {
        base::start_thread(watch_journal).detach();
    } else if (wake >= 0) {
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
}

}  // namespace

uint32_t current_thread_id() {
    return static_cast<uint32_t>(::gettid());
}

bool post_thread_message(uint32_t thread_id, uint32_t message, uint64_t wparam, int64_t lparam) {
    auto q = queue_of(thread_id);
    if (!q) {
        return false;
    }
    {
        std::lock_guard g(q->lock);
        q->messages.push_back({0, message, wparam, lparam});
    }
    q->wake.notify_all();
    return true;
}

int get_message(Msg& msg) {
    auto q = own_queue();
    std::unique_lock l(q->lock);
    for (;;) {
        if (!q->calls.empty()) {
            auto fn = std::move(q->calls.front());
            q->calls.pop_front();
            l.unlock();
            fn();
            l.lock();
            continue;
        }
        if (!q->messages.empty()) {
            msg = q->messages.front();
            q->messages.pop_front();
            return msg.message == k_wm_quit ? 0 : 1;
        }
        q->wake.wait(l);
    }
}

bool peek_message(Msg& msg) {
    auto q = own_queue();
    std::unique_lock l(q->lock);
    while (!q->calls.empty()) {
        auto fn = std::move(q->calls.front());
        q->calls.pop_front();
        l.unlock();
        fn();
        l.lock();
    }
    if (q->messages.empty()) {
        return false;
    }
    msg = q->messages.front();
    q->messages.pop_front();
    return true;
}

void post_quit_message(int exit_code) {
    auto q = own_queue();
    {
        std::lock_guard g(q->lock);
        q->messages.push_back({0, k_wm_quit, static_cast<uint64_t>(exit_code), 0});
    }
    q->wake.notify_all();
}

uint64_t set_thread_timer(uint32_t elapse_ms) {
    (void)own_queue();
    const uint32_t tid = current_thread_id();
    const uint64_t id = g_next_timer++;
    base::Generation gen;
    {
        std::lock_guard g(g_timers_lock);
        g_timers[id] = gen;
    }
    base::run_every(std::max<int64_t>(elapse_ms, 1), gen,
                    [tid, id] { (void)post_thread_message(tid, k_wm_timer, id, 0); });
    return id;
}

bool kill_thread_timer(uint64_t id) {
    std::lock_guard g(g_timers_lock);
    auto it = g_timers.find(id);
    if (it == g_timers.end()) {
        return false;
    }
    it->second.bump();
    g_timers.erase(it);
    return true;
}

HookHandle set_win_event_hook(uint32_t event_min, uint32_t event_max, WinEventProc proc, uint32_t,
                              uint32_t, uint32_t flags) {
    if (sim::detail::take_failure("SetWinEventHook") || proc == nullptr) {
        return 0;
    }
    (void)own_queue();
    follow_journal();
    const HookHandle id = g_next_hook++;
    std::lock_guard g(g_hooks_lock);
    g_win_hooks.push_back({id, event_min, event_max, proc, current_thread_id(),
                           (flags & k_winevent_skipownprocess) != 0});
    return id;
}

bool unhook_win_event(HookHandle hook) {
    std::lock_guard g(g_hooks_lock);
    auto it = std::find_if(g_win_hooks.begin(), g_win_hooks.end(),
                           [&](const WinHook& h) { return h.id == hook; });
    if (it == g_win_hooks.end()) {
        return false;
    }
    g_win_hooks.erase(it);
    return true;
}

uint64_t get_module_handle() {
    return 0x140000000;
}

HookHandle set_keyboard_ll_hook(LowLevelKeyboardProc proc, uint64_t) {
    if (sim::detail::take_failure("SetWindowsHookExW") || proc == nullptr) {
        return 0;
    }
    (void)own_queue();
    const HookHandle id = g_next_hook++;
    std::lock_guard g(g_hooks_lock);
    g_key_hooks.insert(g_key_hooks.begin(), {id, proc, current_thread_id()});
    return id;
}

bool unhook_windows_hook(HookHandle hook) {
    std::lock_guard g(g_hooks_lock);
    auto it = std::find_if(g_key_hooks.begin(), g_key_hooks.end(),
                           [&](const KeyHook& h) { return h.id == hook; });
    if (it == g_key_hooks.end()) {
        return false;
    }
    g_key_hooks.erase(it);
    return true;
}

// The stand-in walks the chain itself: every hook is asked in turn, so the next ones answer 0.
int64_t call_next_hook(HookHandle, int, uint64_t, const KbdLlHookStruct&) {
    return 0;
}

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
        if (is_down(left) || is_down(left + 1)) {
            return static_cast<int16_t>(0x8000);
        }
    }
    return is_down(vk) ? static_cast<int16_t>(0x8000) : int16_t{0};
}

namespace sim {

void press_key(uint32_t vk, bool down, uint32_t time) {
    key_event(vk, down, time == 0 ? clock_time() : time, false, false);
}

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
    return g_start_menu != 0 && is_window(g_start_menu);
}

void raise_win_event(uint32_t event, Hwnd hwnd, int32_t id_object, int32_t id_child) {
    detail::notify_window_event(event, hwnd, id_object, id_child);
}

namespace detail {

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

void notify_window_event(uint32_t event, Hwnd hwnd, int32_t id_object, int32_t id_child) {
    const uint32_t thread = current_thread_id();
    const uint32_t time = clock_time();
    journal_event(event, hwnd, id_object, id_child, thread, time);
    deliver_event(event, hwnd, id_object, id_child, thread, time);
}

}  // namespace detail
}  // namespace sim

namespace {

void deliver_event(uint32_t event, Hwnd hwnd, int32_t id_object, int32_t id_child, uint32_t thread,
                   uint32_t time) {
    std::vector<WinHook> hooks;
    {
        std::lock_guard g(g_hooks_lock);
        hooks = g_win_hooks;
    }
    if (hooks.empty()) {
        return;
    }
    const bool own = get_window_pid(hwnd) == current_pid();
    for (const auto& h : hooks) {
        if (event < h.min || event > h.max || (h.skip_own && own)) {
            continue;
        }
        (void)post_call(h.thread, [h, event, hwnd, id_object, id_child, thread, time] {
            h.proc(h.id, event, hwnd, id_object, id_child, thread, time);
        });
    }
}

}  // namespace
}  // namespace win
