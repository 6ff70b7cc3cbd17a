// The window manager's thread: the windows it manages, the events it hears, the commands it takes
// from its queue and the state it publishes.
#include "shell/wm/wm.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>

#include "base/json.h"
#include "base/threads.h"
#include "shell/events/events.h"
#include "shell/settings/store.h"
#include "shell/wm/internal.h"
#include "win/hooks.h"
#include "win/input.h"
#include "win/processes.h"
#include "win/windows.h"

namespace shell::wm {
namespace {

// Runs the window manager as a single loop on its own thread. Hook callbacks only queue events and
// wake the loop; each turn lays out and publishes what the previous one marked dirty, waits for a
// message, then works through the queued events and commands. Handlers change the WindowManager
// and set layout_dirty or state_dirty, so a burst of changes ends in one layout and one published
// state. The manager belongs to its thread; other threads read the published JSON under a lock.
constexpr uint32_t k_no_color = 0xFFFFFFFF;

// Guards the two values below, which publish replaces together.
std::mutex g_state_lock;
std::optional<std::string> g_state_json;
std::optional<std::string> g_state_title;

// Guards the time of the last start menu swap, apart from the published state.
std::mutex g_swap_lock;
std::optional<int64_t> g_swap_last;  // the timer service's clock, ms

// The manager of this thread, for the event callback.
thread_local WindowManager* t_manager = nullptr;

std::string lower(std::string s) {
    for (auto& c : s) {
        // The cast matters: tolower is undefined for negative values, which bytes above 127 would
        // be with a signed char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Runs on the manager's thread while it waits for messages. It keeps only events about a window as
// a whole, with object and child both 0, and drops those of the controls inside. The work is left
// to handle_events, and the posted message makes get_message return so that the loop gets there.
void win_event_callback(win::HookHandle, uint32_t event, Hwnd hwnd, int32_t id_object,
                        int32_t id_child, uint32_t, uint32_t) {
    if (hwnd == 0 || id_object != 0 || id_child != 0 || t_manager == nullptr) {
        return;
    }
    t_manager->events.emplace_back(event, hwnd);
    (void)win::post_thread_message(win::current_thread_id(), k_wm_wake, 0, 0);
}

// The pointer leads into m.windows, so adding or removing a managed window makes it invalid.
ManagedWindow* find_managed(WindowManager& m, Hwnd hwnd) {
    auto it = std::find_if(m.windows.begin(), m.windows.end(),
                           [&](const ManagedWindow& w) { return w.hwnd == hwnd; });
    return it == m.windows.end() ? nullptr : &*it;
}

// Windows accepts a border colour from build 22000 on. A host that can't tell its build counts as
// unsupported.
bool border_supported(const WindowManager& m) {
    return m.host.windows_build && m.host.windows_build() >= 22000;
}

void replace_table(const WmConfigCommand& c, std::string_view hotkey) {
    replace_hotkey_bindings(build_hotkey_bindings(c.workspaces, c.tiling, hotkey));
}

// Handles the end of a drag: a tiled window dropped with the cursor over another tile trades
// places with it.
void drag_swap(WindowManager& m, Hwnd hwnd) {
    auto* w = find_managed(m, hwnd);
    if (!m.config.tiling || w == nullptr || w->floating) {
        return;
    }
    if (auto cursor = win::get_cursor_pos()) {
        for (auto& other : m.windows) {
            if (other.hwnd == hwnd || other.workspace != m.current || other.floating) {
                continue;
            }
            auto r = win::get_window_rect(other.hwnd);
            // Right and bottom edges are excluded, so a point on the line between two touching
            // tiles belongs to one of them.
            if (r && r->left <= cursor->x && cursor->x < r->right && r->top <= cursor->y &&
                cursor->y < r->bottom) {
                // Swaps whole entries, so each window keeps its own workspace and floating flag
                // and only the places in the list change.
                std::swap(*w, other);
                break;
            }
        }
    }
    // Set even without a swap, so that a window dropped elsewhere goes back to its tile.
    m.layout_dirty = true;
}

// Closes Windows' start menu and opens the shell's own in its place.
void start_menu_swap(WindowManager& m) {
    {
        std::lock_guard g(g_swap_lock);
        const int64_t now = base::clock_ms();
        // A second request within a second is dropped: a difference of 999 ms gives 0 here, 1000
        // ms gives 1 and passes.
        if (g_swap_last && (now - *g_swap_last) / 1000 == 0) {
            return;
        }
        g_swap_last = now;
    }
    // Asked again because the event was queued and the foreground may have changed since. The
    // Escape below would otherwise reach another application.
    if (!is_start_menu_window(win::get_foreground_window())) {
        return;
    }
    (void)win::send_input({{static_cast<uint16_t>(win::k_vk_escape), 0},
                           {static_cast<uint16_t>(win::k_vk_escape), win::k_keyeventf_keyup}});
    // The shell's own menu opens once Windows' has gone, unless it is already up.
    WmHost host = m.host;
    // The callback holds its own copy of the host, because it runs after this function has
    // returned and must not rely on the manager.
    base::run_after(150, [host] {
        if (!host.toggle_start_menu) {
            return;
        }
        if (host.window) {
            auto w = host.window("start");
            if (w && w->visible.ok() && *w->visible) {
                return;
            }
        }
        if (host.spawn) {
            (void)host.spawn("vyre-start-swap", host.toggle_start_menu);
        }
    });
}

// Follows a change of the foreground window. The steps build on each other: an unknown window is
// managed first, then brought to the current workspace, and only then recorded as focused, so that
// last_focused and the border see it as managed.
void foreground(WindowManager& m, Hwnd w) {
    // The start menu is handled and left here, so it does not become the focused window.
    if (win_key_opens_start().load() && !full_screen_now() && is_start_menu_window(w)) {
        start_menu_swap(m);
        return;
    }
    if (!is_managed(m, w)) {
        manage_window(m, w);
    }
    if (auto* mw = find_managed(m, w); mw && mw->workspace != m.current) {
        // A window activated from another workspace moves to the current one; the workspace itself
        // does not change. Taking it out of hidden lets its later hide and show events count
        // again.
        mw->workspace = m.current;
        m.hidden.erase(w);
        sync_session_windows(m);
        m.layout_dirty = true;
    }
    set_focused_window(m, w);
    m.state_dirty = true;
}

// Builds the state as JSON, stores it for readers and sends it to the host. The foreground window
// is asked for afresh and may differ from m.focused.
void publish(WindowManager& m) {
    std::array<bool, 9> occupied{};
    for (const auto& w : m.windows) {
        // There are nine places, so a higher workspace number must not be used as an index.
        if (w.workspace < 9) {
            occupied[w.workspace] = true;
        }
    }
    const Hwnd f = win::get_foreground_window();
    std::string title;
    std::string exe;
    // Title and executable stay empty while the shell itself, a window hidden by the manager or
    // one of an excluded class is in front.
    if (f != 0 && window_pid(f) != m.own_pid && !m.hidden.count(f) &&
        !is_excluded_class(window_class_name(f))) {
        title = window_title(f);
        exe = exe_name_of(window_pid(f));
    }
    base::Json occ = base::Json::array();
    for (bool o : occupied) {
        occ.push_back(o);
    }
    // Put together by hand, which fixes the order of the keys. Titles may hold broken UTF-8; the
    // replace handler substitutes such bytes where the default would throw.
    const std::string json =
        "{\"active\":" + std::to_string(m.current) + ",\"occupied\":" + occ.dump() + ",\"title\":" +
        base::Json(title).dump(-1, ' ', false, base::Json::error_handler_t::replace) +
        ",\"exe\":" + base::Json(exe).dump(-1, ' ', false, base::Json::error_handler_t::replace) +
        ",\"layout\":" +
        base::Json(m.config.tiling ? m.config.layout : "floating")
            .dump(-1, ' ', false, base::Json::error_handler_t::replace) +
        ",\"tiling\":" + (m.config.tiling ? "true" : "false") +
        ",\"workspaces\":" + (m.config.workspaces ? "true" : "false") + "}";
    {
        // The lock ends with this block, before emit, so a listener that reads the state back
        // doesn't wait on it forever.
        std::lock_guard g(g_state_lock);
        g_state_json = json;
        // Kept so that a later title event can be compared with what was last published.
        g_state_title = title;
    }
    if (m.host.emit) {
        m.host.emit("wm://state", json);
    }
}

// Takes over new settings and undoes what a switched-off feature left behind on the windows.
void run_config(WindowManager& m, const WmConfigCommand& c) {
    // Read before the next line overwrites it, since the clean-up below depends on the change from
    // on to off.
    const bool had_workspaces = m.config.workspaces;
    m.config = c;
    m.accent_color = c.accent;
    m.border_color = c.border;
    replace_table(c, c.hotkey);
    if (had_workspaces && !c.workspaces) {
        // Without workspaces everything lives on workspace 0. The hidden windows are shown without
        // being activated, so the focus stays where it is.
        for (auto& w : m.windows) {
            w.workspace = 0;
        }
        for (Hwnd h : m.hidden) {
            (void)win::show_window(h, win::k_sw_showna);
        }
        m.hidden.clear();
        m.current = 0;
    }
    if (c.focusBorder) {
        if (m.focused != 0) {
            // Replays the focus, so that the focused window gets its border in the new accent
            // colour, or its first border if the feature was just switched on.
            const Hwnd was = m.focused;
            m.focused = 0;
            set_focused_window(m, was);
        }
    } else {
        for (Hwnd h : m.bordered) {
            set_window_border_color(h, k_no_color);
        }
        m.bordered.clear();
    }
    // Comes after hidden and bordered have settled, so the session gets the final sets.
    sync_session_windows(m);
    m.layout_dirty = true;
    m.state_dirty = true;
}

}  // namespace

bool is_managed(const WindowManager& m, Hwnd hwnd) {
    return std::any_of(m.windows.begin(), m.windows.end(),
                       [&](const ManagedWindow& w) { return w.hwnd == hwnd; });
}

// Adds a window at the end of the list, and so to the last tile, on the current workspace. Windows
// already managed and those the filter refuses are ignored, which lets callers pass whatever an
// event names. Needs own_pid to be set.
void manage_window(WindowManager& m, Hwnd hwnd) {
    if (is_managed(m, hwnd) || !window_filter(hwnd, m.own_pid, false)) {
        return;
    }
    const int64_t style = win::get_window_long_ptr(hwnd, win::k_gwl_style);
    // A window without a sizing frame or a maximise box is not made for arbitrary sizes, so it
    // floats and the rules needn't be consulted.
    bool floating = !(style & win::k_ws_thickframe) || !(style & win::k_ws_maximizebox);
    if (!floating) {
        const std::string exe = lower(exe_name_of(window_pid(hwnd)));
        const std::string cls = lower(window_class_name(hwnd));
        const std::string title = lower(window_title(hwnd));
        for (const auto& rule : m.config.floatRules) {
            const std::string r = lower(rule);
            // An empty rule would match windows with no title or with an unreadable process name.
            if (r.empty()) {
                continue;
            }
            // Compares whole names without regard to case, and the ".exe" may be left out: the
            // rule "Calc" matches calc.exe but not calculator.exe.
            if (r == exe || r == cls || r == title || r + ".exe" == exe) {
                floating = true;
                break;
            }
        }
    }
    m.windows.push_back({hwnd, m.current, floating});
    m.layout_dirty = true;
    m.state_dirty = true;
}

void unmanage_window(WindowManager& m, Hwnd hwnd) {
    auto it = std::find_if(m.windows.begin(), m.windows.end(),
                           [&](const ManagedWindow& w) { return w.hwnd == hwnd; });
    if (it == m.windows.end()) {
        return;
    }
    m.windows.erase(it);
    // The handle leaves both sets before the sync, so the session doesn't go on naming a window
    // that is no longer managed.
    m.hidden.erase(hwnd);
    m.bordered.erase(hwnd);
    sync_session_windows(m);
    m.layout_dirty = true;
    m.state_dirty = true;
}

// Records the focus and moves the accent border along with it. Unmanaged windows are recorded too,
// but get no border and no place in last_focused.
void set_focused_window(WindowManager& m, Hwnd hwnd) {
    const Hwnd prev = m.focused;
    m.focused = hwnd;
    const bool managed = is_managed(m, hwnd);
    if (managed && m.current < 9) {
        m.last_focused[m.current] = hwnd;
    }
    // Checked after the bookkeeping, so focus is tracked even where borders are off or
    // unsupported.
    if (!m.config.focusBorder || !border_supported(m)) {
        return;
    }
    // The window that loses focus gets the plain border colour, provided it had been given a
    // border before.
    if (prev != 0 && prev != hwnd && m.bordered.count(prev)) {
        set_window_border_color(prev, m.border_color);
    }
    if (managed) {
        set_window_border_color(hwnd, m.accent_color);
        // insert reports true only for a window new to the set, so the session isn't told again at
        // each change of focus.
        if (m.bordered.insert(hwnd).second) {
            sync_session_windows(m);
        }
    }
}

// Hands over both sets complete, not as differences, so it has to be called after every change to
// either.
void sync_session_windows(WindowManager& m) {
    if (!m.host.sync_session) {
        return;
    }
    std::vector<int64_t> hidden(m.hidden.begin(), m.hidden.end());
    std::vector<int64_t> bordered(m.bordered.begin(), m.bordered.end());
    m.host.sync_session(hidden, bordered);
}

// Prepares the manager on the calling thread, which has to be the one that then runs the message
// loop, since the hooks deliver their events there.
void start_manager(WindowManager& m) {
    // Set before the hooks, because the callback drops events while it is null.
    t_manager = &m;
    wm_thread_id().store(win::current_thread_id());
    const auto s = settings::load_settings();
    replace_hotkey_bindings(build_hotkey_bindings(s.wm.workspaces, s.wm.tiling, s.launcher.hotkey));
    // The running manager's, for the rest of the process; a later start takes its place.
    static base::Lease& full_screen = *new base::Lease();
    full_screen = give_full_screen_source(m.host.full_screen);
    // First and last event of each hook. The narrow ranges keep out the many events in between
    // that the manager has no use for.
    static constexpr std::pair<uint32_t, uint32_t> k_ranges[] = {
        {win::k_event_system_foreground, win::k_event_system_foreground},
        {win::k_event_system_movesizeend, win::k_event_system_movesizeend},
        {win::k_event_system_minimizestart, win::k_event_system_minimizeend},
        {win::k_event_object_destroy, win::k_event_object_hide},
        {win::k_event_object_namechange, win::k_event_object_namechange},
        {win::k_event_object_cloaked, win::k_event_object_uncloaked},
    };
    // The hooks stand before the existing windows are gathered, so one that opens meanwhile isn't
    // missed; if it turns up twice, manage_window ignores the second time. A hook that can't be
    // set is left out, and the rest still work.
    for (const auto& [lo, hi] : k_ranges) {
        if (auto h = win::set_win_event_hook(
                lo, hi, &win_event_callback, 0, 0,
                win::k_winevent_outofcontext | win::k_winevent_skipownprocess)) {
            m.hooks.push_back(h);
        }
    }
    m.config.layout = s.wm.layout;
    m.config.terminal = s.wm.terminal;
    m.config.floatRules = s.wm.floatRules;
    m.config.gapInner = s.wm.gapInner;
    m.config.gapOuter = s.wm.gapOuter;
    m.config.masterRatio = s.wm.masterRatio;
    m.config.workspaces = s.wm.workspaces;
    m.config.tiling = s.wm.tiling;
    m.config.focusBorder = s.wm.focusBorder;
    m.config.hotkey = s.launcher.hotkey;
    m.accent_color = m.host.color_value ? m.host.color_value(s.theme.accent) : k_no_color;
    m.border_color = m.host.color_value ? m.host.color_value(s.theme.border) : k_no_color;
    m.config.accent = m.accent_color;
    m.config.border = m.border_color;
    // Needed by the window filter, so it comes before the first manage_window.
    m.own_pid = win::current_pid();
    m.layout_dirty = m.state_dirty = true;
    const auto all = top_level_windows();
    // Walked backwards, so the window enumerated last takes the first place in the list and with
    // it the first tile.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        manage_window(m, *it);
    }
    // Comes after the gathering, because a window gets its border and its entry in last_focused
    // only once it is managed.
    if (Hwnd fg = win::get_foreground_window()) {
        set_focused_window(m, fg);
    }
}

// Has to run on the thread that called start_manager, as Windows lets only that thread remove its
// hooks.
void stop_manager(WindowManager& m) {
    for (auto h : m.hooks) {
        (void)win::unhook_win_event(h);
    }
    m.hooks.clear();
    t_manager = nullptr;
}

// Empties the queue in order of arrival, including events that come in while earlier ones are
// handled. Listeners are told once at the end, and not at all if there were only title changes.
void handle_events(WindowManager& m) {
    bool windows_changed = false;
    while (!m.events.empty()) {
        const auto [event, hwnd] = m.events.front();
        m.events.pop_front();
        windows_changed = windows_changed || event != win::k_event_object_namechange;
        switch (event) {
            case win::k_event_object_destroy:
                unmanage_window(m, hwnd);
                break;
            case win::k_event_object_hide:
            case win::k_event_object_cloaked:
                // Windows in hidden were hidden by the manager itself. Treating that as a closing
                // would drop them from their workspace.
                if (!m.hidden.count(hwnd)) {
                    unmanage_window(m, hwnd);
                }
                break;
            case win::k_event_object_show:
            case win::k_event_system_minimizeend:
            case win::k_event_object_uncloaked:
                // The counterpart for windows that appear: one the manager keeps hidden is not to
                // be laid out because of a stray event.
                if (m.hidden.count(hwnd)) {
                    break;
                }
                if (is_managed(m, hwnd)) {
                    // Already known, such as a window back from being minimised: it keeps its
                    // place in the list and needs only a new layout.
                    m.layout_dirty = true;
                } else {
                    manage_window(m, hwnd);
                }
                break;
            case win::k_event_system_minimizestart:
                if (is_managed(m, hwnd)) {
                    // The window stays managed, and the next layout gives its space to the others.
                    m.layout_dirty = true;
                }
                break;
            case win::k_event_object_namechange:
                // Only the focused window's title matters, and only if it differs from the
                // published one, so a program that keeps setting the same title causes no new
                // state.
                if (hwnd == m.focused) {
                    const std::string title = window_title(hwnd);
                    std::lock_guard g(g_state_lock);
                    if (!g_state_title || *g_state_title != title) {
                        m.state_dirty = true;
                    }
                }
                break;
            case win::k_event_system_movesizeend:
                drag_swap(m, hwnd);
                break;
            case win::k_event_system_foreground:
                foreground(m, hwnd);
                break;
            default:
                break;
        }
    }
    if (windows_changed) {
        events::window_events().publish();
    }
}

void handle_commands(WindowManager& m) {
    // Empties the queue in one go, so several commands lead to a single flush.
    while (auto c = take_wm_command()) {
        if (c->kind == WmCommand::Kind::Config) {
            run_config(m, c->config);
        } else {
            run_wm_action(m, c->code, c->arg);
        }
    }
}

// Does the work that the handlers have marked.
void flush(WindowManager& m) {
    if (m.layout_dirty) {
        // Cleared before the work, so a change marked while it runs isn't lost. With tiling off
        // the mark is dropped and no window moves.
        m.layout_dirty = false;
        if (m.config.tiling) {
            relayout(m.windows, m.current,
                     {m.config.layout, m.config.gapInner, m.config.gapOuter, m.config.masterRatio},
                     settings::load_settings().motion.animateTiling);
        }
    }
    if (m.state_dirty) {
        m.state_dirty = false;
        publish(m);
    }
}

// Gives the JSON text null until the first state has been published.
std::string wm_state_json(const WindowManager&) {
    std::lock_guard g(g_state_lock);
    return g_state_json.value_or("null");
}

std::optional<std::string> wm_state_snapshot() {
    std::lock_guard g(g_state_lock);
    return g_state_json;
}

// Returns to the state before the first publish. The two locks are taken one after the other and
// not together, so their order can't lead to a deadlock.
void reset_published_state() {
    {
        std::lock_guard g(g_state_lock);
        g_state_json.reset();
        g_state_title.reset();
    }
    std::lock_guard g(g_swap_lock);
    g_swap_last.reset();
}

// Runs until get_message reports the end of the thread's messages, and then takes the hooks down.
// The manager lives on this stack frame for the whole time.
base::Status run_window_manager(WmHost host) {
    WindowManager m;
    m.host = std::move(host);
    start_manager(m);
    // Without its thread the keyboard does nothing special; the manager goes on all the same.
    if (m.host.spawn) {
        (void)m.host.spawn("vyre-keys", keyboard_hook_thread);
    }
    win::Msg msg;
    for (;;) {
        // Comes before the wait, so the layout and state that start_manager marked go out at once
        // and not with the first event.
        flush(m);
        if (win::get_message(msg) == 0) {
            break;
        }
        // Events go first, so commands act on an up-to-date list of windows.
        handle_events(m);
        handle_commands(m);
    }
    stop_manager(m);
    return {};
}

// One flag for the whole process, off until something sets it. It is atomic, so it can be changed
// from another thread while the manager reads it.
std::atomic<bool>& win_key_opens_start() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace shell::wm
