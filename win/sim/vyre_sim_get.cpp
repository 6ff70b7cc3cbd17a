// vyre-sim's "get": the facts a test reads back, each as one JSON value.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "win/audio.h"
#include "win/display.h"
#include "win/display_settings.h"
#include "win/input.h"
#include "win/processes.h"
#include "win/radios.h"
#include "win/session.h"
#include "win/sim/sim.h"
#include "win/sim/vyre_sim_cli.h"
#include "win/sim/wm_sim.h"
#include "win/windows.h"

namespace vyre_sim {
namespace {

using base::Json;

// These are edges in the order left, top, right, bottom, while open-window takes a width and a
// height: a window at 10, 20 of size 300 by 200 has the edges [10,20,310,220].
Json rect_json(const win::Rect& r) {
    return Json::array({r.left, r.top, r.right, r.bottom});
}

// The windows and taskbar facts both use this, so their entries have the same members. A failed
// read of the rectangle, class or title gives zeros or an empty string, and the entry is still
// listed.
Json window_json(win::Hwnd h) {
    const win::Rect r = win::get_window_rect(h).value_or(win::Rect{});
    // Read once for both "topmost" and "exstyle", so the two members cannot disagree.
    const int64_t ex_style = win::get_window_long_ptr(h, win::k_gwl_exstyle);
    // An empty result means the window has no region to report, and "region" becomes null.
    const auto region = win::get_window_rgn(h);
    return Json{
        {"hwnd", h},
        {"class", win::get_class_name(h).value_or("")},
        {"title", win::get_window_text(h).value_or("")},
        {"pid", win::get_window_pid(h)},
        {"thread", win::get_window_thread_process_id(h)},
        {"visible", win::is_window_visible(h)},
        {"rect", rect_json(r)},
        {"topmost", (ex_style & win::k_ws_ex_topmost) != 0},
        {"style", win::get_window_long_ptr(h, win::k_gwl_style)},
        {"exstyle", ex_style},
        {"region",
         region ? Json{{"rect", rect_json(region->rect)},
                       {"ellipse", Json::array({region->ellipse_width, region->ellipse_height})}}
                : Json()}};
}

Json version() {
    auto v = win::windows_version_raw();
    return Json{{"major", v.major},
                {"minor", v.minor},
                {"build", v.build},
                {"product_type", v.product_type}};
}

Json taskbar() {
    Json windows = Json::array();
    for (auto h : win::taskbar_windows()) {
        windows.push_back(window_json(h));
    }
    return Json{{"hidden", win::sim::taskbar_hidden()},
                {"appbar_state", win::sim::app_bar_state()},
                {"windows", windows}};
}

Json power() {
    auto p = win::get_system_power_status();
    // A failed read gives null for the whole fact, not an object of zeros that would look like a
    // real reading.
    return p ? Json{{"ac_line_status", p->ac_line_status},
                    {"battery_flag", p->battery_flag},
                    {"battery_life_percent", p->battery_life_percent},
                    {"system_status_flag", p->system_status_flag}}
             : Json();
}

Json windows() {
    Json list = Json::array();
    for (auto h : win::enum_windows()) {
        list.push_back(window_json(h));
    }
    return list;
}

Json processes() {
    Json list = Json::array();
    // value_or hands back a vector of its own, which the loop keeps alive to its end. A failed
    // snapshot gives an empty array.
    for (const auto& p : win::process_snapshot().value_or(std::vector<win::ProcessEntry>{})) {
        list.push_back(Json{{"pid", p.pid}, {"parent_pid", p.parent_pid}, {"exe", p.exe_name}});
    }
    return list;
}

Json monitors() {
    Json list = Json::array();
    for (auto h : win::enum_display_monitors().value_or(std::vector<win::Hmonitor>{})) {
        auto info = win::get_monitor_info(h);
        // A monitor whose details cannot be read is left out, so this list can be shorter than the
        // one from ddc, which has an entry for each handle.
        if (!info) {
            continue;
        }
        list.push_back(Json{{"device_name", info->device_name},
                            {"rect", rect_json(info->monitor)},
                            {"work", rect_json(info->work)},
                            {"primary", info->primary},
                            {"dpi", win::get_dpi_for_monitor(h).value_or(0)}});
    }
    return list;
}

Json input() {
    auto cursor = win::get_cursor_pos();
    // Thread 0 asks for the calling thread's layout, as GetKeyboardLayout does.
    auto layout = win::get_keyboard_layout(0);
    // The low 16 bits of a layout handle are its language identifier: 0x04090409 & 0xFFFF is
    // 0x0409, the locale en-US. The upper half names the physical layout and would spoil the
    // lookup.
    auto locale = win::lcid_to_locale_name(static_cast<uint32_t>(layout & 0xFFFF));
    auto state = win::query_user_notification_state();
    // Each part is null by itself when its read fails, so one failure does not hide the others.
    return Json{{"cursor", cursor ? Json::array({cursor->x, cursor->y}) : Json()},
                {"keyboard_layout", layout},
                {"locale", locale ? Json(*locale) : Json()},
                {"notification_state", state ? Json(*state) : Json()},
                {"touch_points", win::get_system_metric(win::k_sm_maximumtouches)}};
}

Json audio() {
    auto endpoint = win::default_audio_endpoint();
    // Mute is asked just when there is an endpoint. "muted" is therefore null both without a
    // device and when its state cannot be read; "playback" tells the two apart.
    auto muted = endpoint ? win::get_mute(*endpoint) : std::nullopt;
    return Json{{"playback", endpoint ? Json(endpoint->id) : Json()},
                {"muted", muted ? Json(*muted) : Json()}};
}

Json ddc() {
    Json list = Json::array();
    for (auto h : win::enum_display_monitors().value_or(std::vector<win::Hmonitor>{})) {
        Json physical = Json::array();
        auto monitors = win::get_physical_monitors(h);
        // value_or copies the list here, so monitors still holds the handles for the release
        // below.
        for (const auto& m : monitors.value_or(std::vector<win::PhysicalMonitor>{})) {
            auto b = win::get_monitor_brightness(m.handle);
            // A monitor that does not answer the brightness read keeps its place and its
            // description, marked silent.
            physical.push_back(b ? Json{{"description", m.description},
                                        {"minimum", b->minimum},
                                        {"current", b->current},
                                        {"maximum", b->maximum}}
                                 : Json{{"description", m.description}, {"silent", true}});
        }
        // The handles are released after the last brightness read, since they cannot be used once
        // destroyed. With no list there is nothing to release.
        if (monitors) {
            win::destroy_physical_monitors(*monitors);
        }
        // Pushed even when empty, so the position in the outer array matches the order in which
        // the monitors were enumerated.
        list.push_back(physical);
    }
    return list;
}

struct Fact {
    const char* name;
    Json (*read)();
};

// A reader takes no arguments and returns Json, so the simulator's own functions fit in directly.
// A name added here also needs adding to the help text, which is written by hand.
const Fact k_facts[] = {
    {"version", version},
    {"taskbar", taskbar},
    {"power", power},
    {"windows", windows},
    {"processes", processes},
    {"monitors", monitors},
    {"input", input},
    {"audio", audio},
    {"displays", win::sim::display_outputs_json},
    {"radios", win::sim::radios_json},
    {"ddc", ddc},
};

}  // namespace

// Only the reader of the fact asked for runs, so a failing part of the system does not disturb the
// others.
int get(const std::string& what) {
    for (const auto& fact : k_facts) {
        if (what == fact.name) {
            print(fact.read());
            return 0;
        }
    }
    return usage_error("unknown value to get: " + what);
}

}  // namespace vyre_sim
