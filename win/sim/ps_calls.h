#pragma once
// What the stand-in's PowerShell module asks of the stand-in while a script runs.
#include <map>
#include <span>
#include <string>

#include "base/json.h"

namespace win::sim::detail {

// Answers one call by its name and arguments; throws std::runtime_error with the message the
// script sees, an unknown name included.
base::Json module_call(const std::string& call, const base::Json& args);

// A row of the module's call table: the name the module sends and what answers it.
struct ModuleCall {
    const char* name;
    base::Json (*run)(const base::Json& args);
};
using ModuleCallTable = std::map<std::string, base::Json (*)(const base::Json&)>;

// The table by name; throws std::logic_error when a name is in the rows twice, so a second row
// cannot silently shadow the first.
ModuleCallTable module_calls_of(std::span<const ModuleCall> rows);

}  // namespace win::sim::detail
