/*
 * Switches between a day look and a night look by the clock. auto_look_loop runs a step about once
 * a minute and commands can run one in between; a step works out the wanted phase and applies its
 * look unless the marker shows that this was already done. The marker joins phase and look id and
 * is kept in memory and in a file, so a look chosen by hand stays until the wanted phase or its id
 * changes or the marker is cleared. auto_look_city stores the coordinates for the sun times, then
 * clears the marker and runs a step.
 */
#include "shell/looks/autolook.h"

#include <mutex>
#include <string>
#include <system_error>

#include "base/file.h"
#include "base/http.h"
#include "base/json.h"
#include "base/threads.h"
#include "base/url_text.h"
#include "base/utf.h"
#include "shell/looks/apply.h"
#include "shell/looks/list.h"
#include "shell/looks/trim.h"
#include "shell/platform/platform.h"
#include "shell/platform/services.h"
#include "shell/settings/store.h"
#include "shell/widgets/drag.h"
#include "win/clock.h"

namespace shell::looks {
namespace {

constexpr int64_t k_first_step_ms = 20'000;
constexpr int64_t k_step_period_ms = 60'000;
constexpr int64_t k_city_timeout_ms = 12'000;

// Serialises the steps of the thread and of the commands, so that two never apply the same look.
std::mutex g_auto_look_step_lock;

// The last marker written, kept in memory too: a marker file that cannot be written must not
// make every step apply the look again.
std::mutex g_marker_lock;
// Empty until a switch is made and after a clear; a real marker holds at least its colon, so empty
// text never matches one.
std::string g_last_marker;

std::string read_marker_file() {
    // A file that is missing or not UTF-8 reads as empty text, which counts as no switch made.
    auto text = base::read_regular_file(autolook_state_path(), 1u << 20);
    if (!text || !base::is_valid_utf8(*text)) {
        return {};
    }
    return std::string(trim_white_space(*text));
}

void write_marker(const std::string& marker) {
    {
        std::lock_guard g(g_marker_lock);
        g_last_marker = marker;
    }
    // A failed write leaves the copy in memory to hold the switch.
    (void)base::write_file_atomic(autolook_state_path(), marker);
}

bool marker_in_place(const std::string& marker) {
    {
        std::lock_guard g(g_marker_lock);
        if (g_last_marker == marker) {
            return true;
        }
    }
    // After a restart the copy in memory is empty and the file alone knows of the last switch.
    return read_marker_file() == marker;
}

bool busy(const Neighbours& n) {
    auto b = user_busy(n);
    // A failed reading counts as not busy, so it cannot hold the switch back.
    return b && *b;
}

// The caller holds g_auto_look_step_lock. Each early return leaves the marker as it is, so a later
// step decides afresh.
void tick_locked(const Neighbours& n) {
    const settings::Settings s = settings::settings_store().load();
    const settings::AutoLook& a = s.autoLook;
    if (!a.enabled) {
        return;
    }
    auto now = clock_now(n);
    if (!now) {
        return;
    }
    auto phase = wanted_phase(a, *now);
    if (!phase) {
        return;
    }
    const std::string& id = *phase == Phase::Day ? a.day : a.night;
    if (id.empty()) {
        return;
    }
    // With the id in the marker, choosing another day look during the day switches at the next
    // step, though the phase is the same.
    const std::string marker = std::string(phase_word(*phase)) + ":" + id;
    if (marker_in_place(marker)) {
        return;
    }
    // Puts the switch off rather than dropping it: no marker is written, so the next step asks
    // again.
    if (busy(n) || widgets::widget_drag_in_progress()) {
        return;
    }
    auto look = find_look(id);
    if (!look) {
        return;
    }
    auto applied = apply_look(n, *look);
    if (applied) {
        // Written only after success; a look that fails is tried, and logged, again at the next
        // step.
        write_marker(marker);
        platform::write_log("autolook", std::string(phase_word(*phase)) + " \u2192 " + look->name);
    } else {
        platform::write_log("autolook", "couldn't apply " + look->name + ": " + applied.error());
    }
}

}  // namespace

std::filesystem::path autolook_state_path() {
    return platform::data_subdir("state") / "autolook.txt";
}

base::Result<ClockReading> system_clock_now() {
    const win::SystemTimes t = win::get_system_times();
    // Times go in as minutes of the day: 21:30 UTC with 23:30 local gives 1290 and 1410. The date
    // is the UTC one.
    return clock_reading(t.utc.year, t.utc.month, t.utc.day, t.utc.hour * 60 + t.utc.minute,
                         t.local.hour * 60 + t.local.minute);
}

// Both copies must go, since marker_in_place is content with either.
void clear_autolook_state() {
    {
        std::lock_guard g(g_marker_lock);
        g_last_marker.clear();
    }
    std::error_code ec;
    std::filesystem::remove(autolook_state_path(), ec);
}

void auto_look_tick(const Neighbours& n) {
    // The mutex is not recursive: nothing that runs inside a step may call auto_look_tick.
    std::lock_guard g(g_auto_look_step_lock);
    tick_locked(n);
}

void auto_look_loop(const Neighbours& n, std::stop_token stop) {
    base::sleep_on_clock(k_first_step_ms);
    // The stop request is seen only between sleeps, so the loop may end up to 20 seconds late at
    // the start and 60 later on, plus any step under way.
    while (!stop.stop_requested()) {
        auto_look_tick(n);
        base::sleep_on_clock(k_step_period_ms);
    }
}

std::optional<SunTimes> auto_look_sun(const Neighbours& n) {
    const settings::Settings s = settings::settings_store().load();
    if (s.autoLook.place.empty()) {
        return std::nullopt;
    }
    auto now = clock_now(n);
    if (!now) {
        return std::nullopt;
    }
    return sun_times(s.autoLook, *now);
}

base::Result<SunTimes> auto_look_city(const Neighbours& n, std::string_view city) {
    const std::string name(trim_white_space(city));
    if (name.empty()) {
        return base::err("Type your city first.");
    }
    base::http::Request req;
    req.user_agent = "Vyreshell/0.1";
    req.total_timeout_ms = k_city_timeout_ms;
    // The name is encoded so that a space or "&" in it cannot break the query; only the first
    // match is asked for.
    req.url = platform::service_address(platform::Service::geocoding) +
              "/v1/search?name=" + base::form_encode(name) + "&count=1";
    const std::string unreachable =
        "Couldn't reach the city lookup. Check your internet connection.";
    auto reply = base::http::fetch(req);
    if (!reply) {
        return base::err(unreachable);
    }
    // The status is not looked at: a body that is not JSON is what fails.
    auto body = base::parse_json(reply->body);
    if (!body) {
        return base::err(unreachable);
    }
    const base::Json* first = nullptr;
    if (body->is_object()) {
        auto results = body->find("results");
        if (results != body->end() && results->is_array() && !results->empty()) {
            first = &(*results)[0];
        }
    }
    // Dereferences first, so it may be called only after the null check below.
    auto number = [&](const char* key) -> std::optional<double> {
        if (!first->is_object()) {
            return std::nullopt;
        }
        auto v = first->find(key);
        if (v == first->end() || !v->is_number()) {
            return std::nullopt;
        }
        return v->get<double>();
    };
    if (!first) {
        return base::err("City not found. Try the nearest big town.");
    }
    auto lat = number("latitude");
    if (!lat) {
        return base::err("City not found. Try the nearest big town.");
    }
    auto lon = number("longitude");
    if (!lon) {
        return base::err("City not found.");
    }
    std::string place;
    // "Paris" and "France" give "Paris, France"; if one is missing, the other stands without a
    // comma.
    for (const char* key : {"name", "country"}) {
        auto v = first->find(key);
        if (v != first->end() && v->is_string()) {
            if (!place.empty()) {
                place += ", ";
            }
            place += v->get<std::string>();
        }
    }

    settings::Settings stored;
    // city keeps the trimmed text as typed, place the names from the reply. The copy in stored
    // lets the sun times below come from exactly what was written, whatever changes the settings
    // meanwhile.
    auto written = settings::settings_store().update([&](settings::Settings& s) {
        s.autoLook.city = name;
        s.autoLook.place = place;
        s.autoLook.lat = *lat;
        s.autoLook.lon = *lon;
        s.autoLook.sun = true;
        stored = s;
        return true;
    });
    if (!written) {
        return base::err(written.error());
    }
    (void)emit_settings_changed(n);

    // Cleared first, so that the step acts on the new sun times even where the same marker was in
    // place.
    clear_autolook_state();
    auto_look_tick(n);

    // From here on an error no longer undoes anything: the city stays stored and the look may have
    // switched.
    auto now = clock_now(n);
    if (!now) {
        return base::err(now.error());
    }
    auto times = sun_times(stored.autoLook, *now);
    if (!times) {
        return base::err("City not found.");
    }
    return *times;
}

}  // namespace shell::looks
