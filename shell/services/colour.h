#pragma once
// Theme colours as the settings write them: "#rgb" or "#rrggbb" texts read into a colour, and
// whether a background counts as light.
#include <cstdint>
#include <optional>
#include <string_view>

namespace shell::services {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

std::optional<Rgb> parse_hex_color(std::string_view text);
// The relative luminance rule that makes a theme background light.
bool is_light_background(std::string_view hex);

}  // namespace shell::services
