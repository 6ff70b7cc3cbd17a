#include "win/windows.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "base/codec_bytes.h"
#include "base/utf.h"
#include "win/display_settings.h"
#include "win/error.h"
#include "win/hooks.h"
#include "win/processes.h"
#include "win/shell.h"
#include "win/sim/state.h"
#include "win/sim/window_table.h"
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
    for (const auto* l : {&list, &s["children"]}) {
        if (!l->is_array()) {
            continue;
        }
        for (const auto& w : *l) {
            if (w.value("own", false) && !process_alive(w.value("pid", uint32_t{0}))) {
                ended.push_back(w.value("hwnd", Hwnd{0}));
            }
        }
    }
    for (Hwnd h : ended) {
        remove_window_from(s, h);
    }
    return !ended.empty();
}

// What one read of the window state tells, worked out once per read: each window by handle, and
// the other processes that own windows (whether they still run is asked each time).
struct WindowsIndex {
    std::shared_ptr<const Json> state;
    std::unordered_map<Hwnd, const Json*> by_hwnd;
    std::unordered_set<Hwnd> children;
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
    // Child windows (a Store frame's content) answer for their class and process too.
    for (const char* list : {"windows", "children"}) {
        const bool child = std::string_view(list) == "children";
        for (const auto& w : array_of(*state, list)) {
            const Hwnd h = w.value("hwnd", Hwnd{0});
            if (index->by_hwnd.emplace(h, &w).second && child) {
                index->children.insert(h);
            }
            const auto pid = w.value("pid", uint32_t{0});
            auto& owners = index->other_owners;
            if (w.value("own", false) && pid != current_pid() &&
                std::find(owners.begin(), owners.end(), pid) == owners.end()) {
                owners.push_back(pid);
            }
        }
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

void write_facts(Json& w, const OwnWindowFacts& f) {
    w["class"] = f.class_name;
    w["title"] = f.title;
    w["rect"] = rect_to_json(f.rect);
    w["visible"] = f.visible;
    w["minimized"] = f.minimized;
    w["maximized"] = f.maximized;
    w["topmost"] = f.topmost;
}

bool is_taskbar_class(const std::string& cls) {
    return cls == "Shell_TrayWnd" || cls == "Shell_SecondaryTrayWnd";
}

}  // namespace

namespace sim::detail {

std::optional<OwnWindowControl> own_control(Hwnd hwnd) {
    std::lock_guard g(g_own_lock);
    auto it = own_controls().find(hwnd);
    if (it == own_controls().end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<Hwnd> own_windows() {
    std::lock_guard g(g_own_lock);
    std::vector<Hwnd> out;
    for (const auto& [hwnd, control] : own_controls()) {
        out.push_back(hwnd);
    }
    return out;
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

std::optional<Json> entry_of(const Json& state, Hwnd hwnd) {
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

WindowView top_level_window(Hwnd hwnd) {
    if (hwnd == 0) {
        return {};
    }
    auto index = windows_index();
    auto it = index->by_hwnd.find(hwnd);
    if (it == index->by_hwnd.end() || index->children.count(hwnd)) {
        return {};
    }
    return {index, it->second};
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

bool remove_window_from(base::Json& s, int64_t hwnd) {
    auto& list = s["windows"];
    if (!list.is_array()) {
        return false;
    }
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Json& w) { return w.value("hwnd", int64_t{0}) == hwnd; });
    if (it == list.end()) {
        // A window laid into another one (the desktop's wallpaper layer) is a child now.
        auto& children = s["children"];
        if (!children.is_array()) {
            return false;
        }
        auto c = std::find_if(children.begin(), children.end(), [&](const Json& w) {
            return w.value("hwnd", int64_t{0}) == hwnd && w.value("own", false);
        });
        if (c == children.end()) {
            return false;
        }
        children.erase(c);
        return true;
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
        found = entry_of(s, hwnd).has_value();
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
        auto w = entry_of(s, hwnd);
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
    if (auto control = own_control(hwnd); control && control->post) {
        control->post(message, wparam, lparam);
    }
    return true;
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
        Json* w = any_entry(s, hwnd);
        if (w == nullptr || !w->value("own", false)) {
            return false;
        }
        // A child's place is its parent's business, not the toolkit's.
        const bool child = w->contains("parent");
        const Json rect = (*w)["rect"];
        const bool topmost = w->value("topmost", false);
        write_facts(*w, facts);
        if (child) {
            (*w)["rect"] = rect;
            (*w)["topmost"] = topmost;
        }
        return true;
    });
}

void remove_own_window(Hwnd hwnd) {
    {
        std::lock_guard g(g_own_lock);
        own_controls().erase(hwnd);
    }
    forget_subclasses(hwnd);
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
    sim::revert_display_outputs();
    return k_disp_change_successful;
}
}  // namespace win
