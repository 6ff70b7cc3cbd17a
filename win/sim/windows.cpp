#include "win/windows.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "base/codec_bytes.h"
#include "base/utf.h"
#include "win/error.h"
#include "win/hooks.h"
#include "win/processes.h"
#include "win/shell.h"
#include "win/sim/state.h"
#include "win/sim/wm_events.h"

// The window table is shared by every process of the machine, so a watchdog sees what the
// shell did to the taskbar. Windows of real programs are not in it, except the framework windows
// of our own (marked "own"); the app-bar and DWM calls accept any handle, as they only need one.
namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// How this process changes its own windows, by handle. Only the process that drew a window can
// act on it.
std::mutex g_own_lock;
std::map<Hwnd, OwnWindowControl>& own_controls() {
    // Never freed: windows held by static objects are removed at exit, after any static here.
    static auto& controls = *new std::map<Hwnd, OwnWindowControl>;
    return controls;
}

std::optional<OwnWindowControl> own_control(Hwnd hwnd) {
    std::lock_guard g(g_own_lock);
    auto it = own_controls().find(hwnd);
    if (it == own_controls().end()) {
        return std::nullopt;
    }
    return it->second;
}

bool process_alive(uint32_t pid) {
    if (pid == current_pid()) {
        return true;
    }
    auto st = read_proc_stat(pid);
    return st && st->state != 'Z' && st->state != 'X';
}

// A process's windows end with it, also when it never got to destroy them (a crash, a quick
// exit): own windows of a process that has ended are no longer there.
bool drop_ended_own_windows(Json& s) {
    auto& list = s["windows"];
    if (!list.is_array()) {
        list = Json::array();
        return false;
    }
    std::vector<Hwnd> ended;
    for (const auto& w : list) {
        if (w.value("own", false) && !process_alive(w.value("pid", uint32_t{0}))) {
            ended.push_back(w.value("hwnd", Hwnd{0}));
        }
    }
    for (Hwnd h : ended) {
        remove_window_from(s, h);
    }
    return !ended.empty();
}

// The windows as they stand, shared with the state cache unless an ended program's windows had
// to be left out.
// What one read of the window state tells, worked out once per read: each window by handle, and
// the other processes that own windows (whether they still run is asked each time).
struct WindowsIndex {
    std::shared_ptr<const Json> state;
    std::unordered_map<Hwnd, const Json*> by_hwnd;
    std::vector<uint32_t> other_owners;
};

std::shared_ptr<const WindowsIndex> index_of(const std::shared_ptr<const Json>& state) {
    static std::mutex lock;
    static auto& last = *new std::shared_ptr<const WindowsIndex>;  // outlives exit-time callers
    {
        std::lock_guard g(lock);
        if (last && last->state == state) {
            return last;
        }
    }
    auto index = std::make_shared<WindowsIndex>();
    index->state = state;
    for (const auto& w : array_of(*state, "windows")) {
        index->by_hwnd.emplace(w.value("hwnd", Hwnd{0}), &w);
        const auto pid = w.value("pid", uint32_t{0});
        auto& owners = index->other_owners;
        if (w.value("own", false) && pid != current_pid() &&
            std::find(owners.begin(), owners.end(), pid) == owners.end()) {
            owners.push_back(pid);
        }
    }
    // Child windows (a Store frame's content) answer for their class and process.
    for (const auto& w : array_of(*state, "children")) {
        index->by_hwnd.emplace(w.value("hwnd", Hwnd{0}), &w);
    }
    std::lock_guard g(lock);
    last = index;
    return index;
}

// The windows as they stand, shared with the state cache unless an ended program's windows had
// to be left out.
std::shared_ptr<const WindowsIndex> windows_index() {
    auto index = index_of(state_snapshot(k_windows_file));
    for (uint32_t pid : index->other_owners) {
        if (!process_alive(pid)) {
            auto copy = std::make_shared<Json>(*index->state);
            drop_ended_own_windows(*copy);
            return index_of(copy);
        }
    }
    return index;
}

std::shared_ptr<const Json> windows_state() {
    return windows_index()->state;
}

bool update_windows(const std::function<bool(Json&)>& change) {
    return update_state(k_windows_file, [&](Json& s) {
        const bool dropped = drop_ended_own_windows(s);
        return change(s) || dropped;
    });
}

