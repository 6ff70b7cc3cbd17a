// The small areas: version, power, animation setting and message boxes.
#include <cstdio>

#include "base/time.h"
#include "win/dialogs.h"
#include "win/error.h"
#include "win/power.h"
#include "win/sim/state.h"
#include "win/version.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// The button a person who just presses Enter chooses: the default button of the box's set.
int default_answer(uint32_t flags) {
    // A row is one button set, in the order shown on the box, with 0 in the places it does not
    // use.
    static const int k_buttons[][3] = {
        {k_idok, 0, 0},                 // MB_OK
        {k_idok, k_idcancel, 0},        // MB_OKCANCEL
        {3, 4, 5},                      // MB_ABORTRETRYIGNORE: IDABORT, IDRETRY, IDIGNORE
        {k_idyes, k_idno, k_idcancel},  // MB_YESNOCANCEL
        {k_idyes, k_idno, 0},           // MB_YESNO
        {4, k_idcancel, 0},             // MB_RETRYCANCEL
        {k_idcancel, 10, 11},           // MB_CANCELTRYCONTINUE
    };
    // The low four bits pick the row; a value of 7 or more has no row and is answered as a plain
    // OK box.
    uint32_t set = flags & 0xF;
    if (set >= std::size(k_buttons)) {
        return k_idok;
    }
    // The next hex digit but one says which button is the default, counted from 0. Flags 0x104
    // give row 4 and place 1, so the answer is k_idno.
    uint32_t which = (flags >> 8) & 0xF;
    int answer = which < 3 ? k_buttons[set][which] : 0;
    // A default that the set does not have falls back to the first button: 0x204 points at the
    // empty third place of the Yes/No row and gives k_idyes.
    return answer != 0 ? answer : k_buttons[set][0];
}

}  // namespace

// Each field falls back by itself, so a state that names only "build" still reports 10 and 0 for
// major and minor.
WindowsVersionRaw windows_version_raw() {
    auto v = state_snapshot(k_machine_file)->value("version", Json::object());
    return {v.value("major", uint32_t{10}), v.value("minor", uint32_t{0}),
            v.value("build", uint32_t{22631}), v.value("product_type", uint32_t{1})};
}

std::optional<PowerStatus> get_system_power_status() {
    if (auto code = take_failure("GetSystemPowerStatus")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    auto p = state_snapshot(k_machine_file)->value("power", Json::object());
    // The struct's own initial values serve as the fallbacks, so a key absent from the state
    // leaves its field as PowerStatus sets it.
    PowerStatus s;
    s.ac_line_status = p.value("ac_line_status", s.ac_line_status);
    s.battery_flag = p.value("battery_flag", s.battery_flag);
    s.battery_life_percent = p.value("battery_life_percent", s.battery_life_percent);
    s.system_status_flag = p.value("system_status_flag", s.system_status_flag);
    s.battery_life_time = p.value("battery_life_time", s.battery_life_time);
    s.battery_full_life_time = p.value("battery_full_life_time", s.battery_full_life_time);
    return s;
}

std::optional<bool> client_area_animation() {
    if (auto code = take_failure("SystemParametersInfoW")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    // Animation counts as on until the machine state says otherwise.
    return state_snapshot(k_machine_file)->value("client_area_animation", true);
}

// Shows no window and waits for nobody: the default button is the answer, and the record lets a
// reader see what was asked. A result of 0 means the box failed, as with MessageBoxW, and then
// nothing is recorded.
int message_box(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags) {
    if (auto code = take_failure("MessageBoxW")) {
        set_last_error(static_cast<uint32_t>(*code));
        return 0;
    }
    int answer = default_answer(flags);
    append_record(k_message_boxes_file, Json{{"owner", owner},
                                             {"text", text},
                                             {"caption", caption},
                                             {"flags", flags},
                                             {"answer", answer},
                                             {"time", base::utc_text(base::now_secs())}});
    std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
    return answer;
}

}  // namespace win
