#pragma once
// The openers of the shell's windows and their commands: the neighbours they ask, the window
// manager's short jobs and the covered-widgets watcher.
//
// Threads: give_window_neighbours and window_neighbours may be called from any thread; the
// openers build and change their windows through the framework, which posts to the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/given.h"
#include "base/result.h"
#include "framework/window.h"
#include "shell/services/placement.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace shell::commands {
struct OwnerEntry;
}

namespace shell::settings {
struct BarSettings;
}  // namespace shell::settings

namespace shell::core {

// What the window code asks of subsystems built elsewhere (the window manager, the foreground
// watcher, the bar). Each entry answers "<name> is not available yet." until the shell sets the
// real one; a flag that cannot be read counts as off.
struct WindowNeighbours {
    std::function<base::Status(int64_t hwnd)> force_foreground;
    std::function<base::Result<bool>()> foreground_fills_screen;
    std::function<base::Result<bool>()> game_mode_active;
    std::function<base::Result<bool>()> bar_away_for_browser;
    // The bar's rectangle on the primary monitor, physical pixels.
    std::function<base::Result<services::RectI>(const settings::BarSettings& bar)> bar_rect;
};
WindowNeighbours default_window_neighbours();
// The neighbours given last, while their lease lives; else the defaults. Any thread.
[[nodiscard]] base::Lease give_window_neighbours(WindowNeighbours neighbours);
WindowNeighbours window_neighbours();

// The openers of the general windows; each answers the missing view's text and opens nothing
// when the page does not hold its view.
base::Status open_login_window(fw::App& app);
base::Status open_settings_window(fw::App& app, std::optional<std::string> tab);
base::Status open_looks_window(fw::App& app);
base::Status open_presets_window(fw::App& app);
base::Status open_whats_new_window(fw::App& app, bool force);
void hide_settings_window(fw::App& app);

// The start menu.
base::Status toggle_start_menu(fw::App& app);
void close_start_menu(fw::App& app);
// True while the start menu is open with the dock and its Win-key option on.
std::atomic<bool>& start_shows_dock();
std::atomic<uint64_t>& start_generation();

// The launcher.
base::Status toggle_launcher(fw::App& app);
void show_launcher(fw::App& app, fw::Window& window);
void hide_launcher_window(fw::App& app);
std::atomic<uint64_t>& launcher_generation();

// The control centre and the media player, opened below or beside the bar.
base::Status toggle_popup(fw::App& app, const std::string& label, const std::string& title,
                          double width, double height, std::optional<double> anchor,
                          std::optional<std::string> zone);
// A window lost the keyboard focus. A pop-up closes itself then; when that came from a click on
// its own button, the toggle the same click sends finds it gone a moment later and must not open
// it again.
void note_window_blurred(const std::string& label);
inline constexpr int64_t k_popup_reopen_guard_ms = 400;

// Hides the window natively after ms when game mode or the browser put the bar away meanwhile.
void hide_window_later(int64_t ms, int64_t hwnd);
// The window manager's three short jobs.
void toggle_start_from_wm(fw::App& app);
void open_start_soon(fw::App& app);
void focus_settings_soon(fw::App& app);

// Hides the widget windows while a full-screen window covers them. One check acts only when its
// answer changed since the previous one.
class CoveredWidgets {
  public:
    void check(fw::App& app);
    bool covered() const { return covered_; }

  private:
    bool covered_ = false;
};
// The shell's watcher: starts the once-a-second check on the timer service and returns; the
// check runs for the life of the process.
void covered_widgets_watcher(fw::App& app);

// The command owners of these windows, registered with the control centre's.
std::span<const commands::OwnerEntry> window_owner_entries();
// Raised each time the settings window is shown again or hidden; a delayed destroy scheduled at a
// hide acts only while the value is unchanged.
std::atomic<uint64_t>& settings_window_generation();
// The pending settings tab, read once by the settings page.
std::optional<std::string> take_pending_settings_tab();

}  // namespace shell::core
