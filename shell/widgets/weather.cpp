/*
 * Turns a city name into a weather report and the report into JSON text. A fetch asks the
 * geocoding service for coordinates, then the weather service for the forecast there, and builds
 * the report from the parts it can read. The last good report is kept in a cache of one entry,
 * keyed by city and unit. Two locks are at work: one is held for a whole fetch so that callers do
 * not ask twice, the other just while the cache is read or written. The fetch lock is taken first
 * where both are held.
 */
#include "shell/widgets/weather.h"
#include "base/utf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "base/codec.h"
#include "base/http.h"
#include "base/json.h"
#include "base/threads.h"
#include "base/url_text.h"
#include "shell/platform/services.h"

namespace shell::widgets {
namespace {

constexpr const char* k_no_city =
    "Set your city in Settings \xE2\x86\x92 Widgets \xE2\x86\x92 Weather.";
constexpr const char* k_city_not_found = "City not found.";
constexpr const char* k_out_of_range = "weather: the forecast gave a temperature out of range";
// The limit is per request, and a fetch makes two, so a caller can wait about twice as long.
constexpr int64_t k_timeout_ms = 12000;
// Hours 0, 3, 6 and 9 are kept, which the 12 hours asked for in the forecast address cover.
constexpr size_t k_hour_step = 3;
constexpr size_t k_hours_kept = 4;

// There is a single entry: a report for another city or unit replaces it.
struct CacheEntry {
    std::string key;
    int64_t fetched_ms = 0;  // on the timer service's clock
    WeatherReport report;
};

std::mutex g_cache_lock;
std::optional<CacheEntry> g_cache;
// Held for the whole of a fetch: a caller that waited for it finds the answer in the cache.
std::mutex g_fetch_lock;

// The age is cut to whole seconds before the comparison, so an entry still counts up to 999 ms
// past the limit. The report is copied out under the lock, because another thread may replace the
// entry right after.
std::optional<WeatherReport> cached(const std::string& key) {
    std::lock_guard g(g_cache_lock);
    if (g_cache && g_cache->key == key &&
        (base::clock_ms() - g_cache->fetched_ms) / 1000 <= k_weather_max_age_secs) {
        return g_cache->report;
    }
    return std::nullopt;
}

// The shortest decimal text that reads back as the same double.
std::string shortest(double v) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    // to_chars ignores the locale, which keeps a decimal comma out of the address.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Three things end in an error: no reply, a status that is not a success, and a body that does not
// parse.
base::Result<base::Json> get_json(const std::string& url) {
    base::http::Request req;
    req.url = url;
    req.user_agent = "Vyreshell/0.1";
    req.total_timeout_ms = k_timeout_ms;
    auto reply = base::http::fetch(req);
    // The address holds the user's place: the texts say what failed, never where it was asked.
    if (!reply) {
        return base::err("weather: " + base::http::without_addresses(reply.error()));
    }
    if (!reply->ok()) {
        return base::err("weather: HTTP status " + std::to_string(reply->status));
    }
    auto body = base::parse_json(reply->body);
    if (!body) {
        return base::err("weather: the answer is not JSON");
    }
    return std::move(*body);
}

// Reads a temperature into out: 0 when the answer gives none or no number. A number that no
// float holds is no temperature at all and fails the whole answer, as an unreadable one does.
bool read_temperature(const base::Json* v, float& out) {
    out = 0.0f;
    if (!v || !v->is_number()) {
        return true;
    }
    const double d = v->get<double>();
    // Written as a negated comparison so that NaN fails too. The check must come before the cast,
    // since converting a double beyond float's range, such as 1e39, is undefined.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

// Accepts whole numbers from 0 to the int32 maximum. A missing value, text, a negative number, a
// fraction or a larger number becomes 0, which weather_kind_text shows as clear.
int32_t code_or_zero(const base::Json* v) {
    if (!v || !(v->is_number_unsigned() || (v->is_number_integer() && v->get<int64_t>() >= 0))) {
        return 0;
    }
    const uint64_t code = v->get<uint64_t>();
    return code <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
               ? static_cast<int32_t>(code)
               : 0;
}

// Keeps what follows the last T: a stamp ending in T15:00 gives 15:00. A stamp without a T is
// passed on whole, and a value that is no string gives an empty text.
std::string hour_time(const base::Json* v) {
    if (!v || !v->is_string()) {
        return {};
    }
    const std::string& stamp = v->get_ref<const std::string&>();
    const size_t t = stamp.rfind('T');
    return t == std::string::npos ? stamp : stamp.substr(t + 1);
}

// Returns a reference into the forecast or to the static empty array, so the forecast must outlive
// its use. A missing or mistyped member thereby reads as a list of no hours.
const base::Json& array_or_empty(const base::Json* hourly, const char* key) {
    static const base::Json k_empty = base::Json::array();
    const base::Json* a = hourly ? base::find_member(*hourly, key) : nullptr;
    return a && a->is_array() ? *a : k_empty;
}

// Missing parts do not fail the report: without "current" the temperatures and the code are 0, and
// without "hourly" there are no hours. A temperature out of range is the one error.
base::Result<WeatherReport> build_report(const base::Json& forecast, std::string place,
                                         bool fahrenheit) {
    WeatherReport r;
    r.place = std::move(place);
    const base::Json* current = base::find_member(forecast, "current");
    // A named object, because cur is a reference that may point to it for the rest of the
    // function.
    const base::Json empty = base::Json::object();
    const base::Json& cur = current ? *current : empty;
    if (!read_temperature(base::find_member(cur, "temperature_2m"), r.temp) ||
        !read_temperature(base::find_member(cur, "apparent_temperature"), r.feels)) {
        return base::err(k_out_of_range);
    }
    r.code = code_or_zero(base::find_member(cur, "weather_code"));
    const WeatherKindText kt = weather_kind_text(r.code);
    r.kind = kt.kind;
    r.text = kt.text;
    // The literals are split because a hex escape takes in all hex digits that follow: F and C
    // would otherwise become part of the escape after the degree sign.
    r.unit = fahrenheit ? "\xC2\xB0"
                          "F"
                        : "\xC2\xB0"
                          "C";
    const base::Json* hourly = base::find_member(forecast, "hourly");
    const base::Json& times = array_or_empty(hourly, "time");
    const base::Json& temps = array_or_empty(hourly, "temperature_2m");
    const base::Json& codes = array_or_empty(hourly, "weather_code");
    // The shortest of the three lists sets the bound, so an index is valid in all of them.
    const size_t n = std::min({times.size(), temps.size(), codes.size()});
    // Twelve entries give the indices 0, 3, 6 and 9; seven give 0, 3 and 6. Hours that are stepped
    // over are not read, so a bad temperature there does no harm.
    for (size_t i = 0; i < n && r.hours.size() < k_hours_kept; i += k_hour_step) {
        WeatherHour hour{hour_time(&times[i]), 0.0f, code_or_zero(&codes[i])};
        if (!read_temperature(&temps[i], hour.temp)) {
            return base::err(k_out_of_range);
        }
        r.hours.push_back(std::move(hour));
    }
    return r;
}

// With the fetch lock held.
base::Result<WeatherReport> fetch_locked(const std::string& city, bool fahrenheit,
                                         const std::string& key) {
    // The forecast takes coordinates and not a name, so this request comes first. The city is the
    // user's free text and must be encoded to stay one query value.
    auto geo = get_json(platform::service_address(platform::Service::geocoding) +
                        "/v1/search?name=" + base::percent_encode_unreserved(city) + "&count=1");
    if (!geo) {
        return base::err(geo.error());
    }
    const base::Json* results = base::find_member(*geo, "results");
    // An answer without matches is the user's typing and not a failure of the service, so it gets
    // the text about the city.
    if (!results || !results->is_array() || results->empty()) {
        return base::err(k_city_not_found);
    }
    const base::Json& first = (*results)[0];
    const base::Json* lat = base::find_member(first, "latitude");
    const base::Json* lon = base::find_member(first, "longitude");
    if (!lat || !lon || !lat->is_number() || !lon->is_number()) {
        return base::err(k_city_not_found);
    }
    const base::Json* name = base::find_member(first, "name");
    // The service's own spelling is shown where there is one, else the city as it was typed.
    std::string place = name && name->is_string() ? name->get<std::string>() : city;

    // lat and lon point into geo, which therefore has to live until this address is built. The
    // unit is part of the request, so temperatures arrive converted.
    auto forecast = get_json(
        platform::service_address(platform::Service::weather) + "/v1/forecast?latitude=" +
        shortest(lat->get<double>()) + "&longitude=" + shortest(lon->get<double>()) +
        "&current=temperature_2m,apparent_temperature,weather_code"
        "&hourly=temperature_2m,weather_code&forecast_hours=12&timezone=auto&temperature_unit=" +
        (fahrenheit ? "fahrenheit" : "celsius"));
    if (!forecast) {
        return base::err(forecast.error());
    }
    auto report = build_report(*forecast, std::move(place), fahrenheit);
    if (!report) {
        return base::err(report.error());
    }
    {
        // Reached by a complete report alone, so a failed fetch leaves the earlier entry as it
        // was. The age counts from the arrival of the answer, and the report is copied here
        // because it is moved out below.
        std::lock_guard g(g_cache_lock);
        g_cache = CacheEntry{key, base::clock_ms(), *report};
    }
    return std::move(*report);
}

// JSON has no NaN or infinity, so such a value is written as null to keep the text valid.
void write_f32(std::string& out, float v) {
    out += std::isfinite(v) ? base::codec::format_f32(v) : "null";
}

}  // namespace

WeatherKindText weather_kind_text(int64_t code) {
    struct Row {
        int64_t from, to;
        WeatherKindText kt;
    };
    // Both ends of a row are included and no two rows overlap, so their order does not affect the
    // result.
    static constexpr Row k_rows[] = {
        {0, 0, {"clear", "Clear"}},
        {1, 2, {"cloudy", "Partly cloudy"}},
        {3, 3, {"cloudy", "Cloudy"}},
        {45, 45, {"fog", "Fog"}},
        {48, 48, {"fog", "Fog"}},
        {51, 57, {"rain", "Drizzle"}},
        {61, 67, {"rain", "Rain"}},
        {80, 82, {"rain", "Rain"}},
        {71, 77, {"snow", "Snow"}},
        {85, 86, {"snow", "Snow"}},
        {95, 99, {"storm", "Thunderstorm"}},
    };
    for (const Row& row : k_rows) {
        if (code >= row.from && code <= row.to) {
            return row.kt;
        }
    }
    // A code between the rows, such as 58, gets the cloudy kind with a dash for its text.
    return {"cloudy", "\xE2\x80\x94"};
}

// Blocks the calling thread on the network unless the cache has the answer. An empty or blank city
// is an error before anything is asked.
base::Result<WeatherReport> fetch_weather(std::string_view city_text, bool fahrenheit,
                                          bool refresh) {
    const std::string city(base::trim_ascii_space(city_text));
    if (city.empty()) {
        return base::err(k_no_city);
    }
    // The unit belongs in the key because the cached temperatures are already in it. The city is
    // trimmed but its case is kept, so "Paris" and "paris" are two keys.
    const std::string key = city + "|" + (fahrenheit ? "true" : "false");
    // This first look is made without the fetch lock, so a hit does not wait for another caller's
    // fetch.
    if (!refresh) {
        if (auto hit = cached(key)) {
            return std::move(*hit);
        }
    }
    std::lock_guard fetching(g_fetch_lock);
    // The second look is for a caller that waited at the lock while another fetched the same key.
    // With refresh set both looks are skipped, so a refresh that had to wait still asks the
    // service.
    if (!refresh) {
        if (auto hit = cached(key)) {
            return std::move(*hit);
        }
    }
    return fetch_locked(city, fahrenheit, key);
}

// The object is put together by hand in a fixed order of keys. Texts go through dump_compact,
// which adds the quotes and escapes that a place name may need.
std::string weather_report_json(const WeatherReport& r) {
    std::string out = "{\"place\":" + base::dump_compact(base::Json(r.place)) + ",\"temp\":";
    write_f32(out, r.temp);
    out += ",\"feels\":";
    write_f32(out, r.feels);
    out += ",\"code\":" + std::to_string(r.code) +
           ",\"kind\":" + base::dump_compact(base::Json(r.kind)) +
           ",\"text\":" + base::dump_compact(base::Json(r.text)) +
           ",\"unit\":" + base::dump_compact(base::Json(r.unit)) + ",\"hours\":[";
    for (size_t i = 0; i < r.hours.size(); ++i) {
        const WeatherHour& h = r.hours[i];
        // The comma goes before each hour but the first, so an empty list comes out as [].
        out += i ? ",{\"time\":" : "{\"time\":";
        out += base::dump_compact(base::Json(h.time)) + ",\"temp\":";
        write_f32(out, h.temp);
        out += ",\"code\":" + std::to_string(h.code) + "}";
    }
    out += "]}";
    return out;
}

}  // namespace shell::widgets
