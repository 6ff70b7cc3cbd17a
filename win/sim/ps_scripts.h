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
ProgramAnswer scan_script(const ScriptRun& run);      // phase1-scan.ps1
ProgramAnswer optimise_script(const ScriptRun& run);  // phase2-optimise.ps1
ProgramAnswer eq_apo_script(const ScriptRun& run);    // eq-apo.ps1

// The call name (for hold_call) of eq-apo.ps1's journal write: a held run has made its changes
// and waits before it reads the journal again and writes it back.
inline constexpr const char* k_eq_apo_journal_write = "eq-apo.ps1:journal-write";

}  // namespace win::sim::ps