Json::iterator find_entry(Json& state, Hwnd hwnd) {
    auto& list = state["windows"];
    return std::find_if(list.begin(), list.end(),
                        [&](const Json& w) { return w.value("hwnd", Hwnd{0}) == hwnd; });
}

void write_facts(Json& w, const OwnWindowFacts& f) {
    w["class"] = f.class_name;
    w["title"] = f.title;
    w["rect"] = rect_to_json(f.rect);
    w["visible"] = f.visible;
    w["minimized"] = f.minimized;
    w["maximized"] = f.maximized;
    w["topmost"] = f.topmost;
}

std::optional<Json> find(const Json& state, Hwnd hwnd) {
    if (hwnd == 0) {
        return std::nullopt;
    }
    for (const auto& w : array_of(state, "windows")) {
        if (w.value("hwnd", int64_t{0}) == hwnd) {
            return w;
        }
    }
    // Child windows (a Store frame's content) answer for their class and process.
    for (const auto& w : state.value("children", Json::array())) {
        if (w.value("hwnd", int64_t{0}) == hwnd) {
            return w;
        }
    }
    return std::nullopt;
}

// One window's entry, read in place in the shared state.
class WindowView {
  public:
    WindowView() = default;
    WindowView(std::shared_ptr<const void> keep, const Json* entry)
        : keep_(std::move(keep)), entry_(entry) {}
    explicit operator bool() const { return entry_ != nullptr; }
    bool has_value() const { return entry_ != nullptr; }
    const Json* operator->() const { return entry_; }
    const Json& operator*() const { return *entry_; }

  private:
    std::shared_ptr<const void> keep_;  // the state the entry lives in
    const Json* entry_ = nullptr;
};

WindowView window(Hwnd hwnd) {
    if (hwnd == 0) {
        return {};
    }
    auto index = windows_index();
    auto it = index->by_hwnd.find(hwnd);
    if (it == index->by_hwnd.end()) {
        return {};
    }
    return {index, it->second};
}

// The style bits that follow the window's state and z-order, not what a program writes.
constexpr int64_t k_state_style_bits = k_ws_visible | k_ws_minimize | k_ws_maximize;
constexpr int64_t k_state_exstyle_bits = k_ws_ex_topmost;

int64_t style_of(const Json& w) {
    return (w.value("style", int64_t{0}) & ~k_state_style_bits) |
           (w.value("visible", false) ? k_ws_visible : 0) |
           (w.value("minimized", false) ? k_ws_minimize : 0) |
           (w.value("maximized", false) ? k_ws_maximize : 0);
}

int64_t exstyle_of(const Json& w) {
    return (w.value("exstyle", int64_t{0}) & ~k_state_exstyle_bits) |
           (w.value("topmost", false) ? k_ws_ex_topmost : 0);
}

bool activates(int cmd) {
    return cmd == k_sw_shownormal || cmd == k_sw_show || cmd == k_sw_showmaximized ||
           cmd == k_sw_restore;
}

bool is_taskbar_class(const std::string& cls) {
    return cls == "Shell_TrayWnd" || cls == "Shell_SecondaryTrayWnd";
}

std::optional<uint32_t> failure(const char* call) {
    if (auto code = take_failure(call)) {
        return static_cast<uint32_t>(*code);
    }
    return std::nullopt;
}

// The window a reading call asks about; none, with the last error set, when the call is set to
// fail or the handle names no window.
WindowView window_for(const char* call, Hwnd hwnd) {
    if (auto code = failure(call)) {
        set_last_error(*code);
        return {};
    }
    auto w = window(hwnd);
    if (!w) {
        set_last_error(k_error_invalid_window_handle);
    }
    return w;
}

// Which edge of its monitor a taskbar sits on, from its rectangle.
uint32_t taskbar_edge(const Rect& r) {
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    if (w >= h) {
        return r.top <= 0 ? k_abe_top : k_abe_bottom;
    }
    return r.left <= 0 ? k_abe_left : k_abe_right;
}

bool overlaps_along(const Rect& a, const Rect& b, uint32_t edge) {
    if (edge == k_abe_top || edge == k_abe_bottom) {
        return a.left < b.right && b.left < a.right;
    }
    return a.top < b.bottom && b.top < a.bottom;
}

