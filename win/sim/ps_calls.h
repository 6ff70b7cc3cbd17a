#pragma once
// What the stand-in's PowerShell module asks of the stand-in while a script runs.
#include <string>

#include "base/json.h"

namespace win::sim::detail {

// Answers one call by its name and arguments; throws std::runtime_error with the message the
// script sees.
base::Json module_call(const std::string& call, const base::Json& args);

}  // namespace win::sim::detail
