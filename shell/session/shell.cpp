/*
 * Keeps a record of what the shell has changed on the desktop and puts it back on exit, after a
 * crash or at the next start. update_session changes the record in memory and writes it to the
 * session file under one lock, so that another process can undo the changes if this one dies. A
 * watchdog process waits for the shell to end and restores the file's record unless it is marked
 * clean. Hiding the Windows taskbar goes through the same record, with its original state also
 * kept in a file of its own, and a timed peek can show it for a while.
 */
#include "shell/session/shell.h"

#include <charconv>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/file.h"
#include "base/json.h"
#include "base/threads.h"
#include "base/utf.h"
#include "shell/platform/platform.h"
#include "shell/settings/settings.h"
#include "shell/settings/store.h"
#include "win/error.h"
#include "win/events.h"
#include "win/input.h"
#include "win/monitors.h"
#include "win/processes.h"
#include "win/session.h"
#include "win/shell.h"
#include "win/windows.h"

namespace shell::core {
namespace {

constexpr uint32_t k_dwmwa_border_color = 34;
constexpr uint32_t k_dwmwa_color_default = 0xFFFFFFFF;

// Guards g_current and this process's locked writes of the file. It is a timed mutex so that the
// crash path can give up waiting instead of hanging.
std::timed_mutex g_session_lock;
// Tells the crash path that its own thread already holds the lock; locking the mutex again from
// that thread would be undefined.
thread_local bool t_holding_session_lock = false;
// Empty until the first update_session, and again after forget_current_session.
std::optional<Session> g_current;

// The pointer keeps a peeking taskbar up while it is this close to the bottom of the screen.
constexpr int32_t k_peek_bottom_band = 80;

std::mutex g_peek_lock;
// The clock time in milliseconds from which the peek may end; empty when there is no peek.
std::optional<int64_t> g_peek_until;

// Rewrites the file; called with the session lock held.
void store_locked(const Session& s) {
    (void)write_session_file(s);
}

// The lock member is taken before the constructor body sets the flag, and the destructor body
// clears the flag before the member releases the lock, so the flag is true only while the lock is
// held.
struct SessionGuard {
    std::unique_lock<std::timed_mutex> lock{g_session_lock};
    SessionGuard() { t_holding_session_lock = true; }
    ~SessionGuard() { t_holding_session_lock = false; }
};

// Takes one optional plus sign and then digits only: "+12" gives 12, while an empty text, "-1",
// "++1" and "12x" give nothing.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Rejects both a value too large for T, such as 4294967296 for 32 bits, and text left over
    // after the digits.
    if (ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

// Shows the windows without activating them, so the user's focus stays where it is.
void show_taskbar_windows() {
    for (auto h : win::taskbar_windows()) {
        win::show_window(h, win::k_sw_showna);
    }
}

void set_appbar_state(int64_t tray, uint32_t state) {
    win::AppBarData d;
    d.hwnd = tray;
    d.lparam = state;
    win::app_bar_message(win::k_abm_setstate, d);
}

}  // namespace

std::optional<uint32_t> parse_u32(std::string_view text) {
    return parse_unsigned<uint32_t>(text);
}
std::optional<uint64_t> parse_u64(std::string_view text) {
    return parse_unsigned<uint64_t>(text);
}

std::filesystem::path session_path() {
    return platform::data_subdir("state") / "session.json";
}

std::optional<Session> load_session() {
    auto text = base::read_regular_file(session_path(), 1u << 20);
    if (!text)
        return std::nullopt;
    return parse_session(*text);
}

// Takes no lock itself: store_locked calls it with the session lock held, the watchdog's restore
// without it.
base::Status write_session_file(const Session& s) {
    return base::write_file_atomic(session_path(), session_json(s));
}

// The change runs with the session lock held, so it must not call update_session, current_session
// or anything else that takes this lock. The file is rewritten after each call, even if nothing
// changed.
void update_session(const std::function<void(Session&)>& change) {
    SessionGuard g;
    // The first change starts the record with this process's pid and boot id, by which a later
    // reader tells whose record it is and whether its window handles can still be valid.
    if (!g_current) {
        Session fresh;
        fresh.pid = win::current_pid();
        fresh.boot_id = win::boot_session_id();
        g_current = fresh;
    }
    change(*g_current);
    store_locked(*g_current);
}

std::optional<Session> current_session() {
    SessionGuard g;
    return g_current;
}

// Drops only the copy in memory; the file stays as it is, and the next update_session starts a
// fresh record.
void forget_current_session() {
    SessionGuard g;
    g_current.reset();
}

// Puts back what the record names but leaves the record itself alone; marking it clean is up to
// the caller. It takes no session lock, so the crash path can run it while holding one.
void restore_from_session(const Session& record) {
    for (auto h : record.hidden_windows) {
        // A window may have closed since it was recorded, so each handle is checked first.
        if (win::is_window(h))
            win::show_window(h, win::k_sw_showna);
    }
    for (auto h : record.bordered_windows) {
        if (win::is_window(h)) {
            uint32_t c = k_dwmwa_color_default;
            win::set_window_attribute(h, k_dwmwa_border_color,
                                      std::string(reinterpret_cast<const char*>(&c), 4));
        }
    }
    // Either sign of a hidden taskbar brings back its saved state too; otherwise the windows are
    // only shown and the auto-hide state is not touched.
    if (record.prev_taskbar_state || record.taskbar_hidden) {
        restore_windows_taskbar(record.prev_taskbar_state);
    } else {
        show_taskbar_windows();
    }
    if (record.live_wallpaper) {
        win::refresh_desktop_wallpaper();
    }
    if (record.display_temp) {
        win::change_display_settings_reset();
    }
}

namespace {

// With clean_exit set, the watchdog and the next start both skip the record.
void mark_clean(Session& s) {
    s.hidden_windows.clear();
    s.bordered_windows.clear();
    s.prev_taskbar_state.reset();
    s.taskbar_hidden = false;
    s.display_temp = false;
    s.clean_exit = true;
}

}  // namespace

void restore_shell() {
    std::optional<Session> copy;
    {
        // The lock is held only for the copy, so other threads are not kept waiting while windows
        // are being restored.
        SessionGuard g;
        copy = g_current;
    }
    if (!copy)
        return;
    restore_from_session(*copy);
    mark_clean(*copy);
    SessionGuard g;
    store_locked(*copy);
    g_current = *copy;
}

// Must not block for long in a dying process. It works from memory if this thread holds the lock
// or gets it within 500 ms, and from the file otherwise. In that last case the file is not marked
// clean, so the watchdog restores it once more after the process ends.
void restore_shell_from_crash() {
    if (t_holding_session_lock) {
        // This thread died while changing the record: what it holds is current enough.
        if (!g_current)
            return;
        Session copy = *g_current;
        restore_from_session(copy);
        mark_clean(copy);
        store_locked(copy);
        return;
    }
    std::unique_lock l(g_session_lock, std::defer_lock);
    if (!l.try_lock_for(std::chrono::milliseconds(500))) {
        // Another thread is stuck holding the lock: restore from the file instead.
        auto rec = load_session();
        if (rec)
            restore_from_session(*rec);
        return;
    }
    std::optional<Session> copy = g_current;
    l.unlock();
    if (!copy)
        return;
    restore_from_session(*copy);
    mark_clean(*copy);
    // If the lock cannot be had again, the file keeps the unclean record and the watchdog repeats
    // the restore.
    if (l.try_lock_for(std::chrono::milliseconds(500))) {
        store_locked(*copy);
        g_current = *copy;
    }
}

namespace {

// Long enough for a launcher and a watchdog to start on a loaded machine; only a watchdog that
// never comes costs the whole wait.
constexpr uint32_t k_watchdog_ready_ms = 15000;

bool spawn_copy(const std::string& exe, const std::string& switch_text, uint32_t pid) {
    std::vector<std::string> args{switch_text, std::to_string(pid)};
    // A job may refuse to let a child break away, which fails the whole start, so a second try
    // goes without that flag; the child then stays in the job.
    auto r =
        win::create_process(exe, args, win::k_create_breakaway_from_job | win::k_create_no_window);
    if (!r) {
        r = win::create_process(exe, args, win::k_create_no_window);
    }
    return r.ok();
}

// The watchdog's part once pid has ended: an unclean record of pid is restored and marked clean,
// keeping nothing of what it put back.
void restore_unclean_record(uint32_t pid) {
    auto rec = load_session();
    // Another pid means that a different shell has written its record since, and that one must not
    // be undone.
    if (!rec || rec->pid != pid || rec->clean_exit)
        return;
    restore_from_session(*rec);
    mark_clean(*rec);
    (void)write_session_file(*rec);
}

}  // namespace

// Both sides build the name from the shell's pid: start_watchdog creates the event and
// run_watchdog sets it. The Local prefix limits it to one Windows session, so both must run in the
// same one.
std::string watchdog_ready_event(uint32_t pid) {
    return "Local\\Vyreshell-watchdog-" + std::to_string(pid);
}

void spawn_watchdog(const std::string& switch_text, uint32_t pid) {
    auto exe = win::current_exe_native_path();
    if (!exe)
        return;
    (void)spawn_copy(*exe, switch_text, pid);
}

namespace {

std::optional<std::string> watchdog_program() {
    auto own = win::current_exe_native_path();
    if (!own)
        return std::nullopt;
    // The small watchdog program beside this one; without it, a copy of this program watches.
    std::filesystem::path own_path(*own);
    // Keeps this program's own extension, so an .exe looks for vyrewatchdog.exe.
    auto beside = own_path.parent_path() / ("vyrewatchdog" + own_path.extension().string());
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec))
        return beside.string();
    return own;
}

}  // namespace

