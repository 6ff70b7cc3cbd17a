#include "shell/optimiser/runner.h"

#include "base/unbuilt.h"

namespace shell::optimiser {

base::Result<base::Json> run_ps_script(fw::App&, std::string_view, const std::vector<std::string>&,
                                       bool) {
    return base::not_available_yet("The script runner");
}

base::Result<base::Json> run_optimise_action(fw::App&, std::string_view,
                                             const std::vector<std::string>&, bool) {
    return base::not_available_yet("The script runner");
}

std::unique_lock<std::mutex> script_turn() {
    static std::mutex turn;
    return std::unique_lock<std::mutex>(turn);
}

}  // namespace shell::optimiser
