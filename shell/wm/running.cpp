// The dock's list of running application windows, and the commands of this subsystem.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "base/json.h"
#include "base/threads.h"
#include "shell/commands/commands.h"
#include "shell/wm/internal.h"
#include "win/processes.h"
#include "win/windows.h"
#include "win/wm_facts.h"

namespace shell::wm {
namespace {

// A Store app's frame belongs to the frame host; the app behind it is found through its content
// window, which leaves the frame while the app is suspended, so the last one seen is kept.
std::mutex g_frames_lock;
// Guarded by g_frames_lock. app_process writes an entry each time it finds the content window, and
// reset_window_list_caches empties the map.
std::map<Hwnd, uint32_t> g_frame_app_pids;

// A declared identity costs a property-store query: read once, or every 10 s while it is empty.
std::mutex g_aumids_lock;
// Guarded by g_aumids_lock. The read time counts just for an empty text; a non-empty one is
// returned whatever its age.
std::map<Hwnd, std::pair<std::string, int64_t>> g_window_aumids;  // text, read at (ms)

// Gives the process a window is credited to. An ordinary window gives its own process. A frame
// tries its content window first, then the process remembered for that frame, and at last the
// frame's own process, so a frame not yet seen with its content still gets an answer.
uint32_t app_process(Hwnd h, const std::string& cls) {
    const uint32_t q = window_pid(h);
    if (cls != "ApplicationFrameWindow") {
        return q;
    }
    // The search runs before the lock is taken. Zero means no content window was found, and the
    // remembered value is left as it was.
    if (uint32_t p = find_core_window_pid(h, q)) {
        std::lock_guard g(g_frames_lock);
        g_frame_app_pids[h] = p;
        return p;
    }
    std::lock_guard g(g_frames_lock);
    auto it = g_frame_app_pids.find(h);
    return it == g_frame_app_pids.end() ? q : it->second;
}

// An empty string stands both for a process that cannot be opened and for one without an id. The
// limited query right is asked for because Windows grants it for more processes than the full one.
std::string app_id_of(uint32_t pid) {
    auto p = win::open_process(pid, win::k_process_query_limited_information);
    if (!p) {
        return {};
    }
    return win::process_app_user_model_id(*p).value_or("");
}

// The lock is held for the lookup and again for the store, but not during the query between them.
// Two threads may therefore both query the same window, and the later store replaces the earlier.
std::string declared_aumid(Hwnd h) {
    {
        std::lock_guard g(g_aumids_lock);
        auto it = g_window_aumids.find(h);
        if (it != g_window_aumids.end()) {
            if (!it->second.first.empty()) {
                return it->second.first;
            }
            // The division drops the remainder. With an empty text read at 1000 ms, a call at
            // 10999 gives 9999 / 1000 = 9 and returns empty; a call at 11000 gives 10 and queries
            // again.
            if ((base::clock_ms() - it->second.second) / 1000 < 10) {
                return {};
            }
        }
    }
    std::string text = win::window_declared_aumid(h).value_or("");
    std::lock_guard g(g_aumids_lock);
    // An empty result is stored too, with a new time, which starts the next ten-second wait.
    g_window_aumids[h] = {text, base::clock_ms()};
    return text;
}

}  // namespace

// Rows keep the order of top_level_windows. The foreground window is read once before the loop, so
// each row is compared with the same handle even if the focus moves meanwhile.
std::vector<RunningWindow> list_running_windows() {
    const uint32_t own = win::current_pid();
    const auto all = top_level_windows();
    const Hwnd fg = win::get_foreground_window();
    std::vector<RunningWindow> out;
    for (Hwnd h : all) {
        if (!window_filter(h, own, true)) {
            continue;
        }
        RunningWindow r;
        const std::string cls = window_class_name(h);
        // For a Store app this is the app's process, not the frame host's, so the path and app id
        // below describe the app. The title and the declared identity still come from the frame
        // window.
        const uint32_t p = app_process(h, cls);
        r.hwnd = h;
        r.title = window_title(h);
        r.exe_path = pid_exe_path(p);
        r.app_id = app_id_of(p);
        r.aumid = declared_aumid(h);
        r.focused = h == fg;
        r.minimized = win::is_iconic(h);
        out.push_back(std::move(r));
    }
    // Cached identities of windows not in this list are dropped, which keeps the map from growing
    // as windows come and go. A window that is filtered out now and listed again later is queried
    // anew.
    std::unordered_set<Hwnd> listed;
    for (const auto& r : out) {
        listed.insert(r.hwnd);
    }
    std::lock_guard g(g_aumids_lock);
    std::erase_if(g_window_aumids, [&](const auto& e) { return !listed.count(e.first); });
    return out;
}

namespace {

// Gives a complete JSON string, quotes and escapes included. Window titles can hold invalid UTF-8,
// on which a plain dump would throw; the replace handler puts U+FFFD in its place.
std::string text(const std::string& s) {
    return base::Json(s).dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

commands::Reply get_wm_state(const commands::Call&) {
    auto state = wm_state_snapshot();
    return state ? commands::Reply::json_text(*state) : commands::Reply();
}

commands::Reply running_windows(const commands::Call&) {
    return commands::Reply::json_text(running_windows_json());
}

// A record of the list, as an object with the keys or an array of the values in key order.
std::optional<base::Json> member(const base::Json& v, size_t index, const char* key) {
    // An absent key and a short array both give nullopt, while a key holding null gives a null
    // value. For the keys hwnd and title, [5,"A"] gives 5 at index 0 and "A" at index 1. Surplus
    // keys or elements are ignored.
    if (v.is_object()) {
        auto it = v.find(key);
        return it == v.end() ? std::nullopt : std::optional<base::Json>(*it);
    }
    if (v.is_array() && index < v.size()) {
        return v[index];
    }
    return std::nullopt;
}

std::string kind_of(const base::Json& v) {
    if (v.is_string()) {
        return "string " + v.dump();
    }
    // The float test must come before is_number, which is true for floats as well: 1.5 becomes
    // "floating point `1.5`" and 3 becomes "integer `3`".
    if (v.is_number_float()) {
        return "floating point `" + v.dump() + "`";
    }
    if (v.is_number()) {
        return "integer `" + v.dump() + "`";
    }
    if (v.is_boolean()) {
        return "boolean `" + v.dump() + "`";
    }
    return v.is_null() ? "null" : v.is_array() ? "sequence" : "map";
}

// hwnd first, then the named numbers or the title; the first fault is the reason.
std::optional<std::string> read_record(const base::Json& v, const char* record,
                                       const std::vector<std::string>& keys, Hwnd& hwnd,
                                       std::vector<base::Json>& rest) {
    // On success hwnd is set and rest holds the other values in key order, one fewer than the
    // keys. After a fault either may be partly filled, so callers use them just when nullopt comes
    // back.
    if (!v.is_object() && !v.is_array()) {
        return "invalid type: " + kind_of(v) + ", expected struct " + record;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        auto m = member(v, i, keys[i].c_str());
        if (!m) {
            // An array has no names to report, so its length is given: [5] read as PeekWin says
            // "invalid length 1, expected struct PeekWin with 2 elements". An object names the
            // missing field.
            if (v.is_array()) {
                return "invalid length " + std::to_string(v.size()) + ", expected struct " +
                       record + " with " + std::to_string(keys.size()) + " elements";
            }
            return "missing field `" + keys[i] + "`";
        }
        if (i == 0) {
            // A parsed non-negative integer is stored unsigned. 9223372036854775808 is one above
            // INT64_MAX and would turn negative in the conversion below, so it is refused;
            // negative integers pass, and 5.0 does not.
            if (!m->is_number_integer() ||
                (m->is_number_unsigned() &&
                 m->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))) {
                return "invalid type: " + kind_of(*m) + ", expected i64";
            }
            hwnd = m->get<int64_t>();
        } else {
            rest.push_back(*m);
        }
    }
    return std::nullopt;
}

// Every record is read before peek_show is called, so one bad record rejects the whole call with
// nothing shown.
commands::Reply peek_show_owner(const commands::Call& call) {
    std::vector<PeekWin> wins;
    for (const auto& v : call.args.value("wins")) {
        PeekWin w;
        std::vector<base::Json> rest;
        if (auto bad = read_record(v, "PeekWin", {"hwnd", "title"}, w.hwnd, rest)) {
            return commands::Reply::error(commands::invalid_args_text(call.name, "wins", *bad));
        }
        // read_record succeeded with two keys, so rest holds exactly the title. It leaves the type
        // of that value to its caller.
        if (!rest[0].is_string()) {
            return commands::Reply::error(commands::invalid_args_text(
                call.name, "wins", "invalid type: " + kind_of(rest[0]) + ", expected a string"));
        }
        w.title = rest[0].get<std::string>();
        wins.push_back(std::move(w));
    }
    auto shown = peek_show(call.app, wins, call.args.text("name"), call.args.number("x"),
                           call.args.number("y"), call.args.number("w"), call.args.number("h"));
    return shown.ok() ? commands::Reply() : commands::Reply::error(shown.error());
}

commands::Reply peek_layout_owner(const commands::Call& call) {
    std::vector<PeekSlot> slots;
    for (const auto& v : call.args.value("slots")) {
        PeekSlot s;
        std::vector<base::Json> rest;
        if (auto bad = read_record(v, "Slot", {"hwnd", "x", "y", "w", "h"}, s.hwnd, rest)) {
            return commands::Reply::error(commands::invalid_args_text(call.name, "slots", *bad));
        }
        // Integers and floats both pass, so 10 and 10.5 are fine while "10" or null is refused.
        // The check comes first because get<double> throws on such values.
        for (const auto& n : rest) {
            if (!n.is_number()) {
                return commands::Reply::error(commands::invalid_args_text(
                    call.name, "slots", "invalid type: " + kind_of(n) + ", expected f64"));
            }
        }
        s.x = rest[0].get<double>();
        s.y = rest[1].get<double>();
        s.w = rest[2].get<double>();
        s.h = rest[3].get<double>();
        slots.push_back(s);
    }
    peek_layout(call.app, slots);
    return {};
}

// A plan that could not be made is an object with an "error" key, and it goes out as an ordinary
// JSON reply, not as an error reply.
commands::Reply desktop_plan(const commands::Call&) {
    return commands::Reply::json_text(
        plan_desktop_tidy().dump(-1, ' ', false, base::Json::error_handler_t::replace));
}

commands::Reply desktop_tidy(const commands::Call& call) {
    std::vector<std::string> files;
    for (const auto& f : call.args.value("files")) {
        files.push_back(f.get<std::string>());
    }
    // A file that could not be moved is listed under "errors" in a successful result; the error
    // reply below is for a tidy that failed as a whole.
    auto done = tidy_desktop(files, default_tidy_ops());
    if (!done.ok()) {
        return commands::Reply::error(done.error());
    }
    return commands::Reply::json_text(
        done->dump(-1, ' ', false, base::Json::error_handler_t::replace));
}

commands::Reply peek_hold_owner(const commands::Call&) {
    peek_hold();
    return {};
}

commands::Reply peek_hide_owner(const commands::Call& call) {
    peek_hide(call.app, call.args.unsigned_integer("ms"));
    return {};
}

}  // namespace

// The two locks are taken one after the other, never together, so no lock order has to be kept.
void reset_window_list_caches() {
    {
        std::lock_guard g(g_frames_lock);
        g_frame_app_pids.clear();
    }
    std::lock_guard g(g_aumids_lock);
    g_window_aumids.clear();
}

std::string running_windows_json() {
    return running_windows_text(list_running_windows());
}

// The objects are put together by hand, so the keys come out in the order written here. hwnd is a
// bare number, and an empty list gives "[]".
std::string running_windows_text(const std::vector<RunningWindow>& list) {
    std::string out = "[";
    for (const auto& r : list) {
        // The text starts as "[", one character long, so the comma goes before each record but the
        // first.
        if (out.size() > 1) {
            out += ',';
        }
        out += "{\"hwnd\":" + std::to_string(r.hwnd) + ",\"title\":" + text(r.title) +
               ",\"exePath\":" + text(r.exe_path) + ",\"appId\":" + text(r.app_id) +
               ",\"aumid\":" + text(r.aumid) + ",\"focused\":" + (r.focused ? "true" : "false") +
               ",\"minimized\":" + (r.minimized ? "true" : "false") + "}";
    }
    return out + "]";
}

base::Status register_owners() {
    // The array size must match the rows: too many do not compile, and too few leave empty entries
    // at the end. Being static, the table outlives this call.
    static constexpr std::array<commands::OwnerEntry, 8> k_owners = {{
        {"desktop_plan", desktop_plan},
        {"desktop_tidy", desktop_tidy},
        {"get_wm_state", get_wm_state},
        {"running_windows", running_windows},
        {"peek_show", peek_show_owner},
        {"peek_layout", peek_layout_owner},
        {"peek_hold", peek_hold_owner},
        {"peek_hide", peek_hide_owner},
    }};
    return commands::register_owners(k_owners);
}

// The monitor source is handed over before the commands are registered, so it is in place when the
// first one runs.
base::Status register_wm(const Wiring& wiring) {
    // Kept with the registered owners: emptying the rows takes it back.
    commands::keep_with_owners(give_primary_monitor_source(
        {wiring.primary_monitor_scale.get(), wiring.primary_monitor_rect.get()}));
    return register_owners();
}

}  // namespace shell::wm
