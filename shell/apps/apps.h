#pragma once
#include "base/result.h"

namespace shell::apps {

// Builds the launcher's app list (from the cache unless refresh).
base::Status build_launcher_apps(bool refresh);

// The owners of the apps' command rows.
base::Status register_owners();

}  // namespace shell::apps
