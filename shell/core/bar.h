#pragma once
// The bar window along one edge of the primary monitor: its rectangle, the screen edge it
// reserves as an application bar, the keeper that puts it back when something moves it, the
// auto-hide watcher and the commands that reshape it.
//
// Threads: the bar's watchers run on the timer service.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "win/types.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace shell::core {

// The application-bar callback message (WM_APP + 0x4D); no notification is handled.
inline constexpr uint32_t k_bar_callback_message = 0x804D;

// The bar's rectangle on the primary monitor, physical pixels; thickness in logical pixels.
// A vertical bar is at least 48 logical pixels wide.
win::Rect bar_rect(std::string_view position, uint32_t thickness);

// Opens and places the bar when it is switched on; fails only when the window cannot be built.
base::Status open_bar_window(fw::App& app);
// Releases the reservation and destroys the window. On the main thread it destroys at once;
// another thread waits (at most a second) until the window is gone.
base::Status close_bar_window(fw::App& app);
bool bar_window_exists(fw::App& app);
// Sizes and places the bar; registers its edge, or releases it for an island or auto-hidden bar.
void reserve_bar_space(fw::Window& window, uint32_t thickness);
void release_bar_space(win::Hwnd hwnd);
// Moves the registered bar back to its reserved rectangle when it has moved; run after every
// statistics sample and four times in the second after each reservation.
void keep_bar_in_place(fw::App& app);
// Starts the auto-hide watcher (a job every 120 ms on the timer service). The caller has set
// bar_watcher_running.
void spawn_bar_autohide_watcher(fw::App& app);
// True while the auto-hide watcher runs; each starter sets it with one exchange.
std::atomic<bool>& bar_watcher_running();

// What the bar's reservation record holds now (for the position keeper and tests).
struct BarReservation {
    bool registered = false;
    win::Hwnd hwnd = 0;
    win::Rect rect;
};
BarReservation bar_reservation();

// The work of the three commands; each does nothing without a bar window.
void bar_preview_height(fw::App& app, double height);
struct BarRegionArgs {
    std::optional<double> x, y, w, h, r;
};
void bar_region(fw::App& app, const BarRegionArgs& args);
void bar_expand(fw::App& app, double extra);

// A link the default web browser may open: "https://" or "http://", as written.
bool is_web_link(std::string_view text);

// Registers the owners of the bar's and the dock's commands, of the taskbar peek, of web links
// and of focusing a window.
base::Status register_bar_dock_owners();

}  // namespace shell::core
