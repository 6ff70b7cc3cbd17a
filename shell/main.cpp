// The shell program: the stand-in Windows, the log hooks, the owners of the commands, then the
// start-up.
#include <cstdio>

#include "shell/commands/commands.h"
#include "shell/core/lib.h"
#include "shell/core/owners.h"
#include "shell/core/platform.h"
#include "shell/settings/store.h"
#include "win/sim/sim.h"

int main(int argc, char** argv) {
    if (auto r = win::sim::init(); !r) {
        std::fprintf(stderr, "vyreshell: %s\n", r.error().c_str());
        return 1;
    }
    shell::settings::set_log_hook(&shell::core::write_log);
    shell::commands::set_log_hook(&shell::core::write_log);
    // Every subsystem fills the rows it owns. A name the table lacks or a row filled twice is a
    // fault of this build, so the shell does not start with it.
    for (auto register_owners :
         {&shell::commands::register_own_owners, &shell::core::register_owners}) {
        if (auto r = register_owners(); !r) {
            shell::core::write_log("startup", r.error());
            std::fprintf(stderr, "vyreshell: %s\n", r.error().c_str());
            return 1;
        }
    }
    return shell::core::run(argc, argv, shell::commands::invoke_handler);
}