// Blocks until the watchdog reports ready, at most 15 seconds. True needs the event, the launch
// and the signal; if only the event could not be made, the watchdog is still launched but the
// result is false.
bool start_watchdog(uint32_t pid, const std::optional<std::string>& exe) {
    auto path = exe ? exe : watchdog_program();
    if (!path)
        return false;
    // Made before the launcher starts, so the watchdog always finds it.
    auto ready = win::create_named_event(watchdog_ready_event(pid));
    if (!spawn_copy(*path, "--watchdog-launch", pid))
        return false;
    return ready && ready->wait(k_watchdog_ready_ms);
}

namespace {

std::mutex g_watchdog_start_lock;
// Not valid until the first start; from then on it holds that start's result for good.
std::shared_future<bool> g_watchdog_start;

}  // namespace

void start_watchdog_in_background(uint32_t pid, const std::optional<std::string>& exe) {
    std::lock_guard g(g_watchdog_start_lock);
    // Only the first call starts a watchdog; later ones return at once, even if that start failed.
    if (g_watchdog_start.valid())
        return;
    auto done = std::make_shared<std::promise<bool>>();
    g_watchdog_start = done->get_future().share();
    try {
        // The detached thread can outlive this call, so it holds copies of the arguments and
        // shares ownership of the promise.
        base::start_thread([done, pid, exe] { done->set_value(start_watchdog(pid, exe)); },
                           "watchdog start")
            .detach();
    } catch (const std::system_error&) {
        // Without a thread the start runs here, as it did before it moved off this thread.
        done->set_value(start_watchdog(pid, exe));
    }
}

