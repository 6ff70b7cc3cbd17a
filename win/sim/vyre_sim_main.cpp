// vyre-sim: sets up and inspects a stand-in root from the command line, for tests that are not
// written in C++.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/codec_bytes.h"
#include "base/file.h"
#include "base/json.h"
#include "win/audio.h"
#include "win/display.h"
#include "win/display_settings.h"
#include "win/input.h"
#include "win/processes.h"
#include "win/radios.h"
#include "win/registry.h"
#include "win/session.h"
#include "win/sim/equalizer.h"
#include "win/sim/media_source.h"
#include "win/sim/optimiser_sim.h"
#include "win/sim/powershell.h"
#include "win/sim/programs.h"
#include "win/sim/scan_facts.h"
#include "win/sim/sim.h"
#include "win/sim/uac.h"
#include "win/sim/wm_sim.h"
#include "win/wallpaper.h"
#include "win/windows.h"

namespace {

using base::Json;

constexpr const char* k_help = R"(vyre-sim: set up and look at a stand-in Windows root.

usage: vyre-sim [--root DIR] COMMAND [ARGS]

The root is DIR, else $VYRE_SIM_ROOT, else ~/.local/share/vyre-sim. Answers are JSON on stdout.

  init [--machine FILE]            create and seed the root (a seeded root is kept as it is)
  get version|taskbar|power|windows|processes|monitors|input|audio|ddc|displays|radios
  set-version MAJOR MINOR BUILD workstation|server
  set-package NAME|none            package identity of our processes
  set-power AC BATTERY_FLAG PERCENT SAVER
  set-animation on|off
  set-wallpaper PATH [POSITION]    every monitor's picture, as the user set it (position 0-5)
  show-taskbar | hide-taskbar      show or hide every taskbar window
  set-appbar-state N               ABM_SETSTATE value (1 auto-hide, 2 always on top)
  add-window CLASS TITLE [PID] [hidden]   prints the new handle
  open-window CLASS TITLE PID X Y WIDTH HEIGHT   an application's framed, sizable window, as
                                   the program opens it; prints the new handle
  remove-window HWND
  move-window HWND X Y WIDTH HEIGHT   place a window as MoveWindow does
  set-foreground HWND
  set-window-thread HWND THREAD    the thread a window belongs to
  set-window-style HWND STYLE EXSTYLE   GWL_STYLE and GWL_EXSTYLE bits (numbers, 0x... too)
  set-topmost HWND on|off          keep a window above the others, or not
  set-cursor X Y                   the pointer's position
  set-notification-state N         SHQueryUserNotificationState (3 full-screen D3D, 4 presenting)
  set-touch-points N               simultaneous touch contacts (0: no touch screen)
  set-keyboard-layout HKL [THREAD] a thread's layout; without THREAD every other thread's
  set-ddc MONITOR [MIN,CUR,MAX[,refuses]|silent]...   the physical monitors behind a display
                                   monitor; "refuses" answers the read but not a new level
  set-displays JSON                the display outputs with their modes (as "get displays" shows)
  set-display-refusal DEVICE CODE|none   the result every mode change of that output answers
  display-changes                  every mode change asked of an output, one JSON line each
  set-radios JSON                  the radios (as "get radios" shows them)
  set-playback NAME|none           the default playback device
  set-mute on|off                  its mute state
  set-capture NAME|none            the default recording device
  set-media ID JSON                add or change a media session (members as
                                   win/sim/media_source.h lists them); JSON null removes it
  set-media-current ID|none        the current media session
  set-media-manager on|off         whether the session manager can be obtained
  media-calls                      every transport request, one JSON line each
  set-loopback JSON                what loopback capture of the playback device delivers
  install-eqapo                    installs Equalizer APO (its folder, config.txt, registry value)
  start-process IMAGE [PARENT_PID] prints the new pid of an emulated process
  end-process PID EXIT_CODE
  set-process-memory PID BYTES     an emulated process's working set
  set-app-id PID ID                a packaged process's application user model id
  set-window-aumid HWND ID         the user model id a window declares
  fail CALL CODE [TIMES]           make a Win32 call fail (TIMES -1: until cleared)
  clear-failure CALL
  hold CALL                        hold a call at its start until released (at most a minute)
  release CALL
  reg-get KEY NAME                 KEY like HKEY_CURRENT_USER\Software\...
  reg-set KEY NAME TYPE DATA       TYPE REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_QWORD
  reg-delete KEY [NAME]            a value, or with no NAME the whole key
  message-boxes | launches | messages   every record, one JSON line each
  dwm HWND ATTRIBUTE               base64 of the last bytes set
  display-resets
  execution-states | suspends | shutdowns   every request, one JSON line each
  locks                            how many times the workstation was locked
  cursors                          the cursor reloads and the set loaded last, as JSON
  set-power-plans JSON ACTIVE      powercfg's plans ([{"guid","name"}]) and the active GUID
  active-power-plan
  set-detections JSON              Defender's detections ([{"id","resources","detected",
                                   "actionSuccess","status"}])
  set-flagged-files [PATH]...      files a Defender file scan flags
  set-scanner-exit KIND CODE|none  MpCmdRun's exit code for update|quick|full|file
  set-store-packages JSON          the Store packages ([{"name","arch","framework",
                                   "nonRemovable","manifest","refuse",...}])
  store-packages                   the installed packages' full names, one a line
  set-runas accept|decline         what the user answers the next elevation prompts
  runas-prompts | script-runs      every elevation prompt, every script PowerShell ran
  set-signature PATH STATUS [SUBJECT]  a file's Authenticode status, by its Windows path
)";

