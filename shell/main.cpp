// The shell program: the stand-in Windows, the command interface's hooks, then the start-up.
#include <cstdio>

#include "shell/commands/commands.h"
#include "shell/core/lib.h"
#include "shell/core/platform.h"
#include "shell/core/windows.h"
#include "shell/settings/apply.h"
#include "shell/settings/store.h"
#include "win/sim/sim.h"

int main(int argc, char** argv) {
    if (auto r = win::sim::init(); !r) {
        std::fprintf(stderr, "vyreshell: %s\n", r.error().c_str());
        return 1;
    }
    shell::settings::set_log_hook(&shell::core::write_log);
    shell::commands::CommandContext ctx;
    ctx.quit_shell = shell::core::quit_shell;
    ctx.take_pending_tab = shell::core::take_pending_settings_tab;
    ctx.settings_neighbours = shell::core::settings_neighbours;
    shell::commands::set_command_context(std::move(ctx));
    return shell::core::run(argc, argv, shell::commands::invoke_handler);
}
