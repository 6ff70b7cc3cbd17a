#pragma once
// The 26 looks the shell ships, the photo tables they draw on, and how a row becomes a Look.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/settings/look.h"

namespace shell::looks {

struct WidgetPreset {
    std::string_view kind;
    float fx = 0, fy = 0;
    uint32_t w = 0, h = 0;
    std::string_view style;
};

struct BarModulesPreset {
    std::span<const std::string_view> left, center, right;
};

struct ShellPreset {
    bool dock_enabled = true, dock_autohide = true, dock_magnify = true;
    uint32_t dock_icon_size = 44;
    std::string_view bar_style, bar_position;
    uint32_t bar_height = 32;
    std::span<const WidgetPreset> widgets;
    std::string_view start_effect, sound_theme;
    std::optional<BarModulesPreset> bar_modules;  // none keeps the user's
};

struct EffectParam {
    std::string_view name, value;  // a value may hold "{accent}"
};

struct BuiltinLook {
    std::optional<ShellPreset> shell;
    std::string_view id, name, desc;
    std::string_view accent, background, surface, foreground, muted, border;
    std::string_view art;
    std::string_view filter;  // empty: "none"
    std::string_view surface_style;
    std::string_view font, mono_font;
    std::string_view shape;
    std::string_view effect;
    std::span<const EffectParam> params;
    std::span<const WidgetPreset> widgets;  // empty when shell is given
    float opacity_scale = 1;
    uint32_t radius = 8;
    bool glow = false;
};

struct LookPhoto {
    std::string_view photo, page_id, credit;
};

struct LookBackdrop {
    std::string_view look_id, photo, page_id, credit;
};

std::span<const BuiltinLook> builtin_looks();
std::span<const LookPhoto> look_photos();
std::span<const LookBackdrop> look_backdrops();

// The primary screen's pixels; 1920 x 1080 when the system reports less than 320 x 240.
std::pair<int32_t, int32_t> primary_screen_size();

// Turns the rows into looks; cards are those stored for built-in looks in state\looks.json.
std::vector<settings::Look> build_builtin_looks(std::span<const BuiltinLook> rows,
                                                std::span<const LookPhoto> photos,
                                                const std::map<std::string, settings::Card>& cards);
// Puts the presets into the shell's widgets: the user's are switched off, a preset of a kind the
// list holds takes that widget's place (keeping its lines), others are appended.
void place_preset_widgets(settings::LookShell& shell, std::span<const WidgetPreset> presets);
// The card of photo row n at the current screen width.
settings::Card look_photo_card(const LookPhoto& photo);

}  // namespace shell::looks
