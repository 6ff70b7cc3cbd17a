#pragma once
// What looks take from the wallpaper side: the current shell sections as a look's shell, and the
// photos chosen for built-in looks (state\looks.json).
#include <filesystem>
#include <map>
#include <string>

#include "shell/settings/look.h"

namespace shell::wallpaper {

// Deep copies of the current settings' bar, dock, widgets, widgetLayout, start, motion, home,
// lockFollowsLook and sounds.
settings::LookShell capture_look_state();

std::filesystem::path look_cards_path();
// The cards by look id; empty when the file is missing, unreadable (a byte-order mark included)
// or anything in it is not a whole card.
std::map<std::string, settings::Card> load_look_cards();

}  // namespace shell::wallpaper
