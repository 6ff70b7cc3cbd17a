#pragma once
// Power plans through powercfg.
#include <string>
#include <vector>

#include "base/result.h"

namespace shell::optimiser {

// Runs powercfg with the arguments without a console window; its standard output, or one error
// text.
base::Result<std::string> run_powercfg(const std::vector<std::string>& args);

}  // namespace shell::optimiser
