// The dock's list of running application windows, and the commands of this subsystem.
#include <array>
#include <chrono>
#include <map>
#include <mutex>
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
std::map<Hwnd, uint32_t> g_frame_app_pids;

// A declared identity costs a property-store query: read once, or every 10 s while it is empty.
std::mutex g_aumids_lock;
std::map<Hwnd, std::pair<std::string, int64_t>> g_window_aumids;  // text, read at (ms)

struct RunningWindow {
    Hwnd hwnd = 0;
    std::string title;
    std::string exe_path;
    std::string app_id;
    std::string aumid;
    bool focused = false;
    bool minimized = false;
};

uint32_t app_process(Hwnd h, const std::string& cls) {
    const uint32_t q = window_pid(h);
    if (cls != "ApplicationFrameWindow") {
        return q;
    }
    if (uint32_t p = find_core_window_pid(h, q)) {
        std::lock_guard g(g_frames_lock);
        g_frame_app_pids[h] = p;
        return p;
    }
    std::lock_guard g(g_frames_lock);
    auto it = g_frame_app_pids.find(h);
    return it == g_frame_app_pids.end() ? q : it->second;
}

std::string app_id_of(uint32_t pid) {
    auto p = win::open_process(pid, win::k_process_query_limited_information);
    if (!p) {
        return {};
    }
    return win::process_app_user_model_id(*p).value_or("");
}

std::string declared_aumid(Hwnd h) {
    {
        std::lock_guard g(g_aumids_lock);
        auto it = g_window_aumids.find(h);
        if (it != g_window_aumids.end()) {
            if (!it->second.first.empty()) {
                return it->second.first;
            }
            if ((base::clock_ms() - it->second.second) / 1000 < 10) {
                return {};
            }
        }
    }
    std::string text = win::window_declared_aumid(h).value_or("");
    std::lock_guard g(g_aumids_lock);
    g_window_aumids[h] = {text, base::clock_ms()};
    return text;
}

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
    std::unordered_set<Hwnd> listed;
    for (const auto& r : out) {
        listed.insert(r.hwnd);
    }
    std::lock_guard g(g_aumids_lock);
    std::erase_if(g_window_aumids, [&](const auto& e) { return !listed.count(e.first); });
    return out;
}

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

}  // namespace

void reset_window_list_caches() {
    {
        std::lock_guard g(g_frames_lock);
        g_frame_app_pids.clear();
    }
    std::lock_guard g(g_aumids_lock);
    g_window_aumids.clear();
}

std::string running_windows_json() {
    std::string out = "[";
    for (const auto& r : list_running_windows()) {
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
    static constexpr std::array<commands::OwnerEntry, 2> k_owners = {{
        {"get_wm_state", get_wm_state},
        {"running_windows", running_windows},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::wm