int usage_error(const std::string& text) {
    std::fprintf(stderr, "vyre-sim: %s (see vyre-sim --help)\n", text.c_str());
    return 2;
}

std::optional<int64_t> parse_int(const std::string& s) {
    if (s.empty()) {
        return std::nullopt;
    }
    size_t used = 0;
    try {
        int64_t v = std::stoll(s, &used, 0);
        if (used != s.size()) {
            return std::nullopt;
        }
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<uint32_t> parse_u32(const std::string& s) {
    auto v = parse_int(s);
    if (!v || *v < 0 || *v > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*v);
}

void print(const Json& j) {
    std::cout << base::dump_compact(j) << "\n";
}

// One JSON line per record.
template <typename Records>
void print_lines(const Records& records) {
    for (const auto& r : records) {
        print(r);
    }
}

Json rect_json(const win::Rect& r) {
    return Json::array({r.left, r.top, r.right, r.bottom});
}

Json window_json(win::Hwnd h) {
    const win::Rect r = win::get_window_rect(h).value_or(win::Rect{});
    const int64_t ex_style = win::get_window_long_ptr(h, win::k_gwl_exstyle);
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

struct KeyPath {
    win::RegRoot root;
    std::string subkey;
};

std::optional<KeyPath> parse_key(const std::string& text) {
    auto slash = text.find('\\');
    auto root = win::reg_root_from_name(text.substr(0, slash));
    if (!root) {
        return std::nullopt;
    }
    return KeyPath{*root, slash == std::string::npos ? "" : text.substr(slash + 1)};
}

Json reg_json(const win::RegValue& v) {
    switch (v.type) {
        case win::k_reg_sz:
            return Json{{"type", "REG_SZ"}, {"data", v.text}};
        case win::k_reg_expand_sz:
            return Json{{"type", "REG_EXPAND_SZ"}, {"data", v.text}};
        case win::k_reg_dword:
            return Json{{"type", "REG_DWORD"}, {"data", v.number}};
        case win::k_reg_qword:
            return Json{{"type", "REG_QWORD"}, {"data", v.number}};
        case win::k_reg_multi_sz:
            return Json{{"type", "REG_MULTI_SZ"}, {"data", v.strings}};
        default:
            return Json{{"type", "REG_BINARY"}, {"data", base::base64_encode(v.bytes)}};
    }
}

int show_taskbar(bool show) {
    for (auto h : win::taskbar_windows()) {
        win::show_window(h, show ? win::k_sw_showna : win::k_sw_hide);
    }
    return 0;
}

int get(const std::string& what) {
    if (what == "version") {
        auto v = win::windows_version_raw();
        print(Json{{"major", v.major},
                   {"minor", v.minor},
                   {"build", v.build},
                   {"product_type", v.product_type}});
    } else if (what == "taskbar") {
        Json windows = Json::array();
        for (auto h : win::taskbar_windows()) {
            windows.push_back(window_json(h));
        }
        print(Json{{"hidden", win::sim::taskbar_hidden()},
                   {"appbar_state", win::sim::app_bar_state()},
                   {"windows", windows}});
    } else if (what == "power") {
        auto p = win::get_system_power_status();
        print(p ? Json{{"ac_line_status", p->ac_line_status},
                       {"battery_flag", p->battery_flag},
                       {"battery_life_percent", p->battery_life_percent},
                       {"system_status_flag", p->system_status_flag}}
                : Json());
    } else if (what == "windows") {
        Json list = Json::array();
        for (auto h : win::enum_windows()) {
            list.push_back(window_json(h));
        }
        print(list);
    } else if (what == "processes") {
        Json list = Json::array();
        for (const auto& p : win::process_snapshot().value_or(std::vector<win::ProcessEntry>{})) {
            list.push_back(Json{{"pid", p.pid}, {"parent_pid", p.parent_pid}, {"exe", p.exe_name}});
        }
        print(list);
    } else if (what == "monitors") {
        Json list = Json::array();
        for (auto h : win::enum_display_monitors().value_or(std::vector<win::Hmonitor>{})) {
            auto info = win::get_monitor_info(h);
            if (!info) {
                continue;
            }
            auto r = [](const win::Rect& x) {
                return Json::array({x.left, x.top, x.right, x.bottom});
            };
            list.push_back(Json{{"device_name", info->device_name},
                                {"rect", r(info->monitor)},
                                {"work", r(info->work)},
                                {"primary", info->primary},
                                {"dpi", win::get_dpi_for_monitor(h).value_or(0)}});
        }
        print(list);
    } else if (what == "input") {
        auto cursor = win::get_cursor_pos();
        auto layout = win::get_keyboard_layout(0);
        auto locale = win::lcid_to_locale_name(static_cast<uint32_t>(layout & 0xFFFF));
        auto state = win::query_user_notification_state();
        print(Json{{"cursor", cursor ? Json::array({cursor->x, cursor->y}) : Json()},
                   {"keyboard_layout", layout},
                   {"locale", locale ? Json(*locale) : Json()},
                   {"notification_state", state ? Json(*state) : Json()},
                   {"touch_points", win::get_system_metric(win::k_sm_maximumtouches)}});
    } else if (what == "audio") {
        auto endpoint = win::default_audio_endpoint();
        auto muted = endpoint ? win::get_mute(*endpoint) : std::nullopt;
        print(Json{{"playback", endpoint ? Json(endpoint->id) : Json()},
                   {"muted", muted ? Json(*muted) : Json()}});
    } else if (what == "displays") {
        print(win::sim::display_outputs_json());
    } else if (what == "radios") {
        print(win::sim::radios_json());
    } else if (what == "ddc") {
        Json list = Json::array();
        for (auto h : win::enum_display_monitors().value_or(std::vector<win::Hmonitor>{})) {
            Json physical = Json::array();
            auto monitors = win::get_physical_monitors(h);
            for (const auto& m : monitors.value_or(std::vector<win::PhysicalMonitor>{})) {
                auto b = win::get_monitor_brightness(m.handle);
                physical.push_back(b ? Json{{"description", m.description},
                                            {"minimum", b->minimum},
                                            {"current", b->current},
                                            {"maximum", b->maximum}}
                                     : Json{{"description", m.description}, {"silent", true}});
            }
            if (monitors) {
                win::destroy_physical_monitors(*monitors);
            }
            list.push_back(physical);
        }
        print(list);
    } else {
        return usage_error("unknown value to get: " + what);
    }
    return 0;
}

// "MIN,CUR,MAX" or "silent".
std::optional<win::sim::SimPhysicalMonitor> parse_physical_monitor(const std::string& text) {
    win::sim::SimPhysicalMonitor m;
    if (text == "silent") {
        m.silent = true;
        return m;
    }
    std::string levels = text;
    const std::string refuses = ",refuses";
    if (levels.size() > refuses.size() &&
        levels.compare(levels.size() - refuses.size(), refuses.size(), refuses) == 0) {
        levels.resize(levels.size() - refuses.size());
        m.refuses_set = true;
    }
    auto first = levels.find(',');
    auto second = first == std::string::npos ? first : levels.find(',', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    auto min = parse_u32(levels.substr(0, first));
    auto cur = parse_u32(levels.substr(first + 1, second - first - 1));
    auto max = parse_u32(levels.substr(second + 1));
    if (!min || !cur || !max) {
        return std::nullopt;
    }
    m.minimum = *min;
    m.current = *cur;
    m.maximum = *max;
    return m;
}

int run(std::vector<std::string> args) {
    std::string root;
    if (args.size() >= 2 && args[0] == "--root") {
        root = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        return usage_error("no command");
    }
    const std::string cmd = args[0];
    const size_t n = args.size() - 1;
    auto arg = [&](size_t i) -> const std::string& { return args[i + 1]; };
    if (!root.empty()) {
        ::setenv("VYRE_SIM_ROOT", root.c_str(), 1);
    }
    if (cmd == "init") {
        if (n == 2 && arg(0) == "--machine") {
            ::setenv("VYRE_MACHINE", arg(1).c_str(), 1);
        } else if (n != 0) {
            return usage_error("init takes only --machine FILE");
        }
    }
    if (auto ok = win::sim::init(); !ok) {
        std::fprintf(stderr, "vyre-sim: %s\n", ok.error().c_str());
        return 1;
    }
    if (cmd == "init") {
        print(Json{{"root", win::sim::root().string()}});
    } else if (cmd == "get" && n == 1) {
        return get(arg(0));
    } else if (cmd == "set-version" && n == 4) {
        auto major = parse_u32(arg(0));
        auto minor = parse_u32(arg(1));
        auto build = parse_u32(arg(2));
        if (!major || !minor || !build || (arg(3) != "workstation" && arg(3) != "server")) {
            return usage_error("set-version MAJOR MINOR BUILD workstation|server");
        }
        win::sim::set_version(
            {*major, *minor, *build,
             arg(3) == "workstation" ? win::k_ver_nt_workstation : win::k_ver_nt_server});
    } else if (cmd == "set-package" && n == 1) {
        win::sim::set_package(arg(0) == "none" ? std::nullopt : std::optional(arg(0)));
    } else if (cmd == "set-power" && n == 4) {
        auto ac = parse_u32(arg(0));
        auto flag = parse_u32(arg(1));
        auto pct = parse_u32(arg(2));
        auto saver = parse_u32(arg(3));
        if (!ac || !flag || !pct || !saver || *ac > 255 || *flag > 255 || *pct > 255 ||
            *saver > 255) {
            return usage_error("set-power takes four numbers of 0 to 255");
        }
        win::PowerStatus p;
        p.ac_line_status = static_cast<uint8_t>(*ac);
        p.battery_flag = static_cast<uint8_t>(*flag);
        p.battery_life_percent = static_cast<uint8_t>(*pct);
        p.system_status_flag = static_cast<uint8_t>(*saver);
        win::sim::set_power_status(p);
    } else if (cmd == "set-wallpaper" && (n == 1 || n == 2)) {
        auto position = n == 2 ? parse_u32(arg(1)) : std::optional<uint32_t>(win::k_dwpos_fill);
        if (!position || *position > 5) {
            return usage_error("set-wallpaper takes a position from 0 to 5");
        }
        win::sim::set_desktop_wallpaper(std::nullopt, arg(0));
        win::sim::set_desktop_wallpaper_position(static_cast<int32_t>(*position));
    } else if (cmd == "set-animation" && n == 1 && (arg(0) == "on" || arg(0) == "off")) {
        win::sim::set_client_area_animation(arg(0) == "on");
    } else if (cmd == "show-taskbar" && n == 0) {
        return show_taskbar(true);
    } else if (cmd == "hide-taskbar" && n == 0) {
        return show_taskbar(false);
    } else if (cmd == "set-appbar-state" && n == 1) {
        auto state = parse_u32(arg(0));
        auto tray = win::find_window("Shell_TrayWnd");
        if (!state) {
            return usage_error("set-appbar-state takes a number");
        }
        win::AppBarData data;
        data.hwnd = tray.value_or(0);
        data.lparam = *state;
        win::app_bar_message(win::k_abm_setstate, data);
    } else if (cmd == "add-window" && n >= 2 && n <= 4) {
        win::sim::WindowSpec spec{arg(0), arg(1), 0, true, {}};
        if (n >= 3) {
            auto pid = parse_u32(arg(2));
            if (!pid) {
                return usage_error("the pid must be a number");
            }
            spec.pid = *pid;
        }
        spec.visible = !(n == 4 && arg(3) == "hidden");
        print(win::sim::add_window(spec));
    } else if (cmd == "open-window" && n == 7) {
        auto pid = parse_u32(arg(2));
        std::array<std::optional<int64_t>, 4> v;
        for (size_t i = 0; i < v.size(); ++i) {
            v[i] = parse_int(arg(3 + i));
            if (!v[i] || *v[i] < INT32_MIN || *v[i] > INT32_MAX) {
                return usage_error("open-window CLASS TITLE PID X Y WIDTH HEIGHT");
            }
        }
        if (*v[0] + *v[2] > INT32_MAX || *v[1] + *v[3] > INT32_MAX || *v[0] + *v[2] < INT32_MIN ||
            *v[1] + *v[3] < INT32_MIN) {
            return usage_error("the window must end inside the coordinate range");
        }
        if (!pid) {
            return usage_error("the pid must be a number");
        }
        const auto at = [&](size_t i) { return static_cast<int32_t>(*v[i]); };
        win::sim::WindowSpec spec{
            arg(0), arg(1), *pid, true, {at(0), at(1), at(0) + at(2), at(1) + at(3)}};
        spec.style = win::k_ws_caption | win::k_ws_thickframe | win::k_ws_maximizebox;
        print(win::sim::add_window(spec));
    } else if (cmd == "remove-window" && n == 1) {
        auto h = parse_int(arg(0));
        if (!h) {
            return usage_error("the handle must be a number");
        }
        win::sim::remove_window(*h);
    } else if (cmd == "move-window" && n == 5) {
        std::array<std::optional<int64_t>, 5> v;
        for (size_t i = 0; i < v.size(); ++i) {
            v[i] = parse_int(arg(i));
            if (!v[i] || *v[i] < INT32_MIN || *v[i] > INT32_MAX) {
                return usage_error("move-window HWND X Y WIDTH HEIGHT");
            }
        }
        if (!win::move_window(*v[0], static_cast<int32_t>(*v[1]), static_cast<int32_t>(*v[2]),
                              static_cast<int32_t>(*v[3]), static_cast<int32_t>(*v[4]), true)) {
            return usage_error("no such window");
        }
    } else if (cmd == "start-process" && (n == 1 || n == 2)) {
        auto parent = n == 2 ? parse_u32(arg(1)) : std::optional<uint32_t>(0);
        if (!parent) {
            return usage_error("the parent pid must be a number");
        }
        print(win::sim::start_process(arg(0), *parent));
    } else if (cmd == "end-process" && n == 2) {
        auto pid = parse_u32(arg(0));
        auto code = parse_u32(arg(1));
        if (!pid || !code) {
            return usage_error("end-process PID EXIT_CODE");
        }
        win::sim::end_process(*pid, *code);
    } else if (cmd == "set-process-memory" && n == 2) {
        auto pid = parse_u32(arg(0));
        auto bytes = parse_int(arg(1));
        if (!pid || !bytes || *bytes < 0) {
            return usage_error("set-process-memory PID BYTES");
        }
        win::sim::set_process_memory(*pid, static_cast<uint64_t>(*bytes));
    } else if (cmd == "set-app-id" && n == 2) {
        auto pid = parse_u32(arg(0));
        if (!pid) {
            return usage_error("set-app-id PID ID");
        }
        win::sim::set_process_app_id(*pid, arg(1));
    } else if (cmd == "set-window-aumid" && n == 2) {
        auto h = parse_int(arg(0));
        if (!h) {
            return usage_error("set-window-aumid HWND ID");
        }
        win::sim::set_window_aumid(*h, arg(1));
    } else if (cmd == "fail" && (n == 2 || n == 3)) {
        auto code = parse_int(arg(1));
        auto times = n == 3 ? parse_int(arg(2)) : std::optional<int64_t>(-1);
        if (!code || !times) {
            return usage_error("fail CALL CODE [TIMES]");
        }
        win::sim::fail_call(arg(0), *code, static_cast<int>(*times));
    } else if (cmd == "clear-failure" && n == 1) {
        win::sim::clear_failure(arg(0));
    } else if (cmd == "hold" && n == 1) {
        win::sim::hold_call(arg(0));
    } else if (cmd == "release" && n == 1) {
        win::sim::release_call(arg(0));
    } else if (cmd == "reg-get" && n == 2) {
        auto key = parse_key(arg(0));
        if (!key) {
            return usage_error("unknown registry root in " + arg(0));
        }
        auto v = win::reg_get_value(key->root, key->subkey, arg(1),
                                    win::k_rrf_rt_any | win::k_rrf_noexpand);
        print(v ? reg_json(*v) : Json());
    } else if (cmd == "reg-set" && n == 4) {
        auto key = parse_key(arg(0));
        if (!key) {
            return usage_error("unknown registry root in " + arg(0));
        }
        win::RegValue v;
        const auto& type = arg(2);
        if (type == "REG_SZ") {
            v = win::RegValue::sz(arg(3));
        } else if (type == "REG_EXPAND_SZ") {
            v = win::RegValue::expand_sz(arg(3));
        } else if (type == "REG_DWORD" && parse_u32(arg(3))) {
            v = win::RegValue::dword(*parse_u32(arg(3)));
        } else if (type == "REG_QWORD" && parse_int(arg(3)) && *parse_int(arg(3)) >= 0) {
            v = win::RegValue::qword(static_cast<uint64_t>(*parse_int(arg(3))));
        } else {
            return usage_error("reg-set needs REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_QWORD data");
        }
        if (auto code = win::reg_set_value(key->root, key->subkey, arg(1), v); code != 0) {
            std::fprintf(stderr, "vyre-sim: RegSetKeyValueW failed (error %u)\n", code);
            return 1;
        }
    } else if (cmd == "reg-delete" && (n == 1 || n == 2)) {
        auto key = parse_key(arg(0));
        if (!key) {
            return usage_error("unknown registry root in " + arg(0));
        }
        uint32_t code = n == 2 ? win::reg_delete_value(key->root, key->subkey, arg(1))
                               : win::reg_delete_tree(key->root, key->subkey);
        if (code != 0) {
            std::fprintf(stderr, "vyre-sim: delete failed (error %u)\n", code);
            return 1;
        }
    } else if (cmd == "set-capture" && n == 1) {
        win::sim::set_capture_device(arg(0) == "none" ? std::nullopt
                                                      : std::optional<std::string>(arg(0)));
    } else if (cmd == "set-media" && n == 2) {
        auto id = parse_u32(arg(0));
        auto members = base::parse_json(arg(1));
        if (!id || !members || !(members->is_object() || members->is_null())) {
            return usage_error("set-media ID JSON (an object, or null)");
        }
        if (members->is_null()) {
            win::sim::remove_media_session(*id);
        } else {
            win::sim::set_media_session(*id, *members);
        }
    } else if (cmd == "set-media-current" && n == 1) {
        auto id = parse_u32(arg(0));
        if (!id && arg(0) != "none") {
            return usage_error("set-media-current ID|none");
        }
        win::sim::set_current_media_session(id ? std::optional<uint64_t>(*id) : std::nullopt);
    } else if (cmd == "set-media-manager" && n == 1 && (arg(0) == "on" || arg(0) == "off")) {
        win::sim::set_media_manager_available(arg(0) == "on");
    } else if (cmd == "install-eqapo" && n == 0) {
        win::sim::install_equalizer_apo();
    } else if (cmd == "media-calls" && n == 0) {
        print_lines(win::sim::media_transport_calls());
    } else if (cmd == "set-loopback" && n == 1) {
        auto source = base::parse_json(arg(0));
        if (!source || !source->is_object()) {
            return usage_error("set-loopback JSON (an object)");
        }
        win::sim::set_loopback(*source);
    } else if (cmd == "message-boxes" && n == 0) {
        print_lines(win::sim::message_boxes());
    } else if (cmd == "messages" && n == 0) {
        print_lines(win::sim::posted_messages());
    } else if (cmd == "set-foreground" && n == 1) {
        auto h = parse_int(arg(0));
        if (!h) {
            return usage_error("the handle must be a number");
        }
        win::sim::set_foreground(*h);
    } else if (cmd == "set-window-thread" && n == 2) {
        auto h = parse_int(arg(0));
        auto thread = parse_u32(arg(1));
        if (!h || !thread) {
            return usage_error("set-window-thread HWND THREAD");
        }
        win::sim::set_window_thread(*h, *thread);
    } else if (cmd == "set-window-style" && n == 3) {
        auto h = parse_int(arg(0));
        auto style = parse_int(arg(1));
        auto ex_style = parse_int(arg(2));
        if (!h || !style || !ex_style) {
            return usage_error("set-window-style HWND STYLE EXSTYLE");
        }
        win::sim::set_window_style(*h, *style, *ex_style);
    } else if (cmd == "set-topmost" && n == 2 && (arg(1) == "on" || arg(1) == "off")) {
        auto h = parse_int(arg(0));
        if (!h) {
            return usage_error("the handle must be a number");
        }
        win::sim::set_window_topmost(*h, arg(1) == "on");
    } else if (cmd == "launches" && n == 0) {
        print_lines(win::sim::launches());
    } else if (cmd == "dwm" && n == 2) {
        auto h = parse_int(arg(0));
        auto a = parse_u32(arg(1));
        if (!h || !a) {
            return usage_error("dwm HWND ATTRIBUTE");
        }
        auto bytes = win::sim::dwm_attribute(*h, *a);
        print(bytes ? Json(base::base64_encode(*bytes)) : Json());
    } else if (cmd == "display-resets" && n == 0) {
        print(win::sim::display_resets());
    } else if (cmd == "set-cursor" && n == 2) {
        auto x = parse_int(arg(0));
        auto y = parse_int(arg(1));
        if (!x || !y || *x < INT32_MIN || *x > INT32_MAX || *y < INT32_MIN || *y > INT32_MAX) {
            return usage_error("set-cursor X Y");
        }
        win::sim::set_cursor_pos({static_cast<int32_t>(*x), static_cast<int32_t>(*y)});
    } else if (cmd == "set-notification-state" && n == 1) {
        auto state = parse_u32(arg(0));
        if (!state) {
            return usage_error("set-notification-state takes a number");
        }
        win::sim::set_notification_state(*state);
    } else if (cmd == "set-touch-points" && n == 1) {
        auto count = parse_u32(arg(0));
        if (!count || *count > INT32_MAX) {
            return usage_error("set-touch-points takes a number");
        }
        win::sim::set_touch_points(static_cast<int>(*count));
    } else if (cmd == "set-keyboard-layout" && (n == 1 || n == 2)) {
        auto layout = parse_int(arg(0));
        auto thread = n == 2 ? parse_u32(arg(1)) : std::optional<uint32_t>(0);
        if (!layout || *layout < 0 || !thread) {
            return usage_error("set-keyboard-layout HKL [THREAD]");
        }
        win::sim::set_keyboard_layout(static_cast<win::Hkl>(*layout), *thread);
    } else if (cmd == "set-ddc" && n >= 1) {
        auto index = parse_u32(arg(0));
        std::vector<win::sim::SimPhysicalMonitor> monitors;
        for (size_t i = 1; i < n; ++i) {
            auto m = parse_physical_monitor(arg(i));
            if (!m) {
                return usage_error("a physical monitor is MIN,CUR,MAX or silent: " + arg(i));
            }
            monitors.push_back(*m);
        }
        if (!index) {
            return usage_error("set-ddc MONITOR [MIN,CUR,MAX|silent]...");
        }
        win::sim::set_physical_monitors(*index, monitors);
    } else if ((cmd == "set-displays" || cmd == "set-radios") && n == 1) {
        auto list = base::parse_json(arg(0));
        if (!list || !list->is_array()) {
            return usage_error(cmd + " JSON: a JSON array");
        }
        if (cmd == "set-displays") {
            win::sim::set_display_outputs_json(*list);
        } else {
            win::sim::set_radios_json(*list);
        }
    } else if (cmd == "set-display-refusal" && n == 2) {
        auto code = parse_int(arg(1));
        if (arg(1) != "none" && !code) {
            return usage_error("set-display-refusal DEVICE CODE|none");
        }
        win::sim::set_display_refusal(
            arg(0),
            arg(1) == "none" ? std::nullopt : std::optional<int32_t>(static_cast<int32_t>(*code)));
    } else if (cmd == "display-changes" && n == 0) {
        print_lines(win::sim::display_change_log());
    } else if (cmd == "set-playback" && n == 1) {
        win::sim::set_playback_device(arg(0) == "none" ? std::nullopt : std::optional(arg(0)));
    } else if (cmd == "set-mute" && n == 1 && (arg(0) == "on" || arg(0) == "off")) {
        win::sim::set_playback_mute(arg(0) == "on");
    } else if (cmd == "execution-states" && n == 0) {
        print_lines(win::sim::execution_state_requests());
    } else if (cmd == "suspends" && n == 0) {
        print_lines(win::sim::suspend_requests());
    } else if (cmd == "shutdowns" && n == 0) {
        print_lines(win::sim::shutdown_requests());
    } else if (cmd == "locks" && n == 0) {
        print(win::sim::workstation_locks());
    } else if (cmd == "cursors" && n == 0) {
        print(
            Json{{"reloads", win::sim::cursor_reloads()}, {"active", win::sim::active_cursors()}});
    } else if (auto answer = win::sim::optimiser_cli(cmd, {args.begin() + 1, args.end()})) {
        if (!answer->ok) {
            return usage_error(answer->out);
        }
        std::cout << answer->out;
    } else if (cmd == "set-runas" && n == 1 && (arg(0) == "accept" || arg(0) == "decline")) {
        win::sim::set_runas_answer(arg(0) == "accept");
    } else if (cmd == "runas-prompts" && n == 0) {
        print_lines(win::sim::runas_prompts());
    } else if (cmd == "script-runs" && n == 0) {
        print_lines(win::sim::script_runs());
    } else if (cmd == "set-signature" && (n == 2 || n == 3)) {
        win::sim::set_file_signature(arg(0),
                                     win::sim::Signature{arg(1), n == 3 ? arg(2) : std::string()});
    } else {
        return usage_error("unknown command or wrong arguments: " + cmd);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(k_help, stdout);
            return 0;
        }
    }
    return run(std::move(args));
}
