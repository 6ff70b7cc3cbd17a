/*
 * Polls the stored game profiles against the running programs and changes the primary display's
 * mode to suit. Each round of game_watch_loop loads the settings afresh, waits, then hands the
 * usable profiles to act, which compares the match with the active key and returns the key for the
 * next round. That key, a lower-case executable name, lives only in the loop, and because of it a
 * mode is set when the game changes and not on every poll.
 */
#include "shell/devices/games.h"

#include "base/threads.h"
#include "base/utf.h"
#include "shell/devices/display.h"
#include "shell/session/shell.h"
#include "shell/settings/store.h"
#include "shell/surface/foreground.h"
#include "shell/surface/notifications.h"
#include "shell/surface/osd.h"
#include "win/processes.h"
#include "win/windows.h"

namespace shell::devices {
namespace {

std::string size_text(uint32_t width, uint32_t height) {
    return std::to_string(width) + "\u00d7" + std::to_string(height);
}

void show_display_osd(fw::App& app, const std::string& text) {
    surface::OsdPayload osd;
    osd.kind = "display";
    osd.text = text;
    surface::show_osd(app, osd);
}

void set_display_temp(bool on) {
    core::update_session([on](core::Session& s) { s.display_temp = on; });
}

// One poll after the wait: the active key afterwards.
std::optional<std::string> act(fw::App& app, const std::vector<settings::GameProfile>& usable,
                               const GameWatchOps& ops, std::optional<std::string> active) {
    const auto running = ops.running_exe_names();
    const auto foreground = ops.foreground_exe_name();
    const auto match = matching_profile(usable, running, foreground);
    if (!match) {
        if (!active) {
            return active;
        }
        // Runs once per ended game: an active key exists only after a match, and returning none
        // below clears it.
        win::change_display_settings_reset();
        set_display_temp(false);
        if (auto saved = saved_primary_mode()) {
            show_display_osd(app, "Desktop \u00b7 " + size_text(saved->width, saved->height));
        }
        return std::nullopt;
    }
    const std::string key = base::to_lower(match->exe);
    // The same game still matches, so nothing is set again. A different match switches straight to
    // its own mode, without returning to the saved one in between.
    if (active && *active == key) {
        return active;
    }
    auto device = primary_display_device();
    if (!device) {
        // Without a primary display the key stays as it was, so the next poll tries this game
        // again.
        return active;
    }
    const Mode mode{match->width, match->height, match->hz};
    if (auto s = set_display_mode(*device, mode, match->scaling, k_temporary_mode); s) {
        set_display_temp(true);
        show_display_osd(app, match->name + " \u00b7 " + size_text(match->width, match->height));
    } else {
        surface::push_notification(app, match->name, "Could not switch the display: " + s.error());
    }
    // The key is returned after a failed switch too; otherwise the same notification would be
    // pushed again every two seconds.
    return key;
}

}  // namespace

GameWatchOps default_game_watch_ops() {
    GameWatchOps o;
    o.load_settings = settings::load_settings;
    // One process snapshot names every process without opening any of them.
    o.running_exe_names = [] {
        std::set<std::string> out;
        if (auto snapshot = win::process_snapshot()) {
            for (const auto& p : *snapshot) {
                out.insert(base::to_lower(p.exe_name));
            }
        }
        return out;
    };
    o.foreground_exe_name = surface::foreground_exe_name;
    o.sleep = base::sleep_on_clock;
    o.stop = [] { return false; };
    return o;
}

std::vector<settings::GameProfile> usable_profiles(
    const std::vector<settings::GameProfile>& games) {
    std::vector<settings::GameProfile> out;
    for (const auto& g : games) {
        if (g.enabled && g.width != 0 && !g.exe.empty()) {
            out.push_back(g);
        }
    }
    return out;
}

std::optional<settings::GameProfile> matching_profile(
    const std::vector<settings::GameProfile>& usable, const std::set<std::string>& running,
    const std::optional<std::string>& foreground) {
    for (const auto& p : usable) {
        const std::string key = base::to_lower(p.exe);
        // The key is lower case and both comparisons are exact, so running and foreground must
        // hold lower-case names.
        if (running.count(key) && (!p.foregroundOnly || (foreground && *foreground == key))) {
            return p;
        }
    }
    return std::nullopt;
}

void game_watch_loop(fw::App& app, const GameWatchOps& ops) {
    std::optional<std::string> active;
    for (;;) {
        const auto usable = usable_profiles(ops.load_settings().games);
        // With an active key the loop stays on the short poll even when no usable profile is left,
        // so that act can still restore the displays after the last profile was removed or
        // disabled.
        const bool idle = usable.empty() && !active;
        ops.sleep(idle ? k_game_idle_poll_ms : k_game_poll_ms);
        if (ops.stop()) {
            return;
        }
        if (!idle) {
            active = act(app, usable, ops, active);
        }
    }
}

}  // namespace shell::devices
