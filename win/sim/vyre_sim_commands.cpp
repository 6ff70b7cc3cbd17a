// vyre-sim's command table: every command but "get" and the optimiser's facts.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/codec_bytes.h"
#include "base/json.h"
#include "win/display_settings.h"
#include "win/radios.h"
#include "win/registry.h"
#include "win/sim/equalizer.h"
#include "win/sim/media_source.h"
#include "win/sim/powershell.h"
#include "win/sim/scan_facts.h"
#include "win/sim/sim.h"
#include "win/sim/uac.h"
#include "win/sim/vyre_sim_cli.h"
#include "win/sim/wm_sim.h"
#include "win/wallpaper.h"
#include "win/windows.h"

namespace vyre_sim {
namespace {

using base::Json;

// One JSON line per record.
template <typename Records>
void print_lines(const Records& records) {
    for (const auto& r : records) {
        print(r);
    }
}

// A registry path cut at its first backslash; the subkey carries neither the root's name nor a
// leading backslash.
struct KeyPath {
    win::RegRoot root;
    std::string subkey;
};

std::optional<KeyPath> parse_key(const std::string& text) {
    // HKEY_CURRENT_USER\Software\X gives the root HKEY_CURRENT_USER and the subkey Software\X.
    // With no backslash, slash is npos, so substr takes the whole text as the root's name and the
    // subkey stays empty.
    auto slash = text.find('\\');
    auto root = win::reg_root_from_name(text.substr(0, slash));
    if (!root) {
        return std::nullopt;
    }
    return KeyPath{*root, slash == std::string::npos ? "" : text.substr(slash + 1)};
}

// Strings, numbers and lists go out in their natural JSON form. A type without a case of its own
// falls to the default and is labelled REG_BINARY, with its bytes in base64 because JSON strings
// cannot carry raw bytes.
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

// Works on each window win::taskbar_windows() lists, not just the first. k_sw_showna makes a
// window visible without activating it, so bringing the taskbar back does not ask for the focus.
int show_taskbar(bool show) {
    for (auto h : win::taskbar_windows()) {
        win::show_window(h, show ? win::k_sw_showna : win::k_sw_hide);
    }
    return 0;
}

// "MIN,CUR,MAX" or "silent".
std::optional<win::sim::SimPhysicalMonitor> parse_physical_monitor(const std::string& text) {
    // Fields the text does not mention keep the struct's own defaults: a silent monitor returns
    // before its levels are touched.
    win::sim::SimPhysicalMonitor m;
    if (text == "silent") {
        m.silent = true;
        return m;
    }
    std::string levels = text;
    const std::string refuses = ",refuses";
    // The optional suffix is cut off before the commas are counted. "0,50,100,refuses" has 16
    // characters and the suffix 8, so the first 8, "0,50,100", remain. Left in place, the suffix
    // would become part of MAX and fail to parse.
    if (levels.size() > refuses.size() &&
        levels.compare(levels.size() - refuses.size(), refuses.size(), refuses) == 0) {
        levels.resize(levels.size() - refuses.size());
        m.refuses_set = true;
    }
    auto first = levels.find(',');
    // In "0,50,100" first is 1 and second is 4. With no first comma, second takes npos too, so the
    // one test below refuses texts with no comma and with just one.
    auto second = first == std::string::npos ? first : levels.find(',', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    auto min = parse_u32(levels.substr(0, first));
    // The length leaves out both commas: with first at 1 and second at 4 it is 4 - 1 - 1 = 2,
    // which reads "50".
    auto cur = parse_u32(levels.substr(first + 1, second - first - 1));
    // MAX takes all that is left, so a fourth number is refused: "1,2,3,4" leaves "3,4" here,
    // which is not a whole number.
    auto max = parse_u32(levels.substr(second + 1));
    if (!min || !cur || !max) {
        return std::nullopt;
    }
    m.minimum = *min;
    m.current = *cur;
    m.maximum = *max;
    return m;
}

// One command's words after its name.
bool on_or_off(const std::string& word) {
    // Handlers call this first to refuse other words, so that their later comparison with "on" can
    // take whatever remains as off.
    return word == "on" || word == "off";
}

// Shared by two rows of the table, which it tells apart by the command's name. The JSON is checked
// just for being an array; its elements go to the simulator as they are.
int set_json_list(const Call& c) {
    auto list = base::parse_json(c.arg(0));
    if (!list || !list->is_array()) {
        return usage_error(c.cmd + " JSON: a JSON array");
    }
    // Whatever is not set-displays is taken as the radios, so a third row using this handler needs
    // a branch of its own here.
    if (c.cmd == "set-displays") {
        win::sim::set_display_outputs_json(*list);
    } else {
        win::sim::set_radios_json(*list);
    }
    return 0;
}

// Takes the record reader as a template argument, so each instantiation is a plain function that
// fits Command::run and needs no captured state. Its rows take no words, which is why the Call
// goes unused.
template <auto Records>
int print_records(const Call&) {
    print_lines(Records());
    return 0;
}

// Handlers are captureless lambdas or functions, since run is a plain function pointer. The caller
// checks the word count against min_args and max_args before it runs a handler, so words below
// min_args can be read without a test; a handler with optional words must look at c.n() first.
// Raising or lowering a count here therefore means rereading the handler's arg() calls.
const Command k_commands[] = {
    {"init", 0, 2,
     [](const Call&) {
         // By now the root has been set up, because the program does that ahead of each table
         // command. What is left for init is to report where the root lies.
         print(Json{{"root", win::sim::root().string()}});
         return 0;
     }},
    {"get", 1, 1, [](const Call& c) { return get(c.arg(0)); }},
    {"set-version", 4, 4,
     [](const Call& c) {
         auto major = parse_u32(c.arg(0));
         auto minor = parse_u32(c.arg(1));
         auto build = parse_u32(c.arg(2));
         // The last word is held to its two choices here, so the conditional below can treat
         // anything but workstation as server.
         if (!major || !minor || !build || (c.arg(3) != "workstation" && c.arg(3) != "server")) {
             return usage_error("set-version MAJOR MINOR BUILD workstation|server");
         }
         win::sim::set_version(
             {*major, *minor, *build,
              c.arg(3) == "workstation" ? win::k_ver_nt_workstation : win::k_ver_nt_server});
         return 0;
     }},
    {"set-package", 1, 1,
     [](const Call& c) {
         // "none" is a reserved word that clears the package identity, so it cannot serve as a
         // package name.
         win::sim::set_package(c.arg(0) == "none" ? std::nullopt : std::optional(c.arg(0)));
         return 0;
     }},
    {"set-power", 4, 4,
     [](const Call& c) {
         auto ac = parse_u32(c.arg(0));
         auto flag = parse_u32(c.arg(1));
         auto pct = parse_u32(c.arg(2));
         auto saver = parse_u32(c.arg(3));
         // Each number ends up in a single byte. Without the upper bound the casts below would
         // wrap, and 256 would be stored as 0.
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
         return 0;
     }},
    {"set-wallpaper", 1, 2,
     [](const Call& c) {
         // The fill position stands in for a missing second word. Both arms give an optional, so a
         // default and a parsed number pass through the same check.
         auto position =
             c.n() == 2 ? parse_u32(c.arg(1)) : std::optional<uint32_t>(win::k_dwpos_fill);
         if (!position || *position > 5) {
             return usage_error("set-wallpaper takes a position from 0 to 5");
         }
         // The position is checked before either setter runs, so a refused command leaves both the
         // picture and its position as they were.
         win::sim::set_desktop_wallpaper(std::nullopt, c.arg(0));
         win::sim::set_desktop_wallpaper_position(static_cast<int32_t>(*position));
         return 0;
     }},
    {"set-animation", 1, 1,
     [](const Call& c) {
         if (!on_or_off(c.arg(0))) {
             return wrong_arguments(c);
         }
         win::sim::set_client_area_animation(c.arg(0) == "on");
         return 0;
     }},
    {"show-taskbar", 0, 0, [](const Call&) { return show_taskbar(true); }},
    {"hide-taskbar", 0, 0, [](const Call&) { return show_taskbar(false); }},
    {"set-appbar-state", 1, 1,
     [](const Call& c) {
         auto state = parse_u32(c.arg(0));
         auto tray = win::find_window("Shell_TrayWnd");
         if (!state) {
             return usage_error("set-appbar-state takes a number");
         }
         win::AppBarData data;
         // With no tray window found, the handle is 0 and the message is still sent. It goes
         // through win::app_bar_message, the wrapper layer, and not through a win::sim setter.
         data.hwnd = tray.value_or(0);
         data.lparam = *state;
         win::app_bar_message(win::k_abm_setstate, data);
         return 0;
     }},
    {"add-window", 2, 4,
     [](const Call& c) {
         // Starts as a visible window with pid 0 and an empty rectangle; the optional words then
         // change the pid and the visibility.
         win::sim::WindowSpec spec{c.arg(0), c.arg(1), 0, true, {}};
         if (c.n() >= 3) {
             auto pid = parse_u32(c.arg(2));
             if (!pid) {
                 return usage_error("the pid must be a number");
             }
             spec.pid = *pid;
         }
         // "hidden" counts just as the fourth word, so it needs a pid before it: add-window C T
         // hidden fails above, where "hidden" is read as the pid.
         spec.visible = !(c.n() == 4 && c.arg(3) == "hidden");
         print(win::sim::add_window(spec));
         return 0;
     }},
    {"open-window", 7, 7,
     [](const Call& c) {
         auto pid = parse_u32(c.arg(2));
         std::array<std::optional<int64_t>, 4> v;
         for (size_t i = 0; i < v.size(); ++i) {
             // The four slots are X, Y, WIDTH and HEIGHT, taken from words 3 to 6. The range test
             // here is what lets the later casts to int32_t keep their values.
             v[i] = parse_int(c.arg(3 + i));
             if (!v[i] || *v[i] < INT32_MIN || *v[i] > INT32_MAX) {
                 return usage_error("open-window CLASS TITLE PID X Y WIDTH HEIGHT");
             }
         }
         // The far edges are summed in 64 bits, where two 32-bit values cannot overflow. X
         // 2147483000 with WIDTH 1000 ends at 2147484000, above INT32_MAX at 2147483647, and is
         // refused; the 32-bit sums below would overflow on it.
         if (*v[0] + *v[2] > INT32_MAX || *v[1] + *v[3] > INT32_MAX || *v[0] + *v[2] < INT32_MIN ||
             *v[1] + *v[3] < INT32_MIN) {
             return usage_error("the window must end inside the coordinate range");
         }
         if (!pid) {
             return usage_error("the pid must be a number");
         }
         const auto at = [&](size_t i) { return static_cast<int32_t>(*v[i]); };
         // The rectangle holds edges, not a size: X 10, Y 20, WIDTH 300 and HEIGHT 200 become 10,
         // 20, 310, 220.
         win::sim::WindowSpec spec{
             c.arg(0), c.arg(1), *pid, true, {at(0), at(1), at(0) + at(2), at(1) + at(3)}};
         // These bits give the window a title bar, a sizing border and a maximise box. It is the
         // one difference in style from add-window, which leaves the spec's default.
         spec.style = win::k_ws_caption | win::k_ws_thickframe | win::k_ws_maximizebox;
         print(win::sim::add_window(spec));
         return 0;
     }},
    {"remove-window", 1, 1,
     [](const Call& c) {
         auto h = parse_int(c.arg(0));
         if (!h) {
             return usage_error("the handle must be a number");
         }
         win::sim::remove_window(*h);
         return 0;
     }},
    {"move-window", 5, 5,
     [](const Call& c) {
         std::array<std::optional<int64_t>, 5> v;
         // The handle is read in the same loop as the four coordinates, so it too must fit in 32
         // bits.
         for (size_t i = 0; i < v.size(); ++i) {
             v[i] = parse_int(c.arg(i));
             if (!v[i] || *v[i] < INT32_MIN || *v[i] > INT32_MAX) {
                 return usage_error("move-window HWND X Y WIDTH HEIGHT");
             }
         }
         // Position and size are passed on as they are, with no edges computed here. The last
         // argument is MoveWindow's repaint flag. A false result is reported as a missing window,
         // with the usage exit code 2.
         if (!win::move_window(*v[0], static_cast<int32_t>(*v[1]), static_cast<int32_t>(*v[2]),
                               static_cast<int32_t>(*v[3]), static_cast<int32_t>(*v[4]), true)) {
             return usage_error("no such window");
         }
         return 0;
     }},
    {"start-process", 1, 2,
     [](const Call& c) {
         // A process started without a parent word gets parent pid 0. A word that is present but
         // is no number is refused, and does not fall back to 0.
         auto parent = c.n() == 2 ? parse_u32(c.arg(1)) : std::optional<uint32_t>(0);
         if (!parent) {
             return usage_error("the parent pid must be a number");
         }
         print(win::sim::start_process(c.arg(0), *parent));
         return 0;
     }},
    {"end-process", 2, 2,
     [](const Call& c) {
         auto pid = parse_u32(c.arg(0));
         // Exit codes are unsigned 32-bit numbers on Windows, so the code a program returns as -1
         // has to be written 0xFFFFFFFF or 4294967295; "-1" itself is refused.
         auto code = parse_u32(c.arg(1));
         if (!pid || !code) {
             return usage_error("end-process PID EXIT_CODE");
         }
         win::sim::end_process(*pid, *code);
         return 0;
     }},
    {"set-process-memory", 2, 2,
     [](const Call& c) {
         auto pid = parse_u32(c.arg(0));
         auto bytes = parse_int(c.arg(1));
         // The count is read as a signed 64-bit number, so it can pass 4 GiB. A negative one must
         // stop here, since the cast below would turn -1 into the largest uint64_t.
         if (!pid || !bytes || *bytes < 0) {
             return usage_error("set-process-memory PID BYTES");
         }
         win::sim::set_process_memory(*pid, static_cast<uint64_t>(*bytes));
         return 0;
     }},
    {"set-app-id", 2, 2,
     [](const Call& c) {
         auto pid = parse_u32(c.arg(0));
         if (!pid) {
             return usage_error("set-app-id PID ID");
         }
         win::sim::set_process_app_id(*pid, c.arg(1));
         return 0;
     }},
    {"set-window-aumid", 2, 2,
     [](const Call& c) {
         auto h = parse_int(c.arg(0));
         if (!h) {
             return usage_error("set-window-aumid HWND ID");
         }
         win::sim::set_window_aumid(*h, c.arg(1));
         return 0;
     }},
    {"fail", 2, 3,
     [](const Call& c) {
         // Read as a signed 64-bit number, so both forms of an error fit: a small Win32 code such
         // as 5 and an HRESULT in hex such as 0x80070005, which is beyond int32_t.
         auto code = parse_int(c.arg(1));
         // Without a third word the failure stays until it is cleared, which -1 stands for.
         auto times = c.n() == 3 ? parse_int(c.arg(2)) : std::optional<int64_t>(-1);
         if (!code || !times) {
             return usage_error("fail CALL CODE [TIMES]");
         }
         win::sim::fail_call(c.arg(0), *code, static_cast<int>(*times));
         return 0;
     }},
    {"clear-failure", 1, 1,
     [](const Call& c) {
         win::sim::clear_failure(c.arg(0));
         return 0;
     }},
    {"hold", 1, 1,
     [](const Call& c) {
         win::sim::hold_call(c.arg(0));
         return 0;
     }},
    {"release", 1, 1,
     [](const Call& c) {
         win::sim::release_call(c.arg(0));
         return 0;
     }},
    {"reg-get", 2, 2,
     [](const Call& c) {
         auto key = parse_key(c.arg(0));
         if (!key) {
             return usage_error("unknown registry root in " + c.arg(0));
         }
         // k_rrf_noexpand keeps a REG_EXPAND_SZ as it is stored. RegGetValue otherwise expands
         // text such as %TEMP% and the caller would see neither the stored text nor its type.
         auto v = win::reg_get_value(key->root, key->subkey, c.arg(1),
                                     win::k_rrf_rt_any | win::k_rrf_noexpand);
         // A value that cannot be read prints null and still exits with 0, so a script tells
         // absence from the output and not from the exit code.
         print(v ? reg_json(*v) : Json());
         return 0;
     }},
    {"reg-set", 4, 4,
     [](const Call& c) {
         auto key = parse_key(c.arg(0));
         if (!key) {
             return usage_error("unknown registry root in " + c.arg(0));
         }
         win::RegValue v;
         const auto& type = c.arg(2);
         const auto& data = c.arg(3);
         // The number types test their data as part of the condition, so REG_DWORD with -1 or
         // "abc" matches no branch and ends in the same usage error as an unknown type. A
         // REG_QWORD goes through the signed reader and so reaches at most 9223372036854775807.
         if (type == "REG_SZ") {
             v = win::RegValue::sz(data);
         } else if (type == "REG_EXPAND_SZ") {
             v = win::RegValue::expand_sz(data);
         } else if (type == "REG_DWORD" && parse_u32(data)) {
             v = win::RegValue::dword(*parse_u32(data));
         } else if (type == "REG_QWORD" && parse_int(data) && *parse_int(data) >= 0) {
             v = win::RegValue::qword(static_cast<uint64_t>(*parse_int(data)));
         } else {
             return usage_error("reg-set needs REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_QWORD data");
         }
         // A refused write exits with 1, which sets it apart from the 2 of badly formed words.
         if (auto code = win::reg_set_value(key->root, key->subkey, c.arg(1), v); code != 0) {
             std::fprintf(stderr, "vyre-sim: RegSetKeyValueW failed (error %u)\n", code);
             return 1;
         }
         return 0;
     }},
    {"reg-delete", 1, 2,
     [](const Call& c) {
         auto key = parse_key(c.arg(0));
         if (!key) {
             return usage_error("unknown registry root in " + c.arg(0));
         }
         // The second word decides how much goes: with it one value is deleted, without it the key
         // and everything below it. Both calls answer a Win32 error code, 0 for success, so one
         // check serves them.
         uint32_t code = c.n() == 2 ? win::reg_delete_value(key->root, key->subkey, c.arg(1))
                                    : win::reg_delete_tree(key->root, key->subkey);
         if (code != 0) {
             std::fprintf(stderr, "vyre-sim: delete failed (error %u)\n", code);
             return 1;
         }
         return 0;
     }},
    {"set-capture", 1, 1,
     [](const Call& c) {
         // The explicit optional<std::string> gives both arms of the conditional a common type,
         // which the nullopt arm needs.
         win::sim::set_capture_device(c.arg(0) == "none" ? std::nullopt
                                                         : std::optional<std::string>(c.arg(0)));
         return 0;
     }},
    {"set-media", 2, 2,
     [](const Call& c) {
         auto id = parse_u32(c.arg(0));
         auto members = base::parse_json(c.arg(1));
         // A parse that fails and a parsed JSON null are different things here: the first leaves
         // members empty and is refused, the second is a real value and asks for the session's
         // removal.
         if (!id || !members || !(members->is_object() || members->is_null())) {
             return usage_error("set-media ID JSON (an object, or null)");
         }
         if (members->is_null()) {
             win::sim::remove_media_session(*id);
         } else {
             win::sim::set_media_session(*id, *members);
         }
         return 0;
     }},
    {"set-media-current", 1, 1,
     [](const Call& c) {
         auto id = parse_u32(c.arg(0));
         // "none" is no number, so it arrives with id empty and is let through; any other
         // unreadable word is refused. An empty id below can therefore only mean "none".
         if (!id && c.arg(0) != "none") {
             return usage_error("set-media-current ID|none");
         }
         // The id is read as 32 bits and widened to the 64 bits this setter takes.
         win::sim::set_current_media_session(id ? std::optional<uint64_t>(*id) : std::nullopt);
         return 0;
     }},
    {"set-media-manager", 1, 1,
     [](const Call& c) {
         if (!on_or_off(c.arg(0))) {
             return wrong_arguments(c);
         }
         win::sim::set_media_manager_available(c.arg(0) == "on");
         return 0;
     }},
    {"install-eqapo", 0, 0,
     [](const Call&) {
         win::sim::install_equalizer_apo();
         return 0;
     }},
    {"media-calls", 0, 0, print_records<win::sim::media_transport_calls>},
    {"set-loopback", 1, 1,
     [](const Call& c) {
         auto source = base::parse_json(c.arg(0));
         if (!source || !source->is_object()) {
             return usage_error("set-loopback JSON (an object)");
         }
         win::sim::set_loopback(*source);
         return 0;
     }},
    {"message-boxes", 0, 0, print_records<win::sim::message_boxes>},
    {"messages", 0, 0, print_records<win::sim::posted_messages>},
    {"set-foreground", 1, 1,
     [](const Call& c) {
         auto h = parse_int(c.arg(0));
         if (!h) {
             return usage_error("the handle must be a number");
         }
         win::sim::set_foreground(*h);
         return 0;
     }},
    {"set-window-thread", 2, 2,
     [](const Call& c) {
         auto h = parse_int(c.arg(0));
         auto thread = parse_u32(c.arg(1));
         if (!h || !thread) {
             return usage_error("set-window-thread HWND THREAD");
         }
         win::sim::set_window_thread(*h, *thread);
         return 0;
     }},
    {"set-window-style", 3, 3,
     [](const Call& c) {
         // Styles need the wide reader: the top bit, 0x80000000, reads as 2147483648, which does
         // not fit in int32_t.
         auto h = parse_int(c.arg(0));
         auto style = parse_int(c.arg(1));
         auto ex_style = parse_int(c.arg(2));
         if (!h || !style || !ex_style) {
             return usage_error("set-window-style HWND STYLE EXSTYLE");
         }
         win::sim::set_window_style(*h, *style, *ex_style);
         return 0;
     }},
    {"set-topmost", 2, 2,
     [](const Call& c) {
         // The switch word is checked before the handle, so when both are bad the answer is the
         // general wrong-arguments text.
         if (!on_or_off(c.arg(1))) {
             return wrong_arguments(c);
         }
         auto h = parse_int(c.arg(0));
         if (!h) {
             return usage_error("the handle must be a number");
         }
         win::sim::set_window_topmost(*h, c.arg(1) == "on");
         return 0;
     }},
    {"launches", 0, 0, print_records<win::sim::launches>},
    {"dwm", 2, 2,
     [](const Call& c) {
         auto h = parse_int(c.arg(0));
         auto a = parse_u32(c.arg(1));
         if (!h || !a) {
             return usage_error("dwm HWND ATTRIBUTE");
         }
         auto bytes = win::sim::dwm_attribute(*h, *a);
         // An attribute's value is raw bytes of a size that depends on the attribute, hence
         // base64. With no bytes to show the answer is null.
         print(bytes ? Json(base::base64_encode(*bytes)) : Json());
         return 0;
     }},
    {"display-resets", 0, 0,
     [](const Call&) {
         print(win::sim::display_resets());
         return 0;
     }},
    {"set-cursor", 2, 2,
     [](const Call& c) {
         auto x = parse_int(c.arg(0));
         auto y = parse_int(c.arg(1));
         // The words are read as 64 bits and then held to the int32_t range, so 2147483648 is
         // refused and does not wrap to a negative position. Negative positions are valid, as a
         // monitor may lie left of or above the primary one.
         if (!x || !y || *x < INT32_MIN || *x > INT32_MAX || *y < INT32_MIN || *y > INT32_MAX) {
             return usage_error("set-cursor X Y");
         }
         win::sim::set_cursor_pos({static_cast<int32_t>(*x), static_cast<int32_t>(*y)});
         return 0;
     }},
    {"set-notification-state", 1, 1,
     [](const Call& c) {
         auto state = parse_u32(c.arg(0));
         if (!state) {
             return usage_error("set-notification-state takes a number");
         }
         win::sim::set_notification_state(*state);
         return 0;
     }},
    {"set-touch-points", 1, 1,
     [](const Call& c) {
         auto count = parse_u32(c.arg(0));
         // parse_u32 lets through values up to 4294967295, but the setter takes an int, so the
         // upper half is cut off here.
         if (!count || *count > INT32_MAX) {
             return usage_error("set-touch-points takes a number");
         }
         win::sim::set_touch_points(static_cast<int>(*count));
         return 0;
     }},
    {"set-keyboard-layout", 1, 2,
     [](const Call& c) {
         auto layout = parse_int(c.arg(0));
         // Thread 0 stands for a call that names no thread, so the setter can tell the general
         // layout from one thread's own.
         auto thread = c.n() == 2 ? parse_u32(c.arg(1)) : std::optional<uint32_t>(0);
         if (!layout || *layout < 0 || !thread) {
             return usage_error("set-keyboard-layout HKL [THREAD]");
         }
         win::sim::set_keyboard_layout(static_cast<win::Hkl>(*layout), *thread);
         return 0;
     }},
    {"set-ddc", 1, k_any,
     [](const Call& c) {
         auto index = parse_u32(c.arg(0));
         std::vector<win::sim::SimPhysicalMonitor> monitors;
         // The whole list is parsed before anything is set, so one bad word leaves the earlier
         // monitors in place. With no words after the index the loop does not run and an empty
         // list is set.
         for (size_t i = 1; i < c.n(); ++i) {
             auto m = parse_physical_monitor(c.arg(i));
             if (!m) {
                 return usage_error("a physical monitor is MIN,CUR,MAX or silent: " + c.arg(i));
             }
             monitors.push_back(*m);
         }
         if (!index) {
             return usage_error("set-ddc MONITOR [MIN,CUR,MAX|silent]...");
         }
         win::sim::set_physical_monitors(*index, monitors);
         return 0;
     }},
    {"set-displays", 1, 1, set_json_list},
    {"set-radios", 1, 1, set_json_list},
    {"set-display-refusal", 2, 2,
     [](const Call& c) {
         // The signed reader is needed because the failure results of ChangeDisplaySettingsEx are
         // negative, such as -2 for an unsupported mode.
         auto code = parse_int(c.arg(1));
         if (c.arg(1) != "none" && !code) {
             return usage_error("set-display-refusal DEVICE CODE|none");
         }
         win::sim::set_display_refusal(
             c.arg(0), c.arg(1) == "none" ? std::nullopt
                                          : std::optional<int32_t>(static_cast<int32_t>(*code)));
         return 0;
     }},
    {"display-changes", 0, 0, print_records<win::sim::display_change_log>},
    {"set-playback", 1, 1,
     [](const Call& c) {
         win::sim::set_playback_device(c.arg(0) == "none" ? std::nullopt : std::optional(c.arg(0)));
         return 0;
     }},
    {"set-mute", 1, 1,
     [](const Call& c) {
         if (!on_or_off(c.arg(0))) {
             return wrong_arguments(c);
         }
         win::sim::set_playback_mute(c.arg(0) == "on");
         return 0;
     }},
    {"execution-states", 0, 0, print_records<win::sim::execution_state_requests>},
    {"suspends", 0, 0, print_records<win::sim::suspend_requests>},
    {"shutdowns", 0, 0, print_records<win::sim::shutdown_requests>},
    {"locks", 0, 0,
     [](const Call&) {
         print(win::sim::workstation_locks());
         return 0;
     }},
    {"cursors", 0, 0,
     [](const Call&) {
         print(
             Json{{"reloads", win::sim::cursor_reloads()}, {"active", win::sim::active_cursors()}});
         return 0;
     }},
    {"set-runas", 1, 1,
     [](const Call& c) {
         // Both words are checked here, so the comparison below can take anything but accept as
         // decline.
         if (c.arg(0) != "accept" && c.arg(0) != "decline") {
             return wrong_arguments(c);
         }
         win::sim::set_runas_answer(c.arg(0) == "accept");
         return 0;
     }},
    {"runas-prompts", 0, 0, print_records<win::sim::runas_prompts>},
    {"script-runs", 0, 0, print_records<win::sim::script_runs>},
    {"set-signature", 2, 3,
     [](const Call& c) {
         // A signature given without a subject gets an empty one, so the subject word may be left
         // out for a file that has none.
         win::sim::set_file_signature(
             c.arg(0), win::sim::Signature{c.arg(1), c.n() == 3 ? c.arg(2) : std::string()});
         return 0;
     }},
};

}  // namespace

// Compares the text of each name in table order and takes the first match. The pointer leads into
// the static table, so it stays valid and must not be freed. A null answer is no error yet: the
// caller goes on to ask the optimiser's commands.
const Command* find_command(const std::string& name) {
    for (const auto& command : k_commands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace vyre_sim
