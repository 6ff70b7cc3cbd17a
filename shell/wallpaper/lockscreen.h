#pragma once
// Windows' own lock screen showing the desktop wallpaper. The first change keeps the picture
// Windows showed until then and records it in the change journal, so that undo can put it back.
#include <string>

#include "base/result.h"

namespace shell::wallpaper {

// Makes the picture at this path the lock-screen picture, through a copy in the data folder.
base::Status set_lockscreen_image(const std::string& path);

// The command that sets the current wallpaper on the lock screen and stores whether looks keep
// it in step.
base::Status register_lockscreen_owners();

}  // namespace shell::wallpaper
