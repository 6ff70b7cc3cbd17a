#pragma once
// The optimiser: its window and the change journal that lets every change it makes to Windows be
// undone.
#include "base/result.h"
#include "shell/optimiser/journal.h"

namespace fw {
class App;
}

namespace shell::optimiser {

base::Status open_optimiser_window(fw::App& app);

}  // namespace shell::optimiser
