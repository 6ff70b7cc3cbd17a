#pragma once
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::optimiser {

base::Status open_optimiser_window(fw::App& app);

}  // namespace shell::optimiser
