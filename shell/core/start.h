#pragma once
// The sign-in gate and the shell's start: what has to be true before the shell's surfaces and
// workers exist, and the one routine that brings them up. Everything they reach in other
// subsystems goes through one table of operations, so the order of the steps and their failures
// can be followed.
//
// Threads: give_start_table may be called from any thread; the start itself runs where the
// shell's start and the login window's sign-in call it.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/given.h"
#include "base/result.h"
#include "shell/account/account.h"
#include "shell/settings/settings.h"
#include "shell/surface/effects.h"

namespace fw {
class App;
}

namespace shell::core {

// The gate's answers, in the order it checks them.
inline constexpr std::string_view k_sign_in_text = "Sign in to continue.";
inline constexpr std::string_view k_enter_code_text = "Enter your code to continue.";
inline constexpr std::string_view k_accept_terms_text =
    "Please accept the Terms & Conditions to continue.";

// A thread body: it returns only when its subsystem gives up (or is not built).
using ThreadBody = std::function<base::Status()>;

struct StartOps {
    // The stored settings; update changes a copy under the writer's lock (false: no write).
    std::function<settings::Settings()> load_settings;
    std::function<base::Status(const std::function<bool(settings::Settings&)>&)> update_settings;
    // True when config.json did not exist at the first load in this process.
    std::function<bool()> first_run;

    // The gate.
    std::function<base::Result<bool>()> account_session_ok;
    std::function<base::Result<bool>()> pin_unlock_pending;
    std::function<bool()> terms_accepted;

    // Windows of the application, by label: shown now (built, not destroyed and visible), and
    // whether the page holds the view such a window would show.
    std::function<bool(std::string_view label)> window_shown;
    std::function<bool(std::string_view label)> view_built;
    std::function<void()> close_login_window;
    std::function<base::Status()> open_bar_window;
    std::function<base::Status()> open_dock_window;
    std::function<base::Status()> open_presets_window;
    std::function<base::Status(bool force)> open_whats_new_window;
    std::function<base::Status()> open_looks_window;
    std::function<base::Status()> open_tour_window;

    // The Windows taskbar; giving it back also clears the session record's saved state.
    std::function<void()> hide_windows_taskbar;
    std::function<void()> give_taskbar_back;

    // Facts.
    std::function<base::Result<bool>()> touch_screen_present;
    std::function<base::Result<bool>()> game_mode_active;

    // The local login profile.
    std::function<base::Result<std::optional<account::Profile>>()> load_profile;
    std::function<base::Status(const account::Profile&)> save_profile;

    // The live wallpaper and the widget windows.
    std::function<base::Result<bool>()> livewall_open;
    std::function<base::Status()> open_livewall;
    std::function<base::Status()> sync_widget_windows;

    // The start menu's Windows-key flag.
    std::function<void(bool on)> set_start_win_key;

    // Thread bodies, in the order the start starts them.
    ThreadBody stats_thread;
    ThreadBody run_window_manager;
    ThreadBody wallpaper_rotation_thread;
    ThreadBody game_display_watcher;
    ThreadBody media_session_watcher;
    ThreadBody auto_look_thread;
    ThreadBody update_watch_thread;
    ThreadBody vyrebrowser_update_thread;
    ThreadBody covered_widgets_watcher;
    ThreadBody foreground_watcher;

    // Starts fn on a detached thread with that name (empty: unnamed); the system's text when no
    // thread could be created.
    std::function<base::Status(const std::string& name, std::function<void()> fn)> spawn_thread;
    // The process's panic path; it does not return outside tests.
    std::function<void(const std::string& message)> fatal;
    // Runs fn once, ms from now, on the timer service.
    std::function<void(int64_t ms, std::function<void()> fn)> run_after;
    std::function<void(std::string_view kind, std::string_view text)> log;

    // Set by the first start; shell_started() in the running shell.
    std::atomic<bool>* started = nullptr;
};

// The table as the running shell fills it comes from the program, which wires every subsystem
// into it; the login window's "I'm through" starts the shell through it.
using StartTable = StartOps (*)(fw::App& app);
// The table given last, while its lease lives; else none. Any thread.
[[nodiscard]] base::Lease give_start_table(StartTable table);

// True when the shell may start without the login window.
bool gate_passes(const StartOps& ops);
// The login page's "I'm through": the gate's first failing text, or the start's failure.
base::Status login_done(const StartOps& ops);
// Brings the shell up once per process; the only failure is the bar window's.
base::Status start_shell(const StartOps& ops);

// The delayed jobs of the start, scheduled with ops.run_after.
void restore_live_and_widgets(const StartOps& ops);
void first_run_windows(const StartOps& ops);
void start_tour_when_free(const StartOps& ops);

// Destroys the window "login" when there is one.
void close_login_window(fw::App& app);

// The steps the statistics thread runs after each sample: the taskbar's peek and keeper, the bar
// put back in place, and the effects state sent again when its inputs changed.
struct SampleOps {
    std::function<base::Result<bool>()> game_mode_active;
    std::function<base::Status()> keep_bar_in_place;
    std::function<surface::EffectsInputs()> effects_inputs;
    std::function<void()> emit_effects_changed;
};
SampleOps sample_ops(fw::App& app);

class AfterSample {
  public:
    // Reads the first effects inputs: the thread's start is what later samples compare with.
    explicit AfterSample(SampleOps ops);
    void run();

  private:
    SampleOps ops_;
    surface::EffectsInputs last_;
};

// The round with the running shell's steps, as the statistics thread runs it after each sample;
// its first effects inputs are read at this call.
std::function<void()> after_sample_round(fw::App& app);

// The command owners of the gate, the terms, the login profile's switch and the companion browser.
base::Status register_start_owners();

// Starts the companion browser at exe: "Vyrebrowser isn't installed." when nothing is there.
base::Status open_vyrebrowser(const std::filesystem::path& exe);

}  // namespace shell::core
