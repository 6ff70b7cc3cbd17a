#include "win/sim/ps_scripts.h"

namespace win::sim::ps {

ProgramAnswer optimise_script(const ScriptRun&) {
    return {1, "", "The stand-in PowerShell cannot run phase2-optimise.ps1 yet.\r\n"};
}

}  // namespace win::sim::ps
