#pragma once
// The optimiser: its window and the change journal that lets every change it makes to Windows be
// undone.
//
// Threads: open_optimiser_window and give_window_host may be called from any thread (the window
// is built through the framework, which posts to the main thread); the registrations run once at
// the shell's assembly, before the event loop.
#include <functional>
#include <memory>

#include "base/result.h"
#include "shell/optimiser/undo.h"

namespace fw {
class App;
class Window;
struct WindowOptions;
}  // namespace fw

namespace shell::settings {
struct Settings;
}

namespace shell::optimiser {

// A window's size and minimum size, logical pixels.
struct WindowSize {
    double width = 0, height = 0, min_width = 0, min_height = 0;
};

// What opening the window asks of the shell core, which sits above this subsystem and sets these
// at start-up. While any is missing the window answers that it is not available yet.
template <template <class> class Entry = base::Plain>
struct WindowHostOf {
    // The size that fits the primary monitor.
    Entry<std::function<WindowSize(const WindowSize&)>> fit;
    // Builds a window of the shell, refusing a label whose view the page build lacks.
    Entry<std::function<base::Result<std::shared_ptr<fw::Window>>(fw::App&,
                                                                  const fw::WindowOptions&)>>
        build;
    // The surface look the settings ask for.
    Entry<std::function<void(fw::Window&, const settings::Settings&)>> apply_look;
};
using WindowHost = WindowHostOf<>;
// The host given last, while its lease lives; else none. Any thread.
[[nodiscard]] base::Lease give_window_host(WindowHost host);

// Brings the window labelled "optimiser" forward, or builds it. A build the framework refuses is
// ignored; a page build without the view answers its text.
base::Status open_optimiser_window(fw::App& app);

// The command that opens the window.
base::Status register_window_owners();

// What the optimiser reaches of the subsystems above it: the undo's reversals and the window's
// host.
struct Wiring {
    UndoNeighboursOf<base::Needed> undo;
    WindowHostOf<base::Needed> window_host;
};
// The optimiser's one registration: its neighbours from the wiring, then the rows of the journal,
// the window, the power plans, the defender, the store apps, the optimisation and the scan.
base::Status register_optimiser(const Wiring& wiring);

}  // namespace shell::optimiser
