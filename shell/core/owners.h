#pragma once
// The command owners of the shell core: the commands whose work is the core's own (quitting, the
// log, the settings window's pending tab) or needs the running shell (saving the settings, which
// applies them to its windows).
#include "base/result.h"

namespace shell::core {

// Registers them with the command interface; fails when one of their rows is already filled.
base::Status register_owners();

}  // namespace shell::core
