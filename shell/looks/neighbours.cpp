/*
 * Lets looks call other parts of the shell through a table of functions. The builder given last
 * sits in one process-wide slot; neighbours_for takes it from there and builds a new table for the
 * application, which callers then pass to the operations. Each operation hands its own entry and
 * arguments to call_neighbour, which makes the call or answers an error naming what is not
 * available.
 */
#include "shell/looks/neighbours.h"

#include <mutex>
#include <utility>

#include "base/unbuilt.h"

namespace shell::looks {
namespace {

// R and P come from the table's entry and A from the call, so arguments are converted to the
// entry's parameter types only when fn is called. R must be constructible from what
// not_available_yet returns. Calling an empty std::function would throw, hence the test first.
template <class R, class... P, class... A>
R call_neighbour(const std::function<R(P...)>& fn, std::string_view what, A&&... args) {
    if (!fn) {
        return base::not_available_yet(what);
    }
    return fn(std::forward<A>(args)...);
}

base::Given<NeighboursBuilder>& given_builder() {
    // Created on first use, which the language makes safe across threads, and never deleted: no
    // destructor runs at exit, so a thread still running then finds the slot intact.
    static base::Given<NeighboursBuilder>& given = *new base::Given<NeighboursBuilder>();
    return given;
}

}  // namespace

// theme is passed on as a reference, so what the operation records lands in the caller's own
// object.
base::Status apply_look_wallpaper(const Neighbours& n, const settings::Look& look,
                                  const settings::LookWallpaper& wall, settings::Theme& theme) {
    return call_neighbour(n.apply_look_wallpaper, "The look's wallpaper", look, wall, theme);
}

base::Result<CurrentWallpaper> current_wallpaper(const Neighbours& n) {
    return call_neighbour(n.current_wallpaper, "The current wallpaper");
}

base::Status apply_wallpaper_on_thread(const Neighbours& n, const std::string& path,
                                       uint32_t position) {
    return call_neighbour(n.apply_wallpaper_on_thread, "Setting the wallpaper", path, position);
}

base::Result<settings::Card> resolve_look_photo(const Neighbours& n, const settings::Look& look,
                                                bool refresh) {
    return call_neighbour(n.resolve_look_photo, "The look's photo", look, refresh);
}

// The three live wallpaper operations share one name in their error, so the text doesn't tell
// which entry was empty.
base::Status close_livewall(const Neighbours& n) {
    return call_neighbour(n.close_livewall, "The live wallpaper");
}

base::Status open_livewall(const Neighbours& n) {
    return call_neighbour(n.open_livewall, "The live wallpaper");
}

// An empty entry is an error, not false, so callers must check the result before they read the
// bool.
base::Result<bool> livewall_open(const Neighbours& n) {
    return call_neighbour(n.livewall_open, "The live wallpaper");
}

base::Status attach_to_desktop_workerw(const Neighbours& n, std::string_view label) {
    return call_neighbour(n.attach_to_desktop_workerw, "The desktop's wallpaper layer", label);
}

// Two levels to check: an error when the entry is empty or fails, and a successful answer that may
// still hold no value.
base::Result<std::optional<std::string>> running_wallpaper_engine_exe(const Neighbours& n) {
    return call_neighbour(n.running_wallpaper_engine_exe, "Wallpaper Engine");
}

base::Result<std::optional<std::string>> we_selected_wallpaper(const Neighbours& n) {
    return call_neighbour(n.we_selected_wallpaper, "Wallpaper Engine");
}

base::Status restore_wallpaper_engine(const Neighbours& n, const std::string& path) {
    return call_neighbour(n.restore_wallpaper_engine, "Wallpaper Engine", path);
}

base::Status set_lockscreen_image(const Neighbours& n, const std::string& path) {
    return call_neighbour(n.set_lockscreen_image, "The lock-screen picture", path);
}

// look_widgets_reset and arrange_widgets drop this status, so an empty entry doesn't fail them.
base::Status sync_widget_windows(const Neighbours& n) {
    return call_neighbour(n.sync_widget_windows, "The widget windows");
}

base::Status apply_lighting_if_running(const Neighbours& n, const std::string& effect,
                                       const std::map<std::string, std::string>& params) {
    return call_neighbour(n.apply_lighting_if_running, "The RGB lighting", effect, params);
}

base::Result<bool> user_busy(const Neighbours& n) {
    return call_neighbour(n.user_busy, "The busy check");
}

base::Status build_fade_window(const Neighbours& n) {
    return call_neighbour(n.build_fade_window, "The fade window");
}

base::Result<bool> window_exists(const Neighbours& n, std::string_view label) {
    return call_neighbour(n.window_exists, "The shell's windows", label);
}

base::Status destroy_window(const Neighbours& n, std::string_view label) {
    return call_neighbour(n.destroy_window, "The shell's windows", label);
}

base::Status emit_to(const Neighbours& n, std::string_view label, std::string_view name,
                     const std::string& payload) {
    return call_neighbour(n.emit_to, "The shell's events", label, name, payload);
}

// Both records have the same type, so swapping them would compile; the old one comes first here
// and in the table.
base::Status apply_settings(const Neighbours& n, const settings::Settings& old_s,
                            const settings::Settings& new_s) {
    return call_neighbour(n.apply_settings, "Applying the settings", old_s, new_s);
}

base::Status emit_settings_changed(const Neighbours& n) {
    return call_neighbour(n.emit_settings_changed, "The shell's events");
}

base::Result<ClockReading> clock_now(const Neighbours& n) {
    return call_neighbour(n.clock_now, "The clock");
}

base::Lease give_neighbours_builder(NeighboursBuilder builder) {
    return given_builder().give(std::move(builder));
}

Neighbours neighbours_for(fw::App& app) {
    // Held in a local, so the test and the call below use the same builder even if another thread
    // gives a new one in between.
    const NeighboursBuilder builder = given_builder().get();
    return builder ? builder(app) : Neighbours{};
}

}  // namespace shell::looks
