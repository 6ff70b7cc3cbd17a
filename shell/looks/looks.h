#pragma once
// Looks and theming: the saved looks, applying them, and switching them by day and night.
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::looks {

// The thread that switches looks by the time of day; it never returns.
base::Status auto_look_thread(fw::App& app);

// Fills the rows of applying and undoing looks, the fade source and the day-and-night commands.
base::Status register_apply_owners();

// Fills the looks' rows of the command table.
base::Status register_owners();

}  // namespace shell::looks
