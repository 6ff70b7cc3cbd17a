#pragma once
// What looks take from the wallpaper side: the current shell sections as a look's shell, and the
// photos chosen for built-in looks (state\looks.json).
#include <filesystem>
#include <map>
#include <string>

#include "base/result.h"
#include "shell/settings/look.h"

namespace shell::looks {

// The generated wallpapers: each kind is drawn again under its one name in the wallpapers
// folder, so that the desktop's picture keeps a stable name.
inline constexpr const char* k_generated_gradient = "generated-gradient.png";
inline constexpr const char* k_generated_solid = "generated-solid.png";

// The picture to keep for later (in a saved look, an undo record) for the path of one shown now:
// for a generated wallpaper, which the next one overwrites, a copy named by its content
// ("kept-<16 hex digits>.png" beside it, written once); any other path as it is.
base::Result<std::string> keep_picture(const std::string& path);

// Deep copies of the current settings' bar, dock, widgets, widgetLayout, start, motion, home,
// lockFollowsLook and sounds.
settings::LookShell capture_look_state();

std::filesystem::path look_cards_path();
// The cards by look id; empty when the file is missing, unreadable (a byte-order mark included)
// or anything in it is not a whole card.
std::map<std::string, settings::Card> load_look_cards();

}  // namespace shell::looks
