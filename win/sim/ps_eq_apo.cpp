#include "win/sim/ps_scripts.h"

namespace win::sim::ps {

ProgramAnswer eq_apo_script(const ScriptRun&) {
    return {1, "", "The stand-in PowerShell cannot run eq-apo.ps1 yet.\r\n"};
}

}  // namespace win::sim::ps
