// The optimiser's own neighbours that are not built yet: the Store apps' inline runner and
// powercfg.
#include "base/unbuilt.h"
#include "shell/optimiser/power.h"
#include "shell/optimiser/store_apps.h"

namespace shell::optimiser {

base::Result<std::string> run_ps_command(std::string_view) {
    return base::not_available_yet("The inline PowerShell runner");
}

base::Result<std::string> run_powercfg(const std::vector<std::string>&) {
    return base::not_available_yet("powercfg");
}

}  // namespace shell::optimiser
