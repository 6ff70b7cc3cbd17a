#include "shell/apps/apps.h"

#include "base/unbuilt.h"

namespace shell::apps {

base::Status build_launcher_apps(bool) {
    return base::not_available_yet("The launcher's app list");
}

}  // namespace shell::apps
