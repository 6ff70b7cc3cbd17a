// The watchdog program: started by the shell beside it, it waits on the shell's process and puts
// back what an unclean end left hidden. It holds no web engine, so it costs little while it waits.
//
//   vyrewatchdog --watchdog-launch PID   starts the waiting copy, out of the shell's job, and ends
//   vyrewatchdog --watchdog PID          waits on PID, then restores its unclean record
#include <cstdio>
#include <string>

#include "shell/session/shell.h"
#include "win/sim/sim.h"

int main(int argc, char** argv) {
    if (auto r = win::sim::init(); !r) {
        std::fprintf(stderr, "vyrewatchdog: %s\n", r.error().c_str());
        return 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: vyrewatchdog --watchdog-launch PID | --watchdog PID\n");
        return 2;
    }
    const std::string what = argv[1];
    if (what == "--watchdog-launch") {
        if (auto pid = shell::core::parse_u32(argv[2]))
            shell::core::spawn_watchdog("--watchdog", *pid);
        return 0;
    }
    if (what == "--watchdog") {
        shell::core::run_watchdog(argv[2]);
        return 0;
    }
    std::fprintf(stderr, "vyrewatchdog: unknown switch %s\n", what.c_str());
    return 2;
}
