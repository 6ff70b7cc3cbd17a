#pragma once
// Looks and theming: the saved looks, applying them, and switching them by day and night.
//
// Threads: auto_look_thread is the body of its own thread; the registrations run once at the
// shell's assembly, before the event loop. The neighbours builder may be given and read from any
// thread (shell/looks/neighbours.h).
#include "base/needed.h"
#include "base/result.h"
#include "shell/looks/neighbours.h"

namespace fw {
class App;
}

namespace shell::looks {

// The thread that switches looks by the time of day; it never returns.
base::Status auto_look_thread(fw::App& app);

// Fills the rows of applying and undoing looks, the fade source and the day-and-night commands.
base::Status register_apply_owners();

// Fills the looks' rows of the command table.
base::Status register_owners();

// What looks reach of the running shell: the builder of their neighbours' table.
struct Wiring {
    base::Needed<NeighboursBuilder> neighbours;
};
// The looks' one registration: the neighbours' builder from the wiring, then the rows of the
// palette, the schemes, the looks and applying them.
base::Status register_looks(const Wiring& wiring);

}  // namespace shell::looks
