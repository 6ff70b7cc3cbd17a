#pragma once
// Bringing the running shell into line with a settings record that was just stored. The work is
// done by other subsystems; they are reached through one table of operations that each fills in
// as it is built. An operation left empty answers "<what> is not available yet.".
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/given.h"
#include "base/result.h"
#include "shell/settings/settings.h"

namespace fw {
class App;
}

namespace shell::settings {

// The window manager's configuration, built from the new record.
struct WmConfig {
    std::string layout;
    int32_t gapInner = 0;
    int32_t gapOuter = 0;
    float masterRatio = 0.0f;
    bool focusBorder = false;
    std::string terminal;
    std::vector<std::string> floatRules;
    bool workspaces = false;
    bool tiling = false;
    // Colour texts of the theme; the window manager turns them into its colour values.
    std::string accent;
    std::string border;
    std::string hotkey;
    bool operator==(const WmConfig&) const = default;
};

struct Neighbours {
    // Events to every window and to one window (the framework).
    std::function<base::Status(std::string_view name, const std::string& payload)> emit;
    std::function<base::Status(std::string_view label, std::string_view name,
                               const std::string& payload)>
        emit_to;
    // The start-up entry.
    std::function<base::Status(bool on)> set_start_with_windows;
    // The bar window and its screen edge.
    std::function<base::Status()> close_bar_window;
    std::function<base::Status()> open_bar_window;
    std::function<base::Result<bool>()> bar_window_exists;
    std::function<base::Status(uint32_t height)> reserve_bar_space;
    std::function<base::Status()> spawn_bar_autohide_watcher;
    // The Windows taskbar; giving it back also clears the session record's saved state.
    std::function<base::Status()> hide_windows_taskbar;
    std::function<base::Status()> give_taskbar_back;
    // The window manager and its keyboard hook.
    std::function<base::Status(const WmConfig&)> post_wm_config;
    std::function<base::Status(bool on)> set_start_win_key;
    std::function<base::Result<bool>()> shell_started;
    // Cursors and the change journal.
    std::function<base::Result<bool>(std::string_view kind)> has_open_change;
    std::function<base::Status()> apply_cursor_scheme;
    // The window effects, the dock and the widget windows.
    std::function<base::Status()> emit_effects_changed;
    std::function<base::Status()> open_dock_window;
    std::function<base::Status()> sync_widget_windows;
    // The equaliser file.
    std::function<base::Result<std::filesystem::path>()> eq_apo_config_dir;
    std::function<base::Status(const std::filesystem::path& dir, const std::vector<float>& gains,
                               bool enabled)>
        write_eq_file;
    // The live wallpaper window.
    std::function<base::Status()> close_livewall;
    std::function<base::Status()> open_livewall;
    // The stored record, read by the steps that act on what is stored now; empty: the new record.
    std::function<Settings()> stored;
    // The timer service; empty: base::run_after.
    std::function<void(int64_t ms, std::function<void()> fn)> run_after;
};

// What the apply routine keeps between calls; one per process.
struct ApplyState {
    std::mutex bar_apply_lock;
    std::atomic<uint64_t> cursor_refresh_generation{0};
};
ApplyState& process_apply_state();

struct ApplyOutcome {
    base::Status status;
    // The start-up entry could not be changed, so the stored startWithWindows is not the truth.
    bool start_entry_failed = false;
};

ApplyOutcome apply_settings_steps(const Neighbours& n, const Settings& old_s, const Settings& new_s,
                                  ApplyState& state);
base::Status apply_settings(const Neighbours& n, const Settings& old_s, const Settings& new_s,
                            ApplyState& state = process_apply_state());

// Equality tests of the steps; floats compare exactly, so NaN always counts as changed.
bool surface_style_eq(const SurfaceStyle& a, const SurfaceStyle& b);
bool opt_surface_style_eq(const std::optional<SurfaceStyle>& a,
                          const std::optional<SurfaceStyle>& b);
bool widget_lists_eq(const std::vector<Widget>& a, const std::vector<Widget>& b);
bool eq_preset_lists_eq(const std::vector<EqPreset>& a, const std::vector<EqPreset>& b);

// The running shell's neighbours for an application, as the shell's assembly builds them; handed
// to a subsystem at its registration.
using NeighboursFor = std::function<Neighbours(fw::App& app)>;
// Where a subsystem keeps the builder it was handed: the one given last while its lease lives
// (the subsystem's registration keeps the shell's with the registered owners). Without one every
// neighbour is empty and answers that it is not available yet. Any thread.
class NeighboursSlot {
  public:
    [[nodiscard]] base::Lease give(NeighboursFor builder);
    Neighbours operator()(fw::App& app) const;

  private:
    base::Given<NeighboursFor> given_;
};

}  // namespace shell::settings
