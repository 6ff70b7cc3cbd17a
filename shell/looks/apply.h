#pragma once
// Applying a look behind the fade window, undoing it, and finding a look by its name.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/looks/neighbours.h"
#include "shell/looks/undo_info.h"
#include "shell/settings/look.h"
#include "shell/settings/settings.h"

namespace shell::looks {

// The picture the fade window covers, empty until the first fade; never cleared.
std::string fade_source();

// The look's bar, dock, widgets, widgetLayout, start, motion, home, lockFollowsLook and sounds
// replace the settings' own whole.
void apply_look_shell(const settings::LookShell& shell, settings::Settings& s);

// Turns the running shell into the look and answers what was there before. Blocks its caller for
// the whole apply, the fade's wait included; holds looks_lock throughout. When the wallpaper
// fails nothing is changed: a live wallpaper closed on the way is opened again.
base::Result<UndoInfo> apply_look(const Neighbours& n, const settings::Look& look);

// Puts back what undo describes: the wallpaper first, then, under looks_lock, the theme, the
// sections, the lighting and the active look. Records nothing for a further undo.
base::Status undo_look(const Neighbours& n, const UndoInfo& undo);

// The id of the first look of the list whose name, trimmed and lower-cased, equals the text's.
std::optional<std::string> find_look_by_name(std::string_view name);

}  // namespace shell::looks