// The rectangle moved inwards past every other bar on the same edge: what ABM_QUERYPOS answers.
Rect query_pos(const Json& state, Hwnd hwnd, uint32_t edge, Rect rc) {
    std::vector<Rect> others;
    for (const auto& bar : state.value("app_bars", Json::array())) {
        if (bar.value("hwnd", int64_t{0}) != hwnd && bar.value("placed", false) &&
            bar.value("edge", uint32_t{99}) == edge) {
            others.push_back(rect_from_json(bar["rect"]));
        }
    }
    if (!(state.value("appbar_state", uint32_t{0}) & k_abs_autohide)) {
        for (const auto& w : state.value("windows", Json::array())) {
            if (w.value("class", "") == "Shell_TrayWnd") {
                auto r = rect_from_json(w["rect"]);
                if (taskbar_edge(r) == edge) {
                    others.push_back(r);
                }
            }
        }
    }
    for (const auto& o : others) {
        if (!overlaps_along(o, rc, edge)) {
            continue;
        }
        switch (edge) {
            case k_abe_top:
                rc.top = std::max(rc.top, o.bottom);
                break;
            case k_abe_bottom:
                rc.bottom = std::min(rc.bottom, o.top);
                break;
            case k_abe_left:
                rc.left = std::max(rc.left, o.right);
                break;
            default:
                rc.right = std::min(rc.right, o.left);
                break;
        }
    }
    return rc;
}

}  // namespace

std::vector<Hwnd> enum_windows() {
    if (auto code = failure("EnumWindows")) {
        set_last_error(*code);
        return {};
    }
    std::vector<Hwnd> out;
    auto state = windows_state();
    for (const auto& w : array_of(*state, "windows")) {
        out.push_back(w.value("hwnd", int64_t{0}));
    }
    return out;
}

bool is_window(Hwnd hwnd) {
    return window(hwnd).has_value();
}

bool is_window_visible(Hwnd hwnd) {
    auto w = window(hwnd);
    return w && w->value("visible", false);
}

bool is_iconic(Hwnd hwnd) {
    auto w = window(hwnd);
    return w && w->value("minimized", false);
}

bool is_zoomed(Hwnd hwnd) {
    auto w = window(hwnd);
    return w && w->value("maximized", false) && !w->value("minimized", false);
}

Hwnd get_foreground_window() {
    auto index = windows_index();
    Hwnd h = index->state->value("foreground", Hwnd{0});
    return h != 0 && index->by_hwnd.count(h) ? h : 0;
}

bool set_foreground_window(Hwnd hwnd) {
    if (auto code = failure("SetForegroundWindow")) {
        set_last_error(*code);
        return false;
    }
    bool found = false;
    update_windows([&](Json& s) {
        found = find(s, hwnd).has_value();
        if (found) {
            s["foreground"] = hwnd;
        }
        return found;
    });
    if (found) {
        sim::detail::notify_window_event(k_event_system_foreground, hwnd);
    }
    return found;
}

bool post_message(Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam) {
    if (auto code = failure("PostMessageW")) {
        set_last_error(*code);
        return false;
    }
    bool found = false;
    bool closed = false;
    update_windows([&](Json& s) {
        auto w = find(s, hwnd);
        found = w.has_value();
        if (!found || message != k_wm_close) {
            return false;
        }
        // Programs close their window on WM_CLOSE; the shell's own windows stay, and so do the
        // framework's, which close only when their program says so.
        static const char* k_stays[] = {"Shell_TrayWnd", "Shell_SecondaryTrayWnd", "Progman",
                                        "WorkerW"};
        if (w->value("own", false)) {
            return false;
        }
        auto cls = w->value("class", "");
        for (const char* c : k_stays) {
            if (cls == c) {
                return false;
            }
        }
        closed = remove_window_from(s, hwnd);
        return closed;
    });
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
        return false;
    }
    if (closed) {
        sim::detail::notify_window_event(k_event_object_destroy, hwnd);
    }
    append_record(
        k_messages_file,
        Json{{"hwnd", hwnd}, {"message", message}, {"wparam", wparam}, {"lparam", lparam}});
    return true;
}

