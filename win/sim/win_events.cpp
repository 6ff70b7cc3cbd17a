// Window-event hooks. They hear the events of this process's window calls and, through a journal
// of events below the root, those of the windows other processes change.
#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/threads.h"
#include "win/hooks.h"
#include "win/processes.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"
#include "win/sim/thread_queues.h"
#include "win/sim/wm_events.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"

namespace win {
namespace {

using namespace sim::detail;

struct WinHook {
    HookHandle id;
    uint32_t min;
    uint32_t max;
    WinEventProc proc;
    uint32_t thread;
    bool skip_own;
};
std::mutex g_event_hooks_lock;
// Never destroyed: the journal's reader may still look at them while the process exits.
std::vector<WinHook>& g_win_hooks = *new std::vector<WinHook>;

void deliver_event(uint32_t event, Hwnd hwnd, int32_t id_object, int32_t id_child, uint32_t thread,
                   uint32_t time) {
    std::vector<WinHook> hooks;
    {
        std::lock_guard g(g_event_hooks_lock);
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

HookHandle set_win_event_hook(uint32_t event_min, uint32_t event_max, WinEventProc proc, uint32_t,
                              uint32_t, uint32_t flags) {
    if (sim::detail::take_failure("SetWinEventHook") || proc == nullptr) {
        return 0;
    }
    make_thread_queue();
    follow_journal();
    const HookHandle id = next_hook_handle();
    std::lock_guard g(g_event_hooks_lock);
    g_win_hooks.push_back({id, event_min, event_max, proc, current_thread_id(),
                           (flags & k_winevent_skipownprocess) != 0});
    return id;
}

bool unhook_win_event(HookHandle hook) {
    std::lock_guard g(g_event_hooks_lock);
    return sim::detail::erase_hook(g_win_hooks, hook);
}

namespace sim {

void raise_win_event(uint32_t event, Hwnd hwnd, int32_t id_object, int32_t id_child) {
    detail::notify_window_event(event, hwnd, id_object, id_child);
}

namespace detail {

void notify_window_event(uint32_t event, Hwnd hwnd, int32_t id_object, int32_t id_child) {
    const uint32_t thread = current_thread_id();
    const uint32_t time = clock_time();
    journal_event(event, hwnd, id_object, id_child, thread, time);
    deliver_event(event, hwnd, id_object, id_child, thread, time);
}

}  // namespace detail
}  // namespace sim
}  // namespace win
