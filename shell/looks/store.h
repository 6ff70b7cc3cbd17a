#pragma once
// Saving and deleting own looks: store_look is the one routine that writes an own look.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/looks/neighbours.h"
#include "shell/settings/look.h"

namespace shell::looks {

// The stored look as written (final id, name, builtin false, wallpaper path, thumb and
// savedWidgets), or "Give the look a name.", "could not copy the image: ..." or a write error.
base::Result<settings::Look> store_look(settings::Look look);

// A fresh "user-<milliseconds>" id whose file does not exist and that this process has not handed
// out before; a clock before 1970 counts from 0.
std::string new_look_id();

// The look of the desktop as it is now, named name and stored.
base::Result<settings::Look> look_save_current(const Neighbours& n, const std::string& name);
// Removes an own look and its preview; clears activeLook when it was this look.
base::Status look_delete(std::string_view id);

// The name rule of store_look: Unicode white space trimmed, at most 40 code points.
std::string clean_look_name(std::string_view name);
// True when path lies inside folder, compared component by component.
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace shell::looks