bool show_window(Hwnd hwnd, int cmd) {
    if (auto code = failure("ShowWindow")) {
        set_last_error(*code);
        return false;
    }
    bool found = false;
    bool was_visible = false;
    bool was_minimized = false;
    bool elevated = false;
    update_windows([&](Json& s) {
        for (auto& w : s["windows"]) {
            if (w.value("hwnd", int64_t{0}) != hwnd) {
                continue;
            }
            found = true;
            was_visible = w.value("visible", false);
            was_minimized = w.value("minimized", false);
            // An elevated program's window does not take orders from ours.
            elevated = w.value("elevated", false);
            if (elevated) {
                return false;
            }
            w["visible"] = cmd != k_sw_hide;
            if (activates(cmd)) {
                s["foreground"] = hwnd;
            }
            if (cmd == k_sw_minimize || cmd == k_sw_showminimized || cmd == k_sw_showminnoactive) {
                w["minimized"] = true;
            } else if (cmd == k_sw_showmaximized) {
                w["minimized"] = false;
                w["maximized"] = true;
            } else if (cmd == k_sw_shownormal) {
                w["minimized"] = false;
                w["maximized"] = false;
            } else if (cmd == k_sw_restore) {
                // Restoring a minimised window brings back its earlier size, maximised or not.
                if (!w.value("minimized", false)) {
                    w["maximized"] = false;
                }
                w["minimized"] = false;
            }
            return true;
        }
        return false;
    });
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
        return was_visible;
    }
    if (elevated) {
        set_last_error(k_error_access_denied);
        return was_visible;
    }
    if (auto control = own_control(hwnd)) {
        control->show(cmd);
    }
    const bool minimizes =
        cmd == k_sw_minimize || cmd == k_sw_showminimized || cmd == k_sw_showminnoactive;
    if (cmd == k_sw_hide && was_visible) {
        sim::detail::notify_window_event(k_event_object_hide, hwnd);
    } else if (cmd != k_sw_hide && !was_visible) {
        sim::detail::notify_window_event(k_event_object_show, hwnd);
    }
    if (minimizes && !was_minimized) {
        sim::detail::notify_window_event(k_event_system_minimizestart, hwnd);
    } else if (!minimizes && cmd != k_sw_hide && was_minimized && cmd != k_sw_showna &&
               cmd != k_sw_shownoactivate) {
        sim::detail::notify_window_event(k_event_system_minimizeend, hwnd);
    }
    if (activates(cmd)) {
        sim::detail::notify_window_event(k_event_system_foreground, hwnd);
    }
    return was_visible;
}

bool set_window_pos(Hwnd hwnd, Hwnd insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                    uint32_t flags) {
    if (auto code = failure("SetWindowPos")) {
        set_last_error(*code);
        return false;
    }
    const bool special_after = insert_after == k_hwnd_top || insert_after == k_hwnd_bottom ||
                               insert_after == k_hwnd_topmost || insert_after == k_hwnd_notopmost;
    bool found = false;
    bool elevated = false;
    bool after_found = true;
    std::optional<Rect> moved;
    std::optional<bool> topmost;
    update_windows([&](Json& s) {
        auto it = find_entry(s, hwnd);
        if (it == s["windows"].end()) {
            return false;
        }
        if (it->value("elevated", false)) {
            elevated = true;
            return false;
        }
        if (!(flags & k_swp_nozorder) && !special_after) {
            after_found = insert_after != hwnd && find(s, insert_after).has_value();
            if (!after_found) {
                return false;
            }
        }
        found = true;
        Json& w = *it;
        const Rect was = rect_from_json(w.value("rect", Json()));
        Rect r = was;
        if (!(flags & k_swp_nomove)) {
            r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
        }
        if (!(flags & k_swp_nosize)) {
            r.right = r.left + cx;
            r.bottom = r.top + cy;
        }
        if (r != was) {
            w["rect"] = rect_to_json(r);
            moved = r;
        }
        if (flags & k_swp_showwindow) {
            w["visible"] = true;
        } else if (flags & k_swp_hidewindow) {
            w["visible"] = false;
        }
        if (flags & k_swp_nozorder) {
            return true;
        }
        // The z-order: topmost windows stay above the others.
        const bool was_top = w.value("topmost", false);
        bool top = was_top;
        if (insert_after == k_hwnd_topmost) {
            top = true;
        } else if (insert_after == k_hwnd_notopmost || insert_after == k_hwnd_bottom) {
            top = false;
        }
        if (top != was_top) {
            topmost = top;
        }
        if (insert_after == k_hwnd_notopmost && !was_top) {
            return true;
        }
        Json entry = w;
        entry["topmost"] = top;
        auto& list = s["windows"];
        list.erase(it);
        size_t at = 0;
        if (insert_after == k_hwnd_bottom) {
            at = list.size();
        } else if (!special_after) {
            at = static_cast<size_t>(find_entry(s, insert_after) - list.begin()) + 1;
        } else if (!top) {
            while (at < list.size() && list[at].value("topmost", false)) {
                ++at;
            }
        }
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        return true;
    });
    if (elevated) {
        set_last_error(k_error_access_denied);
        return false;
    }
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
        return false;
    }
    if (auto control = own_control(hwnd)) {
        if (moved || topmost) {
            control->place(moved, topmost);
        }
        if (flags & k_swp_showwindow) {
            control->show(k_sw_showna);
        } else if (flags & k_swp_hidewindow) {
            control->show(k_sw_hide);
        }
    }
    return true;
}

