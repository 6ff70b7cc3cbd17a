#pragma once
// Looks and theming: the saved looks, applying them, and switching them by day and night.
#include "base/result.h"

namespace shell::looks {

// The thread that switches looks by the time of day; returns only when it gives up.
base::Status auto_look_thread();

// Fills the looks' rows of the command table.
base::Status register_owners();

}  // namespace shell::looks
