#pragma once
// The dock window: a floating window at the bottom, left or right edge of the primary monitor
// that reserves no space, the watcher that slides it out and back ("dock://visible") and the
// layout the dock's page hands over.
//
// Threads: dock_showing, dock_watcher_running, wake_dock_watcher, hold_dock_until, give_dock_holds
// and touch_screen_present may be called from any thread; open_dock_window changes the window
// through the framework, which posts to the main thread; dock_layout's command runs on the event
// loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/given.h"
#include "base/needed.h"
#include "base/result.h"
#include "win/input.h"
#include "win/types.h"

namespace fw {
class App;
}

namespace shell::core {

// Builds, places and shows the dock when it is switched on and missing, then starts the watcher
// unless it runs. Without auto-hide the watcher ends after one round. Destroys the window when
// the dock is switched off. Fails when the window cannot be built.
base::Status open_dock_window(fw::App& app);

// True while the dock is meant to be on screen; the command dock_shown answers it.
std::atomic<bool>& dock_showing();
// True while the watcher runs; each starter sets it with one exchange, only the watcher clears it.
std::atomic<bool>& dock_watcher_running();
// Starts the watcher again for an existing dock unless it runs: game mode came or went. Any
// thread.
void wake_dock_watcher(fw::App& app);
// Keeps the dock shown until that instant on the timer service's clock (the Win key).
void hold_dock_until(int64_t clock_ms);

// What other parts of the shell want of the dock: shown while the start menu or the tour points
// at it, or a window preview is up. Unset ones count as false.
template <template <class> class Entry = base::Plain>
struct DockHoldsOf {
    Entry<std::function<bool()>> start_shows_dock;
    Entry<std::function<bool()>> tour_shows_dock;
    Entry<std::function<bool()>> peek_showing;
};
using DockHolds = DockHoldsOf<>;
// The holds given last, while their lease lives; else none. Any thread.
[[nodiscard]] base::Lease give_dock_holds(DockHolds holds);

// SM_MAXIMUMTOUCHES > 0, read once on first use.
bool touch_screen_present();

// Whether the cursor presses against the dock's screen edge (depth a) no further than b pixels
// beyond either end of the dock window d. A bottom dock answers only when the bar's bottom edge
// belongs to the dock.
bool dock_edge_touched(std::string_view dock_position, std::string_view bar_bottom_edge, int32_t a,
                       int32_t b, win::Point cursor, win::Rect monitor, win::Rect d);

// The command's work: sizes the window to what the page needs (logical pixels) and places it
// by the dock's position and whether it is shown. Nothing without a dock window.
void dock_layout(fw::App& app, double width, double height);

namespace test_hooks {
// Forgets the touch answer and the hold, as a fresh process starts.
void reset_dock_facts();
}  // namespace test_hooks

}  // namespace shell::core