int64_t get_window_long_ptr(Hwnd hwnd, int index) {
    auto w = window_for("GetWindowLongPtrW", hwnd);
    if (!w) {
        return 0;
    }
    if (index == k_gwl_style) {
        return style_of(*w);
    }
    if (index == k_gwl_exstyle) {
        return exstyle_of(*w);
    }
    set_last_error(k_error_invalid_index);
    return 0;
}

int64_t set_window_long_ptr(Hwnd hwnd, int index, int64_t value) {
    if (auto code = failure("SetWindowLongPtrW")) {
        set_last_error(*code);
        return 0;
    }
    if (index != k_gwl_style && index != k_gwl_exstyle) {
        set_last_error(k_error_invalid_index);
        return 0;
    }
    bool found = false;
    int64_t previous = 0;
    update_windows([&](Json& s) {
        auto it = find_entry(s, hwnd);
        if (it == s["windows"].end()) {
            return false;
        }
        found = true;
        if (index == k_gwl_style) {
            previous = style_of(*it);
            (*it)["style"] = value & ~k_state_style_bits;
        } else {
            previous = exstyle_of(*it);
            (*it)["exstyle"] = value & ~k_state_exstyle_bits;
        }
        return true;
    });
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
        return 0;
    }
    return previous;
}

uint32_t get_window_thread_process_id(Hwnd hwnd, uint32_t* pid) {
    auto w = window_for("GetWindowThreadProcessId", hwnd);
    if (!w) {
        return 0;
    }
    if (pid) {
        *pid = w->value("pid", uint32_t{0});
    }
    return w->value("thread", uint32_t{0});
}

bool move_window(Hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
    if (auto code = failure("MoveWindow")) {
        set_last_error(*code);
        return false;
    }
    return set_window_pos(hwnd, k_hwnd_top, x, y, width, height, k_swp_nozorder | k_swp_noactivate);
}

std::optional<Region> create_round_rect_rgn(int32_t left, int32_t top, int32_t right,
                                            int32_t bottom, int32_t ellipse_width,
                                            int32_t ellipse_height) {
    if (auto code = failure("CreateRoundRectRgn")) {
        set_last_error(*code);
        return std::nullopt;
    }
    // Windows orders the corners itself.
    return Region{{std::min(left, right), std::min(top, bottom), std::max(left, right),
                   std::max(top, bottom)},
                  std::max(ellipse_width, 0),
                  std::max(ellipse_height, 0)};
}

bool set_window_rgn(Hwnd hwnd, const std::optional<Region>& region, bool) {
    if (auto code = failure("SetWindowRgn")) {
        set_last_error(*code);
        return false;
    }
    bool found = false;
    update_windows([&](Json& s) {
        auto it = find_entry(s, hwnd);
        if (it == s["windows"].end()) {
            return false;
        }
        found = true;
        if (region) {
            (*it)["region"] =
                Json{{"rect", rect_to_json(region->rect)},
                     {"ellipse", Json::array({region->ellipse_width, region->ellipse_height})}};
        } else {
            it->erase("region");
        }
        return true;
    });
    if (!found) {
        set_last_error(k_error_invalid_window_handle);
    }
    return found;
}