// Waits for a start still under way; false if none was begun.
bool watchdog_started() {
    std::shared_future<bool> start;
    {
        // Copies the future so that the wait happens outside the lock.
        std::lock_guard g(g_watchdog_start_lock);
        start = g_watchdog_start;
    }
    return start.valid() && start.get();
}

void run_watchdog(const std::string& pid_text) {
    auto pid = parse_u32(pid_text);
    if (!pid)
        return;
    // The process is opened before the ready event is set: once the shell hears the signal, the
    // watchdog already holds a handle and cannot miss its end.
    auto proc = win::open_process(*pid, win::k_synchronize);
    if (!proc) {
        // A process that cannot be opened has ended already, unless it was refused to us.
        if (win::last_error() != win::k_error_access_denied)
            restore_unclean_record(*pid);
        return;
    }
    (void)win::set_named_event(watchdog_ready_event(*pid));
    // A failed wait does not prove that the shell has ended, so nothing is restored.
    if (!win::wait_for_exit(*proc))
        return;
    restore_unclean_record(*pid);
}

void restore_previous_session() {
    auto rec = load_session();
    if (!rec || rec->clean_exit)
        return;
    uint32_t own = win::current_pid();
    // A pid of 0 names no process, and this process's own pid was merely reused, so neither can
    // belong to another running shell.
    if (rec->pid != 0 && rec->pid != own) {
        if (auto p = win::open_process(rec->pid, win::k_process_query_limited_information)) {
            auto path = win::query_full_image_name(*p, 1024);
            auto code = win::get_exit_code(*p);
            // A process object can still be opened after its end, hence the exit code check; the
            // file name check rules out another program that got the same pid. Only a shell still
            // running keeps its record untouched.
            if (path && code && *code == win::k_still_active) {
                auto lower = base::to_lower(*path);
                if (lower.size() >= 13 && lower.ends_with("vyreshell.exe")) {
                    return;
                }
            }
        }
    }
    Session record = *rec;
    // After a reboot the handles of the record name unrelated windows: leave them alone. Only a
    // known other boot says so; a record of an older version has no boot id, and an unreadable
    // current id proves nothing, so their windows are still shown again.
    auto boot = win::boot_session_id();
    if (record.boot_id && boot && *record.boot_id != *boot) {
        record.hidden_windows.clear();
        record.bordered_windows.clear();
    }
    restore_from_session(record);
}

// Taskbar.

std::optional<int64_t> find_taskbar_window() {
    return win::find_window("Shell_TrayWnd");
}

