#include "shell/core/start.h"

#include <memory>
#include <utility>

#include "framework/app.h"
#include "framework/window.h"
#include "shell/commands/commands.h"
#include "shell/core/bar.h"
#include "shell/core/foreground.h"
#include "shell/core/windows.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "shell/surface/effects.h"
#include "shell/surface/foreground.h"

namespace shell::core {
namespace {

// The first-run windows and the live wallpaper wait for the bar and the dock to settle.
constexpr int64_t k_first_windows_delay_ms = 900;
constexpr int64_t k_tour_first_delay_ms = 3000;
constexpr int64_t k_tour_retry_ms = 1500;
constexpr int64_t k_tour_open_delay_ms = 600;

// A thread of the start: its name (empty: unnamed), its body and what its failure to start means.
struct ThreadRow {
    const char* name;
    ThreadBody StartOps::*body;
    // Empty: the start goes on without it.
    const char* fatal_message;
};

// Rows 1 to 3; the dock opens on the calling thread between them and the rest.
constexpr ThreadRow k_threads_before_dock[] = {
    {"vyre-stats", &StartOps::stats_thread, "stats thread"},
    {"vyre-shell", &StartOps::run_window_manager, "shell thread"},
    {"vyre-rotate", &StartOps::wallpaper_rotation_thread, "rotation thread"},
};
constexpr ThreadRow k_threads_after_dock[] = {
    {"vyre-games", &StartOps::game_display_watcher, "game watch thread"},
    {"vyre-media", &StartOps::media_session_watcher, nullptr},
    {"", &StartOps::auto_look_thread, "failed to spawn thread"},
    {"", &StartOps::update_watch_thread, "failed to spawn thread"},
    {"", &StartOps::vyrebrowser_update_thread, "failed to spawn thread"},
};
constexpr ThreadRow k_threads_last[] = {
    {"vyre-widget-cover", &StartOps::covered_widgets_watcher, nullptr},
    {"vyre-game-mode", &StartOps::foreground_watcher, nullptr},
};

// False when the thread was fatal and could not be made.
bool start_row(const StartOps& ops, const ThreadRow& row) {
    const ThreadBody body = ops.*row.body;
    std::string name = row.name;
    auto log = ops.log;
    auto made = ops.spawn_thread(name, [body, name, log] {
        auto ended = body();
        if (!ended && log) {
            log("startup", (name.empty() ? std::string("thread") : name) + ": " + ended.error());
        }
    });
    if (made || !row.fatal_message)
        return true;
    ops.fatal(std::string(row.fatal_message) + ": " + made.error());
    return false;
}

void log_failure(const StartOps& ops, const base::Status& s) {
    if (!s && ops.log)
        ops.log("startup", s.error());
}

// A touch screen starts with the dock, and the bottom edge gives way to it when it sits there.
void touch_setup(const StartOps& ops) {
    auto touch = ops.touch_screen_present();
    if (!touch.ok() || !*touch)
        return;
    (void)ops.update_settings([](settings::Settings& s) {
        if (s.home.touchSetup)
            return false;
        s.home.touchSetup = true;
        s.dock.enabled = true;
        if (s.dock.position.empty() || s.dock.position == "bottom")
            s.bar.bottomEdge = "dock";
        return true;
    });
}

// The looks window is offered once, to a local profile that has not seen it; while its view is
// not built there is nothing to offer, and the offer waits for a build that has it.
void offer_looks(const StartOps& ops) {
    if (!ops.view_built("looks"))
        return;
    auto profile = ops.load_profile();
    if (!profile.ok() || !*profile || (*profile)->looksShown)
        return;
    auto again = ops.load_profile();
    if (again.ok() && *again) {
        account::Profile seen = **again;
        seen.looksShown = true;
        (void)ops.save_profile(seen);
    }
    log_failure(ops, ops.open_looks_window());
}

void tour_check(std::shared_ptr<const StartOps> ops) {
    if (ops->load_settings().tutorialDone)
        return;
    // Only a window the user can see holds the card back: one that never opened, or was hidden,
    // would hold it for good.
    static constexpr std::string_view k_first_windows[] = {"presets", "whatsnew", "looks", "login"};
    bool blocked = false;
    for (auto label : k_first_windows) {
        if (ops->window_shown(label)) {
            blocked = true;
            break;
        }
    }
    if (!blocked) {
        auto game = ops->game_mode_active();
        blocked = game.ok() && *game;
    }
    if (blocked) {
        ops->run_after(k_tour_retry_ms, [ops] { tour_check(ops); });
        return;
    }
    ops->run_after(k_tour_open_delay_ms, [ops] { log_failure(*ops, ops->open_tour_window()); });
}

}  // namespace

bool gate_passes(const StartOps& ops) {
    auto session = ops.account_session_ok();
    if (!session.ok() || !*session)
        return false;
    auto pin = ops.pin_unlock_pending();
    if (!pin.ok() || *pin)
        return false;
    return ops.terms_accepted();
}

base::Status login_done(const StartOps& ops) {
    auto session = ops.account_session_ok();
    if (!session.ok() || !*session)
        return base::err(std::string(k_sign_in_text));
    auto pin = ops.pin_unlock_pending();
    if (!pin.ok() || *pin)
        return base::err(std::string(k_enter_code_text));
    if (!ops.terms_accepted())
        return base::err(std::string(k_accept_terms_text));
    // The login window stays until the shell is really up: a failed start leaves the user a way
    // to try again instead of an empty screen.
    auto started = start_shell(ops);
    if (!started)
        return started;
    ops.close_login_window();
    return {};
}

base::Status start_shell(const StartOps& ops) {
    if (ops.started->exchange(true))
        return {};
    touch_setup(ops);

    const settings::Settings s = ops.load_settings();
    const bool hid_taskbar = s.bar.enabled && s.bar.hideTaskbar;
    if (hid_taskbar)
        ops.hide_windows_taskbar();
    if (auto bar = ops.open_bar_window(); !bar) {
        // Without a bar the taskbar is the user's only one, and a later start must really start.
        if (hid_taskbar)
            ops.give_taskbar_back();
        ops.started->store(false);
        return bar;
    }

    for (const auto& row : k_threads_before_dock) {
        if (!start_row(ops, row))
            return base::err(row.fatal_message);
    }
    log_failure(ops, ops.open_dock_window());
    for (const auto& row : k_threads_after_dock) {
        if (!start_row(ops, row))
            return base::err(row.fatal_message);
    }
    restore_live_and_widgets(ops);
    for (const auto& row : k_threads_last) {
        (void)start_row(ops, row);
    }

    ops.set_start_win_key(s.start.winKey);
    first_run_windows(ops);
    offer_looks(ops);
    if (!ops.load_settings().tutorialDone)
        start_tour_when_free(ops);
    return {};
}

void restore_live_and_widgets(const StartOps& ops) {
    auto shared = std::make_shared<const StartOps>(ops);
    ops.run_after(k_first_windows_delay_ms, [shared] {
        const auto& o = *shared;
        if (!o.load_settings().wallpaper.livePath.empty()) {
            auto open = o.livewall_open();
            if (open.ok() && !*open)
                (void)o.open_livewall();
            else if (!open.ok() && o.log)
                o.log("startup", open.error());
        }
        log_failure(o, o.sync_widget_windows());
    });
}

void first_run_windows(const StartOps& ops) {
    auto shared = std::make_shared<const StartOps>(ops);
    ops.run_after(k_first_windows_delay_ms, [shared] {
        const auto& o = *shared;
        (void)o.load_settings();
        if (o.first_run()) {
            (void)o.update_settings([](settings::Settings& s) {
                s.whatsNewSeen = std::string(commands::k_whats_new_release);
                return true;
            });
            // Without its view the presets window would be an empty, full-screen pane over the
            // new desktop.
            if (o.view_built("presets"))
                log_failure(o, o.open_presets_window());
        } else {
            log_failure(o, o.open_whats_new_window(false));
        }
    });
}

void start_tour_when_free(const StartOps& ops) {
    auto shared = std::make_shared<const StartOps>(ops);
    ops.run_after(k_tour_first_delay_ms, [shared] { tour_check(shared); });
}

void close_login_window(fw::App& app) {
    if (auto w = app.window("login"))
        w->destroy();
}

AfterSample::AfterSample(SampleOps ops) : ops_(std::move(ops)), last_(ops_.effects_inputs()) {}

void AfterSample::run() {
    auto game = ops_.game_mode_active();
    const bool game_mode = game.ok() && *game;
    (void)end_taskbar_peek_if_due();
    taskbar_keeper(game_mode);
    (void)ops_.keep_bar_in_place();
    const surface::EffectsInputs now = ops_.effects_inputs();
    if (now != last_) {
        last_ = now;
        ops_.emit_effects_changed();
    }
}

std::function<void()> after_sample_round(fw::App& app) {
    auto round = std::make_shared<AfterSample>(sample_ops(app));
    return [round] { round->run(); };
}

SampleOps sample_ops(fw::App& app) {
    fw::App* a = &app;
    SampleOps o;
    o.game_mode_active = []() -> base::Result<bool> { return surface::game_mode_active(); };
    o.keep_bar_in_place = [a]() -> base::Status {
        keep_bar_in_place(*a);
        return {};
    };
    o.effects_inputs = surface::read_effects_inputs;
    o.emit_effects_changed = [a] { surface::emit_effects_changed(*a); };
    return o;
}

}  // namespace shell::core
