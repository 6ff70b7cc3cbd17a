#pragma once
// The stand-in's PowerShell 7 hosts: one process per concurrent script run, started on the first
// run and kept for the life of this process, each running the shell's real script files with the
// stand-in module's commands and drives.
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "win/sim/programs.h"

namespace win::sim::detail {

struct PwshRun {
    std::string script;   // the script file, as this machine names it
    std::string display;  // the path as the caller gave it, for PowerShell's messages
    std::vector<std::string> args;
    bool elevated = false;
};

// A call the module makes while a script runs: its name and arguments; answers its value, or
// throws std::runtime_error with the message the script sees.
using ModuleCalls = std::function<base::Json(const std::string& call, const base::Json& args)>;

ProgramAnswer run_in_pwsh(const PwshRun& run, const ModuleCalls& calls);

}  // namespace win::sim::detail
