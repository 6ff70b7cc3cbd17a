#pragma once
// The shell's own mouse cursors: seventeen roles drawn as signed distance functions on a 32 × 32
// design grid, rasterised in the theme colours in one of six styles, and packed five sizes to a
// Windows .cur file. Nothing here has side effects.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "shell/settings/settings.h"

namespace shell::looks {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

// The drawing parameters taken from the settings.
struct CursorStyle {
    std::string style;
    bool shadow = false;
    Rgb8 tint{0x17, 0x93, 0xD1};
    Rgb8 dark{0x0F, 0x10, 0x14};
    settings::CursorSettings cursor;
};

// A distance in design units: negative inside, zero on the outline, positive outside. Plain
// functions, so a sample costs a call and no allocation.
using DistanceFn = float (*)(float x, float y);

struct CursorRole {
    std::string_view name;  // the role's value name under Control Panel\Cursors
    DistanceFn shape = nullptr;
    float hot_x = 0, hot_y = 0;
    DistanceFn overlay = nullptr;  // drawn over the shape in colours of its own; may be none
    // The functions change by at most the distance moved (true distances), so one value at a
    // pixel's centre bounds all its samples. A shape whose distance jumps (Wait's open quarter)
    // names a true distance it never falls below, which bounds it from outside.
    DistanceFn below = nullptr;
};

inline constexpr size_t k_cursor_role_count = 17;
inline constexpr std::array<int, 5> k_cursor_sizes = {32, 48, 64, 96, 128};

CursorStyle cursor_style_from(const settings::Settings& s);
// The same from the stored settings.
CursorStyle cursor_style_from_settings();

// The 17 roles in table order; shape picks the arrow ("slim", "dart", "round", else "sharp").
// The tables are built once per run.
std::span<const CursorRole, k_cursor_role_count> cursor_roles(std::string_view shape);

// n × n pixels, rows top to bottom, straight RGBA.
std::vector<uint8_t> render_cursor(const CursorRole& role, int n, const CursorStyle& style);

// A .cur file of the role at the five sizes.
std::string encode_cursor_file(const CursorRole& role, const CursorStyle& style);

// The files of all the roles, in the roles' order. The roles are shared out between the calling
// thread and up to helpers threads of the blocking pool; the caller never waits for a helper that
// has not started, so a busy pool only makes it slower.
std::array<std::string, k_cursor_role_count> encode_cursor_files(
    std::span<const CursorRole, k_cursor_role_count> roles, const CursorStyle& style,
    unsigned helpers);
// As many helpers as the machine has cores besides the caller's.
unsigned cursor_file_helpers();

// Every role's name and its 48-pixel preview as a PNG data address, in table order.
using CursorPreviews = std::vector<std::pair<std::string, std::string>>;
base::Result<CursorPreviews> cursor_preview_images(const CursorStyle& style);
base::Result<CursorPreviews> cursor_preview_images();

// The arrow shapes and the resize arrow, for tests that check the geometry.
float polygon_distance(std::span<const float> xy, float x, float y);
float resize_arrow_distance(float x, float y, float degrees);

}  // namespace shell::looks
