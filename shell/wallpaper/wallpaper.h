#pragma once
#include "base/result.h"

namespace shell::wallpaper {

// Closes the live video wallpaper window, if one is open.
base::Status close_livewall();

}  // namespace shell::wallpaper
