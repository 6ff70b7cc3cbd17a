// The pointer, touch contacts and keyboard layouts, kept in the machine state so every program
// of the machine sees the same ones.
#include "win/input.h"

#include <unistd.h>

#include "win/error.h"
#include "win/sim/real_input.h"
#include "win/sim/sim.h"
#include "win/sim/state.h"

namespace win {
namespace {

using base::Json;
using namespace sim::detail;

// The low word, 0x0409, is the en-US entry of k_locales.
constexpr Hkl k_default_layout = 0x04090409;

// Windows' names of the locales our users' keyboard layouts carry. The neutral ones ("de") are
// names without a region; the invariant locale has an empty name.
struct Locale {
    uint32_t lcid;
    const char* name;
};
constexpr Locale k_locales[] = {
    {0x0401, "ar-SA"}, {0x0404, "zh-TW"}, {0x0405, "cs-CZ"},      {0x0406, "da-DK"},
    {0x0407, "de-DE"}, {0x0408, "el-GR"}, {0x0409, "en-US"},      {0x040B, "fi-FI"},
    {0x040C, "fr-FR"}, {0x040D, "he-IL"}, {0x040E, "hu-HU"},      {0x0410, "it-IT"},
    {0x0411, "ja-JP"}, {0x0412, "ko-KR"}, {0x0413, "nl-NL"},      {0x0414, "nb-NO"},
    {0x0415, "pl-PL"}, {0x0416, "pt-BR"}, {0x0419, "ru-RU"},      {0x041D, "sv-SE"},
    {0x041F, "tr-TR"}, {0x0422, "uk-UA"}, {0x0804, "zh-CN"},      {0x0807, "de-CH"},
    {0x0809, "en-GB"}, {0x080C, "fr-BE"}, {0x0816, "pt-PT"},      {0x0C0A, "es-ES"},
    {0x0C0C, "fr-CA"}, {0x100C, "fr-CH"}, {0x181A, "sr-Latn-BA"}, {0x0007, "de"},
    {0x0009, "en"},    {0x000C, "fr"},    {0x007F, ""},
};

// The kernel's thread id, the number under which set_keyboard_layout files a single thread's
// layout.
uint32_t calling_thread() {
    return static_cast<uint32_t>(::gettid());
}

}  // namespace

// Tries the sources in turn: the real pointer, the stored cursor, the centre of the primary
// monitor, then 0,0. A primary monitor from 0,0 to 1920,1080 gives 960,540.
std::optional<Point> get_cursor_pos() {
    if (auto code = take_failure("GetCursorPos")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    // Without a position from the display, the stored state answers as it does when real input is
    // off.
    if (real_input_on()) {
        if (auto at = real_pointer()) {
            return at;
        }
    }
    auto state = state_snapshot(k_machine_file);
    if (auto c = state->find("cursor"); c != state->end() && c->is_array() && c->size() == 2) {
        return Point{(*c)[0].get<int32_t>(), (*c)[1].get<int32_t>()};
    }
    for (const auto& m : array_of(*state, "monitors")) {
        if (m.value("primary", false)) {
            Rect r = rect_from_json(m.value("rect", Json()));
            return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        }
    }
    return Point{};
}

// The thread's own layout wins, then the stored default, then k_default_layout. A planned failure
// gives 0 and leaves the last error untouched.
Hkl get_keyboard_layout(uint32_t thread_id) {
    if (take_failure("GetKeyboardLayout")) {
        return 0;
    }
    if (thread_id == 0) {
        thread_id = calling_thread();
    }
    auto layouts = state_snapshot(k_machine_file)->value("keyboard_layouts", Json::object());
    auto threads = layouts.value("threads", Json::object());
    if (auto t = threads.find(std::to_string(thread_id)); t != threads.end()) {
        return t->get<Hkl>();
    }
    return layouts.value("default", k_default_layout);
}

// Matches the whole number, with no fallback from a region to its language. 0x007F succeeds with
// an empty name, so callers must tell an empty string from no result.
std::optional<std::string> lcid_to_locale_name(uint32_t lcid) {
    if (auto code = take_failure("LCIDToLocaleName")) {
        set_last_error(static_cast<uint32_t>(*code));
        return std::nullopt;
    }
    for (const auto& l : k_locales) {
        if (l.lcid == lcid) {
            return std::string(l.name);
        }
    }
    set_last_error(k_error_invalid_parameter);
    return std::nullopt;
}

void pointer_moved_to(const Point& position) {
    sim::set_cursor_pos(position);
}

namespace sim {

// Stores the position without moving a real pointer; while real input reports one, get_cursor_pos
// returns that instead.
void set_cursor_pos(const Point& position) {
    detail::update_state(k_machine_file, [&](Json& s) {
        s["cursor"] = Json::array({position.x, position.y});
        return true;
    });
}

void set_touch_points(int count) {
    detail::update_state(k_machine_file, [&](Json& s) {
        s["touch_points"] = count;
        return true;
    });
}

// Here thread 0 means the default for every thread without a layout of its own, whereas
// get_keyboard_layout takes 0 as the calling thread. Setting the default leaves the layouts of
// single threads in force.
void set_keyboard_layout(Hkl layout, uint32_t thread_id) {
    detail::update_state(k_machine_file, [&](Json& s) {
        auto& layouts = s["keyboard_layouts"];
        // A missing or unsuitable value is replaced first, so the writes by key below have an
        // object to go into.
        if (!layouts.is_object()) {
            layouts = Json::object();
        }
        if (thread_id == 0) {
            layouts["default"] = layout;
        } else {
            layouts["threads"][std::to_string(thread_id)] = layout;
        }
        return true;
    });
}

}  // namespace sim
}  // namespace win
