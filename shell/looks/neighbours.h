#pragma once
// What looks reach in the subsystems beside them: the wallpaper, the live wallpaper, Wallpaper
// Engine, the lock screen, the widget windows, the RGB lighting, the windows of the shell and the
// apply routine of the settings. One table of operations that the program fills from the running
// shell; an operation left empty answers "<what> is not available yet." (base/unbuilt.h), so a
// look never reports a change that nobody made. Tests fill it to record the order of the calls
// and to make single operations fail.
//
// Threads: give_neighbours_builder and neighbours_for may be called from any thread; the
// operations of the table run on the thread that calls them.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/given.h"
#include "base/result.h"
#include "shell/settings/look.h"
#include "shell/settings/settings.h"

namespace fw {
class App;
}

namespace shell::looks {

// The desktop wallpaper as the desktop-wallpaper interface reports it: its picture (empty when it
// could not be read) and its position (0 centre, 1 tile, 2 stretch, 3 fit, 4 fill, 5 span).
struct CurrentWallpaper {
    std::string path;
    uint32_t position = 4;
    bool operator==(const CurrentWallpaper&) const = default;
};

// One reading of the clock for the day-and-night step: the day of the year of the UTC date
// (1 to 366), the UTC minute of the day (0 to 1439) and the local offset in minutes (-720 to 720).
struct ClockReading {
    int day_of_year = 1;
    int utc_minute = 0;
    int local_offset = 0;
    bool operator==(const ClockReading&) const = default;
};

struct Neighbours {
    // ---- wallpapers ----
    // Makes the desktop wallpaper of a look by its wallpaper's source, with the theme given;
    // records the picture it set in the theme's wallpaper fields, which the caller saves.
    std::function<base::Status(const settings::Look& look, const settings::LookWallpaper& wall,
                               settings::Theme& theme)>
        apply_look_wallpaper;
    // The wallpaper now on the desktop (also known as on_wallpaper_thread).
    std::function<base::Result<CurrentWallpaper>()> current_wallpaper;
    // Sets the desktop wallpaper and its position, on the wallpaper interface's own thread.
    std::function<base::Status(const std::string& path, uint32_t position)>
        apply_wallpaper_on_thread;
    // The photo of a look whose wallpaper comes from the photo services.
    std::function<base::Result<settings::Card>(const settings::Look& look, bool refresh)>
        resolve_look_photo;
    // The live video wallpaper: closed, opened for the stored livePath, and whether it is open.
    std::function<base::Status()> close_livewall;
    std::function<base::Status()> open_livewall;
    std::function<base::Result<bool>()> livewall_open;
    // Lays the window of that label into the desktop's wallpaper layer, behind the icons, sized to
    // the screen.
    std::function<base::Status(std::string_view label)> attach_to_desktop_workerw;
    // Wallpaper Engine: its running executable, its selected wallpaper and opening one again.
    std::function<base::Result<std::optional<std::string>>()> running_wallpaper_engine_exe;
    std::function<base::Result<std::optional<std::string>>()> we_selected_wallpaper;
    std::function<base::Status(const std::string& path)> restore_wallpaper_engine;
    // The lock-screen picture.
    std::function<base::Status(const std::string& path)> set_lockscreen_image;

    // ---- widgets, lighting, the user ----
    std::function<base::Status()> sync_widget_windows;
    // Does nothing for an empty effect or when the lighting program does not run.
    std::function<base::Status(const std::string& effect,
                               const std::map<std::string, std::string>& params)>
        apply_lighting_if_running;
    // A game or a full-screen window is in front, or Windows says the user is busy.
    std::function<base::Result<bool>()> user_busy;

    // ---- the shell's windows and events ----
    // Builds the fade window ("fade", the shell's page, title "Vyreshell Fade"); fails when one
    // exists already.
    std::function<base::Status()> build_fade_window;
    std::function<base::Result<bool>(std::string_view label)> window_exists;
    std::function<base::Status(std::string_view label)> destroy_window;
    // An event to one window, its payload JSON text ("null" for none).
    std::function<base::Status(std::string_view label, std::string_view name,
                               const std::string& payload)>
        emit_to;

    // ---- the settings ----
    // Brings every surface into line with the change from old to new.
    std::function<base::Status(const settings::Settings& old_s, const settings::Settings& new_s)>
        apply_settings;
    // Sends the record stored now to every window as "settings://changed".
    std::function<base::Status()> emit_settings_changed;

    // ---- time ----
    // The clock reading of the day-and-night step.
    std::function<base::Result<ClockReading>()> clock_now;
};

// Each operation, or "<what> is not available yet." when the table leaves it empty.
base::Status apply_look_wallpaper(const Neighbours& n, const settings::Look& look,
                                  const settings::LookWallpaper& wall, settings::Theme& theme);
base::Result<CurrentWallpaper> current_wallpaper(const Neighbours& n);
base::Status apply_wallpaper_on_thread(const Neighbours& n, const std::string& path,
                                       uint32_t position);
base::Result<settings::Card> resolve_look_photo(const Neighbours& n, const settings::Look& look,
                                                bool refresh);
base::Status close_livewall(const Neighbours& n);
base::Status open_livewall(const Neighbours& n);
base::Result<bool> livewall_open(const Neighbours& n);
base::Status attach_to_desktop_workerw(const Neighbours& n, std::string_view label);
base::Result<std::optional<std::string>> running_wallpaper_engine_exe(const Neighbours& n);
base::Result<std::optional<std::string>> we_selected_wallpaper(const Neighbours& n);
base::Status restore_wallpaper_engine(const Neighbours& n, const std::string& path);
base::Status set_lockscreen_image(const Neighbours& n, const std::string& path);
base::Status sync_widget_windows(const Neighbours& n);
base::Status apply_lighting_if_running(const Neighbours& n, const std::string& effect,
                                       const std::map<std::string, std::string>& params);
base::Result<bool> user_busy(const Neighbours& n);
base::Status build_fade_window(const Neighbours& n);
base::Result<bool> window_exists(const Neighbours& n, std::string_view label);
base::Status destroy_window(const Neighbours& n, std::string_view label);
base::Status emit_to(const Neighbours& n, std::string_view label, std::string_view name,
                     const std::string& payload);
base::Status apply_settings(const Neighbours& n, const settings::Settings& old_s,
                            const settings::Settings& new_s);
base::Status emit_settings_changed(const Neighbours& n);
base::Result<ClockReading> clock_now(const Neighbours& n);

// The table of the running shell, built for the application the commands and the automatic look
// run in, by the builder given last while its lease lives (the looks' registration keeps the
// program's with the registered owners). Without one (and in tests that give none) the table is
// empty: everything "not available yet". Any thread.
using NeighboursBuilder = std::function<Neighbours(fw::App& app)>;
[[nodiscard]] base::Lease give_neighbours_builder(NeighboursBuilder builder);
Neighbours neighbours_for(fw::App& app);

}  // namespace shell::looks
