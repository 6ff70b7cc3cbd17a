#include "shell/optimiser/scan.h"

#include "shell/commands/commands.h"
#include "shell/optimiser/runner.h"

namespace shell::optimiser {
namespace {

// The scan reads only: it runs without elevation and takes no arguments of its own.
commands::Reply opt_scan(const commands::Call& call) {
    auto findings = run_ps_script(call.app, "phase1-scan.ps1", {}, false);
    if (!findings) {
        return commands::Reply::error(findings.error());
    }
    return commands::Reply(std::move(*findings));
}

}  // namespace

base::Status register_scan_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"opt_scan", opt_scan},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::optimiser