std::optional<Region> get_window_rgn(Hwnd hwnd) {
    auto w = window(hwnd);
    if (!w || !w->contains("region")) {
        return std::nullopt;
    }
    const Json& r = (*w)["region"];
    return Region{rect_from_json(r["rect"]), r["ellipse"][0].get<int32_t>(),
                  r["ellipse"][1].get<int32_t>()};
}

Hwnd add_own_window(const OwnWindowFacts& facts, OwnWindowControl control) {
    Hwnd hwnd = 0;
    const bool written = update_windows([&](Json& s) {
        hwnd = s.value("next_hwnd", k_first_hwnd);
        s["next_hwnd"] = hwnd + 0x10;
        Json w{{"hwnd", hwnd},
               {"pid", current_pid()},
               {"thread", static_cast<uint32_t>(::gettid())},
               {"own", true}};
        write_facts(w, facts);
        auto& list = s["windows"];
        list.insert(list.begin(), std::move(w));
        return true;
    });
    if (!written || hwnd == 0) {
        return 0;
    }
    std::lock_guard g(g_own_lock);
    own_controls()[hwnd] = std::move(control);
    return hwnd;
}

void update_own_window(Hwnd hwnd, const OwnWindowFacts& facts) {
    update_windows([&](Json& s) {
        auto it = find_entry(s, hwnd);
        if (it == s["windows"].end() || !it->value("own", false)) {
            return false;
        }
        write_facts(*it, facts);
        return true;
    });
}

void remove_own_window(Hwnd hwnd) {
    {
        std::lock_guard g(g_own_lock);
        own_controls().erase(hwnd);
    }
    update_windows([&](Json& s) { return remove_window_from(s, hwnd); });
}

std::optional<std::string> get_class_name(Hwnd hwnd, uint32_t max_utf16_units) {
    auto w = window_for("GetClassNameW", hwnd);
    if (!w) {
        return std::nullopt;
    }
    auto name = base::utf8_to_utf16(w->value("class", ""));
    if (max_utf16_units == 0) {
        set_last_error(k_error_insufficient_buffer);
        return std::nullopt;
    }
    if (name.size() + 1 > max_utf16_units) {
        name.resize(max_utf16_units - 1);
    }
    return base::utf16_to_utf8(name);
}

std::optional<std::string> get_window_text(Hwnd hwnd) {
    auto w = window_for("GetWindowTextW", hwnd);
    if (!w) {
        return std::nullopt;
    }
    return w->value("title", "");
}

uint32_t get_window_pid(Hwnd hwnd) {
    auto w = window(hwnd);
    return w ? w->value("pid", uint32_t{0}) : 0;
}

std::optional<Rect> get_window_rect(Hwnd hwnd) {
    auto w = window_for("GetWindowRect", hwnd);
    if (!w) {
        return std::nullopt;
    }
    return rect_from_json(w->value("rect", Json()));
}

std::optional<Hwnd> find_window(const std::string& class_name, const std::string& title) {
    if (auto code = failure("FindWindowW")) {
        set_last_error(*code);
        return std::nullopt;
    }
    auto state = windows_state();
    for (const auto& w : array_of(*state, "windows")) {
        if (names_equal_ci(w.value("class", ""), class_name) &&
            (title.empty() || w.value("title", "") == title)) {
            return w.value("hwnd", int64_t{0});
        }
    }
    set_last_error(k_error_file_not_found);
    return std::nullopt;
}

std::vector<Hwnd> find_windows_by_class(const std::string& class_name) {
    std::vector<Hwnd> out;
    for (Hwnd h : enum_windows()) {
        if (get_class_name(h, 256) == class_name) {
            out.push_back(h);
        }
    }
    return out;
}

std::vector<Hwnd> taskbar_windows() {
    std::vector<Hwnd> out;
    for (Hwnd h : enum_windows()) {
        auto cls = get_class_name(h, 64);
        if (cls && is_taskbar_class(*cls)) {
            out.push_back(h);
        }
    }
    return out;
}

