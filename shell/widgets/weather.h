#pragma once
// The weather for the place typed in the settings: the place's coordinates from the geocoding
// service, the current weather and the next hours from the forecast service, one answer kept for
// half an hour and one fetch at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell::widgets {

struct WeatherHour {
    std::string time;  // "14:00"
    float temp = 0;
    int32_t code = 0;
    bool operator==(const WeatherHour&) const = default;
};

struct WeatherReport {
    std::string place;
    float temp = 0;
    float feels = 0;
    int32_t code = 0;
    std::string kind;  // the glyph class: clear, cloudy, fog, rain, snow, storm
    std::string text;
    std::string unit;  // "°C" or "°F"
    std::vector<WeatherHour> hours;
    bool operator==(const WeatherReport&) const = default;
};

struct WeatherKindText {
    std::string_view kind, text;
};
// The weather interpretation code's glyph class and English text.
WeatherKindText weather_kind_text(int64_t code);

// An answer younger than this many whole seconds is served again.
inline constexpr int64_t k_weather_max_age_secs = 1799;

// refresh skips the kept answer. Errors are the user's texts: no city, "City not found." and
// "weather: " with the failed request's description.
base::Result<WeatherReport> fetch_weather(std::string_view city, bool fahrenheit, bool refresh);

// The report as the pages get it: its members in their fixed order.
std::string weather_report_json(const WeatherReport& report);

}  // namespace shell::widgets
