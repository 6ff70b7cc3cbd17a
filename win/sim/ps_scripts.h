#pragma once
// The stand-in PowerShell's emulations of the shell's own scripts, run with -File: each binds its
// parameters as PowerShell would, works over the stand-in's state and writes its result file as
// the script itself does.
#include <string>
#include <vector>

#include "win/sim/programs.h"

namespace win::sim::ps {

struct ScriptRun {
    std::vector<std::string> args;  // what follows the script's path on the command line
    bool elevated = false;          // started through an accepted runas prompt
};

// Each answers as powershell.exe would: its exit code, standard output and standard error.
ProgramAnswer optimise_script(const ScriptRun& run);  // phase2-optimise.ps1

}  // namespace win::sim::ps
