#pragma once
// The new-tab weather: a geocoding request for the city, a forecast request for its place.
#include <cstdint>
#include <string>

#include "base/result.h"

namespace browser::data {

struct WeatherService {
    std::string geocoding = "https://geocoding-api.open-meteo.com";
    std::string forecast = "https://api.open-meteo.com";
    int64_t timeout_ms = 12'000;
};
// Where the requests go and how long each may take; tests point them at loopback.
WeatherService& weather_service();

// The description of a forecast weather code.
std::string weather_text(uint64_t code);
// Plain decimal, the fewest digits that read back the same, no exponent ("48", "52.52").
std::string coordinate_text(double v);

// {place, temp, feels, hi, lo, code, text, unit} as JSON text, or the error text.
base::Result<std::string> fetch_weather(const std::string& city, bool fahrenheit);

}  // namespace browser::data
