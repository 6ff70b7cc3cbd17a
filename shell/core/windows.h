#pragma once
// Window helpers shared by every shell window: sizes against the primary monitor, system facts,
// the surface look of a window and the openers of the shell's general windows.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace shell::settings {
struct Settings;
struct Surfaces;
struct SurfaceStyle;
}  // namespace shell::settings

namespace shell::core {

struct WindowsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    bool workstation = false;
};

struct MonitorInfo {
    std::string name;
    double x = 0, y = 0, width = 0, height = 0;  // work area, physical pixels
    double scale = 1.0;
    bool primary = false;
};

struct RectI {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct FitSize {
    double width, height, min_width, min_height;
};

FitSize fit_window_size(double width, double height, double min_width, double min_height);
RectI primary_monitor_rect();
double primary_monitor_scale();
std::vector<MonitorInfo> list_monitors();
std::optional<MonitorInfo> nearest_monitor(const std::vector<MonitorInfo>& monitors, double x,
                                           double y);
WindowsVersion windows_version();
int64_t window_hwnd(const fw::Window& window);
bool battery_saver_on();
bool light_mode_active();
bool transparency_enabled();
bool windows_animations_on();
std::optional<Rgb> parse_hex_color(std::string_view text);
// The relative luminance rule that makes a theme background light.
bool is_light_background(std::string_view hex);
std::string effective_surface_style(std::string_view style, bool transparency_ok);
std::string effective_surface_style_for_build(std::string_view style, bool transparency_ok,
                                              uint32_t build);
bool is_transparent_window(std::string_view label);
const settings::SurfaceStyle& surface_for_label(const settings::Surfaces& surfaces,
                                                std::string_view label);
void apply_window_look(fw::Window& window, const settings::Settings& s);
void set_webview_memory_target(fw::Window& window, bool low);
// Written by the statistics thread after each battery reading.
void set_on_battery(bool on);
bool on_battery();

// The openers of the general windows.
base::Status open_login_window(fw::App& app);
base::Status open_settings_window(fw::App& app, std::optional<std::string> tab);
base::Status open_looks_window(fw::App& app);
base::Status open_presets_window(fw::App& app);
base::Status open_whats_new_window(fw::App& app, bool force);
base::Status toggle_launcher(fw::App& app);
// Raised each time the settings window is shown again or hidden; a delayed destroy scheduled at a
// hide acts only while the value is unchanged.
std::atomic<uint64_t>& settings_window_generation();
// The pending settings tab, read once by the settings page.
std::optional<std::string> take_pending_settings_tab();

}  // namespace shell::core
