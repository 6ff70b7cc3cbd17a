#pragma once
// Where own looks, the widget sets saved for built-in looks and their temporary files live, how a
// look id becomes a file name, and the small reads and writes the look and widget code share.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/settings/look.h"

namespace shell::settings {

// The largest look or look layout file read; a look is a few kilobytes.
inline constexpr uint64_t k_max_look_file_bytes = 1u << 20;

// The built-in looks' ids and names in their table's order; the looks table itself is the looks
// subsystem's, which checks that its rows carry exactly these.
struct BuiltinLookName {
    std::string_view id, name;
};
inline constexpr std::array<BuiltinLookName, 26> k_builtin_look_names = {{
    {"ocean", "Ocean"},
    {"sakura", "Sakura"},
    {"forest", "Forest"},
    {"ember", "Ember"},
    {"amethyst", "Amethyst"},
    {"midnight-rain", "Midnight Rain"},
    {"aurora", "Aurora"},
    {"deep-space", "Deep Space"},
    {"clean", "Clean"},
    {"white", "White"},
    {"black", "Black"},
    {"paper", "Paper"},
    {"synthwave", "Synthwave"},
    {"terminal", "Terminal"},
    {"frost", "Frost"},
    {"dune", "Dune"},
    {"cyber", "Cyber Yellow"},
    {"lavender", "Lavender"},
    {"crimson", "Crimson"},
    {"arctic", "Arctic"},
    {"mono", "Monochrome"},
    {"sunset-pop", "Sunset Pop"},
    {"coffee", "Coffee"},
    {"neon-tokyo", "Neon Tokyo"},
    {"liquid-glass", "Liquid Glass"},
    {"mist", "Mist"},
}};

// 1 to 64 ASCII letters, digits or hyphens: the only ids that name a file.
bool is_valid_look_id(std::string_view id);
// Exact, case-sensitive.
bool is_builtin_look(std::string_view id);
// The built-in look's display name; nothing for any other id.
std::optional<std::string_view> builtin_look_name(std::string_view id);

// presets under the data folder, created when missing (a failure shows in the later read/write).
std::filesystem::path presets_dir();
// presets/<id>.json, or "bad look id" before anything touches the disk.
base::Result<std::filesystem::path> look_file_path(std::string_view id);
// presets/layouts/<id>.json; the layouts folder is made by the first write, not here.
base::Result<std::filesystem::path> look_layout_path(std::string_view id);

// What a look that went away answers, from whichever path reads it.
inline constexpr std::string_view k_look_gone = "That look doesn't exist any more.";
// The own look presets/<id>.json as it stands; "bad look id" before the disk, or k_look_gone
// when the file is missing or can't be read.
base::Result<Look> read_own_look(std::string_view id);

// Creates the parent folders, then writes through the one temporary file <path>.tmp
// (presets\<id>.json through presets\<id>.json.tmp) and renames it over the target.
base::Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The look as it stands (builtin and live included), pretty, through <id>.json.tmp.
base::Status save_look_file(const Look& look);

// The pretty widget-set object of the layouts files and of a look's savedWidgets.
std::string write_widget_set_json(const WidgetSet& set);
// An object (other members skipped, a repeated one refused, missing ones defaulted) or the array
// of the values in member order; null is refused. Only white space may follow.
base::Result<WidgetSet> deserialize_widget_set(std::string_view text);
// The widget set saved for a built-in look; nothing when there is none or it can't be read. A file
// that is read but does not parse is logged under "widgets" and set aside as <id>.json.bad.
std::optional<WidgetSet> load_look_layout(std::string_view id);

}  // namespace shell::settings
