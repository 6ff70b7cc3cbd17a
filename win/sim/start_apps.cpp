/*
 * Keeps the list of startable apps in a state file and acts on it in two ways: it answers the
 * shell's Get-StartApps query as text, and it starts an app by its id with a window of its own.
 * Both paths read the list afresh through start_apps, so a change made by set_start_apps shows at
 * the next call. The stored output mode alters only the query's text, not what can be started.
 */
#include <string_view>

#include "base/json.h"
#include "win/sim/apps.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"

namespace win::sim {
namespace {

using base::Json;
using namespace detail;

// Set lists live in a file of their own, so that the machine file every call reads stays small.
constexpr const char* k_apps_file = "start-apps.json";

constexpr std::string_view k_query =
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8; Get-StartApps | Select-Object Name,AppID | "
    "ConvertTo-Json -Compress";

// These strings go into the state file and are compared again in start_apps_answer, so the two
// places must agree. A mode that is not compared there gives the plain list.
const char* output_name(StartAppsOutput o) {
    switch (o) {
        case StartAppsOutput::list:
            return "list";
        case StartAppsOutput::lone_object:
            return "lone_object";
        case StartAppsOutput::nothing:
            return "nothing";
        case StartAppsOutput::invalid_utf8:
            return "invalid_utf8";
        case StartAppsOutput::warning_after:
            return "warning_after";
    }
    return "list";
}

StartApp app_from(const Json& j) {
    StartApp a;
    a.name = j.value("name", "");
    a.app_id = j.value("app_id", "");
    a.exe = j.value("exe", "");
    a.window_class = j.value("class", "");
    a.title = j.value("title", "");
    return a;
}

}  // namespace

void set_start_apps(const std::vector<StartApp>& apps) {
    update_state(k_apps_file, [&](Json& s) {
        Json list = Json::array();
        for (const auto& a : apps) {
            list.push_back(Json{{"name", a.name},
                                {"app_id", a.app_id},
                                {"exe", a.exe},
                                {"class", a.window_class},
                                {"title", a.title}});
        }
        // Replaces the whole list but leaves the output mode in the same file alone. An empty list
        // is stored too, and then hides the one in the machine file.
        s["start_apps"] = std::move(list);
        return true;
    });
}

std::vector<StartApp> start_apps() {
    std::vector<StartApp> out;
    Json set = read_state(k_apps_file);
    // The key's presence decides, not its content: the machine file's list counts only until a set
    // is stored.
    if (!set.contains("start_apps")) {
        set = read_state(k_machine_file);
    }
    const Json list = set.value("start_apps", Json::array());
    // A value that is not an array reads as no apps, and entries that are not objects are skipped.
    for (const auto& j : list.is_array() ? list : Json::array()) {
        if (j.is_object()) {
            out.push_back(app_from(j));
        }
    }
    return out;
}

void set_start_apps_output(StartAppsOutput output) {
    update_state(k_apps_file, [&](Json& s) {
        s["start_apps_output"] = output_name(output);
        return true;
    });
}

namespace detail {

// Only the exact line the shell sends is known: four arguments in this order.
std::optional<ProgramAnswer> start_apps_answer(const std::vector<std::string>& args) {
    if (args.size() != 4 || args[0] != "-NoProfile" || args[1] != "-NonInteractive" ||
        args[2] != "-Command" || args[3] != k_query) {
        return std::nullopt;
    }
    const auto apps = start_apps();
    const std::string mode =
        read_state(k_apps_file).value("start_apps_output", std::string("list"));
    // No bytes at all, not even a line end; an empty list in the other modes still prints "[]".
    if (mode == "nothing") {
        return ProgramAnswer{0, "", ""};
    }
    std::string out;
    // Only the first app is printed, without brackets, however many are set. With none set, this
    // mode falls through to "[]".
    if (mode == "lone_object" && !apps.empty()) {
        out = "{\"Name\":" + Json(apps[0].name).dump() +
              ",\"AppID\":" + Json(apps[0].app_id).dump() + "}";
    } else {
        out = "[";
        for (size_t i = 0; i < apps.size(); ++i) {
            std::string name = Json(apps[i].name).dump();
            // Position 1 is just past the opening quote, so "Foo" keeps its quotes and gains a
            // byte that UTF-8 never contains. It goes in after dump(), which has the escaping
            // behind it.
            if (i == 0 && mode == "invalid_utf8") {
                name.insert(1, "\xff");
            }
            out += (i ? "," : "") + std::string("{\"Name\":") + name +
                   ",\"AppID\":" + Json(apps[i].app_id).dump() + "}";
        }
        out += "]";
    }
    out += "\r\n";
    if (mode == "warning_after") {
        out += "WARNING: Some apps could not be listed.\r\n";
    }
    return ProgramAnswer{0, out, ""};
}

// The first entry with exactly this id decides, even if a later duplicate differs. On false, pid
// is left as it was and no window is added.
bool start_app_from_apps_folder(const std::string& app_id, uint32_t& pid) {
    for (const auto& a : start_apps()) {
        if (a.app_id != app_id) {
            continue;
        }
        if (a.exe.empty()) {
            return false;
        }
        pid = start_process(a.exe);
        WindowSpec w;
        w.class_name = a.window_class.empty() ? "ApplicationFrameWindow" : a.window_class;
        w.title = a.title.empty() ? a.name : a.title;
        w.pid = pid;
        w.rect = Rect{240, 160, 1240, 860};
        w.style = win::k_ws_overlappedwindow;
        Hwnd h = add_window(w);
        // A packaged app's process carries its id; a desktop app started by its own id
        // declares it on its window. An id that is a file path is neither.
        if (app_id.find('!') != std::string::npos) {
            set_process_app_id(pid, app_id);
        } else if (app_id.find('\\') == std::string::npos) {
            set_window_aumid(h, app_id);
        }
        set_foreground(h);
        return true;
    }
    return false;
}

}  // namespace detail
}  // namespace win::sim
