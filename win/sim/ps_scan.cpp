#include "win/sim/ps_scripts.h"

namespace win::sim::ps {

ProgramAnswer scan_script(const ScriptRun&) {
    return {1, "", "The stand-in PowerShell cannot run phase1-scan.ps1 yet.\r\n"};
}

}  // namespace win::sim::ps
