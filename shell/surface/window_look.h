#pragma once
// The surface look of a shell window: the effect and background its label and the theme ask
// for, held back to what the Windows build and the transparency switch allow.
#include <cstdint>
#include <string>
#include <string_view>

namespace fw {
class Window;
}

namespace shell::settings {
struct Settings;
struct Surfaces;
struct SurfaceStyle;
}  // namespace shell::settings

namespace shell::surface {

std::string effective_surface_style(std::string_view style, bool transparency_ok);
std::string effective_surface_style_for_build(std::string_view style, bool transparency_ok,
                                              uint32_t build);
bool is_transparent_window(std::string_view label);
const settings::SurfaceStyle& surface_for_label(const settings::Surfaces& surfaces,
                                                std::string_view label);
void apply_window_look(fw::Window& window, const settings::Settings& s);

}  // namespace shell::surface
