#pragma once
// Built-in Store apps and the inline PowerShell runner their removal and return use.
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::optimiser {

// Runs one PowerShell command text without a console window; its standard output, or one error
// text.
base::Result<std::string> run_ps_command(std::string_view command);

}  // namespace shell::optimiser
