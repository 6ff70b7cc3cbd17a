#pragma once
// The lighting program's effects with their declared settings, built afresh from its files on
// every call: the effects of the installed version, the user's own, and its cached online library.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::devices {

struct EffectSetting {
    std::string id;
    std::string label;
    std::string kind;  // "color", "number", "boolean" or "combobox"
    double min = 0;
    double max = 100;
    std::vector<std::string> values;
    std::string default_value;
};

struct RgbEffect {
    std::string name;
    std::string description;
    std::string image;
    std::string kind;  // "built-in", "yours" or "library"
    bool requires_pro = false;
    std::vector<std::string> tags;
    std::vector<EffectSetting> settings;
};

// Where the catalogue comes from; rgb_sources() reads the environment.
struct RgbSources {
    std::filesystem::path engine_dir;              // holds the app-<version> folders
    std::optional<std::filesystem::path> own_dir;  // none without a user profile
    std::filesystem::path library_file;
};
RgbSources rgb_sources();

// The settings declared by the meta tags of one effect file's text, first declaration winning.
std::vector<EffectSetting> parse_effect_settings(std::string_view text);
// A number attribute or value in decimal floating-point notation; none when it is not one.
std::optional<double> parse_decimal(std::string_view text);

// Never fails: missing or unreadable sources add nothing.
std::vector<RgbEffect> list_rgb_effects(const RgbSources& sources);
std::vector<RgbEffect> list_rgb_effects();

// The reply of rgb_effects: a JSON array with the members in their order.
std::string rgb_effects_json(const std::vector<RgbEffect>& effects);

}  // namespace shell::devices