uintptr_t app_bar_message(uint32_t message, AppBarData& data) {
    if (failure("SHAppBarMessage")) {
        return 0;
    }
    uintptr_t answer = 0;
    update_windows([&](Json& s) {
        auto& bars = s["app_bars"];
        if (!bars.is_array()) {
            bars = Json::array();
        }
        auto registered = std::find_if(bars.begin(), bars.end(), [&](const Json& b) {
            return b.value("hwnd", int64_t{0}) == data.hwnd;
        });
        switch (message) {
            case k_abm_getstate:
                answer = s.value("appbar_state", uint32_t{0});
                return false;
            case k_abm_setstate:
                s["appbar_state"] =
                    static_cast<uint32_t>(data.lparam) & (k_abs_autohide | k_abs_alwaysontop);
                answer = 1;
                return true;
            case k_abm_gettaskbarpos:
                for (const auto& w : s.value("windows", Json::array())) {
                    if (w.value("class", "") == "Shell_TrayWnd") {
                        data.rc = rect_from_json(w["rect"]);
                        data.edge = taskbar_edge(data.rc);
                        answer = 1;
                    }
                }
                return false;
            case k_abm_new:
                if (data.hwnd == 0 || registered != bars.end()) {
                    return false;
                }
                bars.push_back(Json{{"hwnd", data.hwnd},
                                    {"callback_message", data.callback_message},
                                    {"placed", false}});
                answer = 1;
                return true;
            case k_abm_remove:
                if (registered == bars.end()) {
                    return false;
                }
                bars.erase(registered);
                answer = 1;
                return true;
            case k_abm_querypos:
            case k_abm_setpos:
                if (registered == bars.end() || data.edge > k_abe_bottom) {
                    return false;
                }
                data.rc = query_pos(s, data.hwnd, data.edge, data.rc);
                answer = 1;
                if (message == k_abm_querypos) {
                    return false;
                }
                (*registered)["edge"] = data.edge;
                (*registered)["rect"] = rect_to_json(data.rc);
                (*registered)["placed"] = true;
                return true;
            default:
                return false;
        }
    });
    if (!answer) {
        set_last_error(k_error_invalid_parameter);
    }
    return answer;
}

int32_t set_window_attribute(Hwnd hwnd, uint32_t attribute, const std::string& bytes) {
    if (auto code = take_failure("DwmSetWindowAttribute")) {
        return static_cast<int32_t>(*code);
    }
    if (hwnd == 0) {
        return k_e_handle;
    }
    if (bytes.empty()) {
        return k_e_invalidarg;
    }
    update_windows([&](Json& s) {
        s["dwm"][std::to_string(hwnd) + ":" + std::to_string(attribute)] =
            base::base64_encode(bytes);
        return true;
    });
    return k_s_ok;
}

int32_t change_display_settings_reset() {
    if (auto code = take_failure("ChangeDisplaySettingsExW")) {
        return static_cast<int32_t>(*code);
    }
    update_windows([&](Json& s) {
        s["display_resets"] = s.value("display_resets", 0) + 1;
        return true;
    });
    return k_disp_change_successful;
}

namespace sim::detail {

bool remove_window_from(base::Json& s, int64_t hwnd) {
    auto& list = s["windows"];
    if (!list.is_array()) {
        return false;
    }
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Json& w) { return w.value("hwnd", int64_t{0}) == hwnd; });
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    // A window's app bar goes with it, whether the window was destroyed or its process ended,
    // and gives its edge back to the work area.
    if (auto bars = s.find("app_bars"); bars != s.end() && bars->is_array()) {
        bars->erase(
            std::remove_if(bars->begin(), bars->end(),
                           [&](const Json& b) { return b.value("hwnd", int64_t{0}) == hwnd; }),
            bars->end());
    }
    if (s.value("foreground", int64_t{0}) == hwnd) {
        s["foreground"] = 0;
        for (const auto& w : list) {
            if (w.value("visible", false) && !w.value("minimized", false)) {
                s["foreground"] = w["hwnd"];
                break;
            }
        }
    }
    return true;
}

}  // namespace sim::detail
}  // namespace win
