/*
 * Turns a city name into a small JSON text of current weather through two requests in sequence:
 * geocoding gives the coordinates, and the forecast is asked for at that point. Both go through
 * get_json, which turns a failed fetch, an HTTP error status or a body that doesn't parse into an
 * error text, and fetch_weather returns at the first error. Once a forecast has parsed, missing or
 * mistyped readings become 0 instead of an error.
 */
#include "browser/data/weather.h"

#include <charconv>
#include <cmath>

#include "base/codec.h"
#include "base/http.h"
#include "base/json.h"
#include "base/url_text.h"
#include "browser/data/text.h"

namespace browser::data {
namespace {

// Keeps the pairs in the given order. Keys and values are both encoded, so a city containing "&"
// or "=" can't break into further parameters.
std::string query(std::initializer_list<std::pair<std::string_view, std::string>> pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        // out is empty only before the first pair, which therefore gets the "?".
        out += out.empty() ? "?" : "&";
        out += base::form_encode(k) + "=" + base::form_encode(v);
    }
    return out;
}

base::Result<base::Json> get_json(const std::string& url, int64_t timeout_ms) {
    base::http::Request req;
    req.url = url;
    req.user_agent = "Vyrebrowser/0.1";
    req.headers_timeout_ms = timeout_ms;
    req.body_timeout_ms = timeout_ms;
    auto reply = base::http::fetch(req);
    if (!reply) {
        return base::err("weather: " + reply.error());
    }
    // An error page is no forecast, whatever its body says.
    if (reply->status >= 400) {
        return base::err("weather: the service answered with HTTP status " +
                         std::to_string(reply->status));
    }
    auto parsed = base::parse_json(reply->body);
    if (!parsed) {
        return base::err("weather: the answer is not JSON");
    }
    return std::move(*parsed);
}

// Null stands for both a missing key and a value that is no object. The pointer leads into v, so v
// must outlive it.
const base::Json* weather_member(const base::Json& v, const char* key) {
    if (!v.is_object()) {
        return nullptr;
    }
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

// Accepts null, so a weather_member result can be passed straight in; a string or a JSON null also
// gives 0.
double number_or_zero(const base::Json* v) {
    return v && v->is_number() ? v->get<double>() : 0.0;
}

// Daily readings are read as arrays with one value per day: [21.5] gives 21.5, an empty array 0.
double first_or_zero(const base::Json* v) {
    return v && v->is_array() && !v->empty() ? number_or_zero(&(*v)[0]) : 0.0;
}

}  // namespace

// One shared object, made on the first call. It is returned by reference, so changes apply to
// later fetches.
WeatherService& weather_service() {
    static WeatherService s;
    return s;
}

// Codes between the ranges, such as 4, 58 or 83, fall through to the dash.
std::string weather_text(uint64_t c) {
    if (c == 0) {
        return "Clear";
    }
    if (c == 1 || c == 2) {
        return "Partly cloudy";
    }
    if (c == 3) {
        return "Cloudy";
    }
    if (c == 45 || c == 48) {
        return "Fog";
    }
    if (c >= 51 && c <= 57) {
        return "Drizzle";
    }
    if ((c >= 61 && c <= 67) || (c >= 80 && c <= 82)) {
        return "Rain";
    }
    if ((c >= 71 && c <= 77) || c == 85 || c == 86) {
        return "Snow";
    }
    if (c >= 95 && c <= 99) {
        return "Thunderstorm";
    }
    return "\u2014";
}

std::string coordinate_text(double v) {
    // Large enough for every finite double, so the result code isn't checked: the longest fixed
    // forms, those of tiny negative values, take under 330 characters.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

base::Result<std::string> fetch_weather(const std::string& raw_city, bool fahrenheit) {
    const std::string city(trim_unicode(raw_city));
    // A blank city ends here, before any request is sent.
    if (city.empty()) {
        return base::err(
            "Set your city in Vyreshell (Settings \u2192 Weather) or in the new-tab settings.");
    }
    // A copy, so both requests of this call use the same settings.
    const WeatherService service = weather_service();
    auto geo = get_json(service.geocoding + "/v1/search" + query({{"name", city}, {"count", "1"}}),
                        service.timeout_ms);
    if (!geo) {
        return base::err(geo.error());
    }
    const base::Json* results = weather_member(*geo, "results");
    // No match and an answer of another shape both read as "City not found.", as do coordinates
    // that aren't numbers.
    if (!results || !results->is_array() || results->empty()) {
        return base::err("City not found.");
    }
    const base::Json& first = (*results)[0];
    const base::Json* lat = weather_member(first, "latitude");
    const base::Json* lon = weather_member(first, "longitude");
    if (!lat || !lat->is_number() || !lon || !lon->is_number()) {
        return base::err("City not found.");
    }
    const base::Json* name = weather_member(first, "name");
    // The service's own spelling of the name is preferred; the typed city fills in when there is
    // none.
    const std::string place = name && name->is_string() ? name->get<std::string>() : city;
    auto fc = get_json(service.forecast + "/v1/forecast" +
                           query({{"latitude", coordinate_text(lat->get<double>())},
                                  {"longitude", coordinate_text(lon->get<double>())},
                                  {"current", "temperature_2m,apparent_temperature,weather_code"},
                                  {"daily", "temperature_2m_max,temperature_2m_min"},
                                  {"forecast_days", "1"},
                                  {"timezone", "auto"},
                                  {"temperature_unit", fahrenheit ? "fahrenheit" : "celsius"}}),
                       service.timeout_ms);
    if (!fc) {
        return base::err(fc.error());
    }
    const base::Json* current = weather_member(*fc, "current");
    const base::Json* daily = weather_member(*fc, "daily");
    uint64_t code = 0;
    // Without an unsigned integer here, code stays 0, and weather_text gives "Clear" for that.
    if (const base::Json* c = current ? weather_member(*current, "weather_code") : nullptr;
        c && c->is_number_unsigned()) {
        code = c->get<uint64_t>();
    }
    std::string out = "{\"place\":";
    base::codec::append_json_string(out, place);
    // Starts each field with a comma, so "place" has to be written first. The key goes in
    // unescaped and must be a plain literal.
    auto num = [&](const char* key, double v) {
        out += ",\"";
        out += key;
        out += "\":" + base::codec::format_f64(v);
    };
    num("temp", number_or_zero(current ? weather_member(*current, "temperature_2m") : nullptr));
    num("feels",
        number_or_zero(current ? weather_member(*current, "apparent_temperature") : nullptr));
    num("hi", first_or_zero(daily ? weather_member(*daily, "temperature_2m_max") : nullptr));
    num("lo", first_or_zero(daily ? weather_member(*daily, "temperature_2m_min") : nullptr));
    out += ",\"code\":" + std::to_string(code) + ",\"text\":";
    base::codec::append_json_string(out, weather_text(code));
    out += ",\"unit\":";
    // Must follow the same flag as temperature_unit in the request, since the numbers are passed
    // on unconverted.
    base::codec::append_json_string(out, fahrenheit ? "\u00B0F" : "\u00B0C");
    return out + "}";
}

}  // namespace browser::data