std::vector<int64_t> taskbar_windows() {
    return win::taskbar_windows();
}

std::filesystem::path taskbar_original_path() {
    return platform::data_subdir("state") / "taskbar-original.json";
}

std::optional<uint32_t> read_taskbar_original() {
    auto text = base::read_regular_file(taskbar_original_path(), 4096);
    if (!text)
        return std::nullopt;
    std::string_view t = *text;
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && ws(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && ws(t.back()))
        t.remove_suffix(1);
    return parse_u32(t);
}

bool bottom_edge_is_taskbar() {
    return settings::settings_snapshot()->bar.bottomEdge == "taskbar";
}

void hide_windows_taskbar() {
    auto tray = find_taskbar_window();
    if (!tray)
        return;
    // The state on file wins over the current one: after a crash the taskbar may still have the
    // auto-hide set here, and reading it again would save that as the original.
    auto original = read_taskbar_original();
    if (!original) {
        win::AppBarData d;
        d.hwnd = *tray;
        original = static_cast<uint32_t>(win::app_bar_message(win::k_abm_getstate, d));
        (void)base::write_file_atomic(taskbar_original_path(), std::to_string(*original));
    }
    // Recorded before the taskbar is touched, so a crash in between can still be undone. A
    // repeated call keeps the state saved first.
    update_session([&](Session& s) {
        if (!s.taskbar_hidden) {
            s.prev_taskbar_state = *original;
            s.taskbar_hidden = true;
        }
    });
    set_appbar_state(*tray, win::k_abs_autohide);
    // If the bottom edge belongs to the taskbar, its windows stay shown and auto-hide slides them
    // in; otherwise they are hidden altogether.
    bool slide_in = bottom_edge_is_taskbar();
    for (auto h : win::taskbar_windows()) {
        win::show_window(h, slide_in ? win::k_sw_showna : win::k_sw_hide);
    }
}

void restore_windows_taskbar(std::optional<uint32_t> saved) {
    auto from_file = read_taskbar_original();
    // The file comes first, then the recorded state, then 0, which means no auto-hide.
    uint32_t state = from_file ? *from_file : saved.value_or(0);
    if (auto tray = find_taskbar_window()) {
        set_appbar_state(*tray, state);
    }
    show_taskbar_windows();
    std::error_code ec;
    // Removed last, so that the next hide reads the taskbar's state afresh; a missing file is no
    // error here.
    std::filesystem::remove(taskbar_original_path(), ec);
}

void give_taskbar_back() {
    std::optional<uint32_t> saved;
    // Takes the saved state out of the record under the lock and restores after releasing it.
    update_session([&](Session& s) {
        saved = s.prev_taskbar_state;
        s.prev_taskbar_state.reset();
        s.taskbar_hidden = false;
    });
    restore_windows_taskbar(saved);
}

void peek_windows_taskbar(uint32_t seconds) {
    {
        // The deadline is set before the windows appear, or taskbar_keeper could hide them again
        // at once. Widening the seconds first keeps the product from overflowing 32 bits.
        std::lock_guard g(g_peek_lock);
        g_peek_until = base::clock_ms() + static_cast<int64_t>(seconds) * 1000;
    }
    show_taskbar_windows();
}

std::optional<int64_t> taskbar_peek_until() {
    std::lock_guard g(g_peek_lock);
    return g_peek_until;
}

// Returns true once for each peek, when the time is up and the pointer has left the bottom band.
// On a screen 1080 high, a pointer below y = 1000 keeps the peek going; an unreadable position
// counts as (0, 0) and does not.
bool end_taskbar_peek_if_due() {
    std::lock_guard g(g_peek_lock);
    if (!g_peek_until || base::clock_ms() < *g_peek_until)
        return false;
    win::Point at = win::get_cursor_pos().value_or(win::Point{});
    if (at.y > win::get_system_metric(win::k_sm_cyscreen) - k_peek_bottom_band)
        return false;
    g_peek_until.reset();
    return true;
}

// Hides taskbar windows that have become visible again. It stands back during a peek, when the
// record does not say hidden, and when the bottom edge belongs to the taskbar, except in game
// mode, which hides them even then.
void taskbar_keeper(bool game_mode) {
    if (taskbar_peek_until())
        return;
    if (!game_mode && bottom_edge_is_taskbar())
        return;
    auto rec = current_session();
    if (!rec || !rec->taskbar_hidden)
        return;
    for (auto h : win::taskbar_windows()) {
        if (win::is_window_visible(h))
            win::show_window(h, win::k_sw_hide);
    }
}

}  // namespace shell::core
