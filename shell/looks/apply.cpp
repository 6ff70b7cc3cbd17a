#include "shell/looks/apply.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/threads.h"
#include "base/utf.h"
#include "shell/looks/list.h"
#include "shell/looks/look_state.h"
#include "shell/looks/trim.h"
#include "shell/platform/platform.h"
#include "shell/settings/store.h"
#include "shell/widgets/widgetsets.h"

namespace shell::looks {
namespace {

using settings::Settings;

constexpr std::string_view k_fade_label = "fade";
// The cover is painted before the wallpaper changes under it.
constexpr int64_t k_fade_paint_ms = 450;
// The page fades over four animation times; the window goes once that is surely over.
constexpr int64_t k_fade_end_ms = 900;

std::mutex g_fade_source_lock;
std::string g_fade_source;

void replace_fade_source(std::string path) {
    std::lock_guard g(g_fade_source_lock);
    g_fade_source = std::move(path);
}

// Asking the file system for the path's metadata succeeds.
bool has_metadata(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    (void)std::filesystem::status(std::filesystem::path(path), ec);
    return !ec;
}

CurrentWallpaper wallpaper_now(const Neighbours& n) {
    auto now = current_wallpaper(n);
    // The interface's thread failing leaves no picture and position 0.
    return now ? *now : CurrentWallpaper{"", 0};
}

bool wants_fade(const Settings& s, const Neighbours& n) {
    const auto& off = s.motion.off;
    if (std::find(off.begin(), off.end(), "wallpapers") != off.end()) {
        return false;
    }
    if (s.theme.animationMs == 0) {
        return false;
    }
    auto live = livewall_open(n);
    return !(live && *live);
}

// Builds and places the fade window over the current wallpaper; true when it is up.
bool raise_fade(const Neighbours& n, const std::string& picture) {
    replace_fade_source(picture);
    if (!build_fade_window(n)) {
        return false;
    }
    if (!attach_to_desktop_workerw(n, k_fade_label)) {
        (void)destroy_window(n, k_fade_label);
        return false;
    }
    base::sleep_on_clock(k_fade_paint_ms);
    return true;
}

// The fade-end step: the window goes a while after "fade://go", on the timer service, so that an
// apply never waits for it. A second apply meanwhile finds the window still there and does
// without a fade.
void end_fade_later(const Neighbours& n) {
    auto exists = n.window_exists;
    auto destroy = n.destroy_window;
    (void)base::run_after(k_fade_end_ms, [exists, destroy] {
        Neighbours ops;
        ops.window_exists = exists;
        ops.destroy_window = destroy;
        auto there = window_exists(ops, k_fade_label);
        if (there && *there) {
            (void)destroy_window(ops, k_fade_label);
        }
    });
}

// The picture an undo shows again: a generated wallpaper is drawn over by the look being
// applied, so the record keeps a copy of it. Without one the shared path is all there is.
std::string kept_picture(const std::string& path) {
    auto kept = keep_picture(path);
    return kept ? *kept : path;
}

UndoInfo record_undo(const Neighbours& n, const Settings& s) {
    UndoInfo undo;
    const CurrentWallpaper now = wallpaper_now(n);
    undo.wallpaper = kept_picture(now.path);
    undo.position = now.position;
    auto engine = running_wallpaper_engine_exe(n);
    if (engine && engine->has_value()) {
        auto selected = we_selected_wallpaper(n);
        if (selected && selected->has_value()) {
            undo.engine = **selected;
        }
    }
    if (!s.rgbLast.empty()) {
        undo.lighting = settings::Lighting{s.rgbLast, s.rgbParams};
    }
    undo.livePath = s.wallpaper.livePath;
    undo.theme = s.theme;
    undo.theme.wallpaper.path = kept_picture(s.theme.wallpaper.path);
    undo.shell = capture_look_state();
    undo.activeLook = s.activeLook;
    return undo;
}

void set_live_path(const std::string& path) {
    (void)settings::settings_store().update([&](Settings& s) {
        if (s.wallpaper.livePath == path) {
            return false;
        }
        s.wallpaper.livePath = path;
        return true;
    });
}

}  // namespace

std::string fade_source() {
    std::lock_guard g(g_fade_source_lock);
    return g_fade_source;
}

void apply_look_shell(const settings::LookShell& shell, Settings& s) {
    s.bar = shell.bar;
    s.dock = shell.dock;
    s.widgets = shell.widgets;
    s.widgetLayout = shell.widgetLayout;
    s.start = shell.start;
    s.motion = shell.motion;
    s.home = shell.home;
    s.lockFollowsLook = shell.lockFollowsLook;
    s.sounds = shell.sounds;
}

base::Result<UndoInfo> apply_look(const Neighbours& n, const settings::Look& look) {
    settings::SettingsStore& store = settings::settings_store();
    std::lock_guard lock(widgets::looks_lock());
    // Its failures are logged where they happen; the apply goes on.
    (void)widgets::save_widgets_to_active_look();

    const UndoInfo undo = record_undo(n, store.load());
    settings::Theme theme = look.theme;
    theme.name = look.name;

    base::Status wall;
    // The live wallpaper closed below, so that a failing wallpaper can give it back.
    std::string closed_live;
    if (look.wallpaper.source == "engine") {
        // Wallpaper Engine draws over everything itself: no fade, the live wallpaper stays.
        wall = apply_look_wallpaper(n, look, look.wallpaper, theme);
    } else {
        if (!undo.livePath.empty()) {
            (void)close_livewall(n);
            closed_live = undo.livePath;
            set_live_path("");
        }
        bool faded = false;
        if (wants_fade(store.load(), n)) {
            const CurrentWallpaper now = wallpaper_now(n);
            if (has_metadata(now.path)) {
                faded = raise_fade(n, now.path);
            }
        }
        wall = apply_look_wallpaper(n, look, look.wallpaper, theme);
        if (faded) {
            (void)emit_to(n, k_fade_label, "fade://go", "null");
            end_fade_later(n);
        }
    }
    if (!wall) {
        if (!closed_live.empty()) {
            set_live_path(closed_live);
            if (auto reopened = open_livewall(n); !reopened) {
                platform::write_log("looks",
                                    "couldn't open the live wallpaper again: " + reopened.error());
            }
        }
        return base::err(wall.error());
    }

    const bool live_counts = !look.live.empty() && has_metadata(look.live);
    std::optional<settings::WidgetSet> set;
    if (!look.id.empty()) {
        set = widgets::load_look_widgets(look.id);
    }
    Settings old_s;
    Settings new_s;
    base::Status written;
    {
        widgets::InternalSettingsWrite pause;
        written = store.update([&](Settings& s) {
            old_s = s;
            s.theme = theme;
            if (look.shell) {
                apply_look_shell(*look.shell, s);
            }
            if (set) {
                s.widgets = set->widgets;
                s.widgetLayout = set->widgetLayout;
                s.note = set->note;
                s.countdown = set->countdown;
                s.weather = set->weather;
                s.buddy = set->buddy;
            }
            if (live_counts) {
                s.wallpaper.livePath = look.live;
            }
            s.activeLook = look.id;
            new_s = s;
            return true;
        });
    }
    if (!written) {
        return base::err(written.error());
    }

    if (!look.id.empty() && !look.shell && !set) {
        auto given = widgets::save_widget_set_to_look(look.id, widgets::current_widget_set(new_s));
        if (!given) {
            platform::write_log(
                "widgets", "couldn't give look " + look.id + " its own widgets: " + given.error());
        }
    }
    if (auto applied = apply_settings(n, old_s, new_s); !applied) {
        return base::err(applied.error());
    }
    if (look.lighting) {
        (void)apply_lighting_if_running(n, look.lighting->effect, look.lighting->params);
    }
    if (new_s.lockFollowsLook) {
        auto now = current_wallpaper(n);
        if (now) {
            (void)set_lockscreen_image(n, now->path);
        }
    }
    (void)emit_settings_changed(n);
    return undo;
}

base::Status undo_look(const Neighbours& n, const UndoInfo& undo) {
    settings::SettingsStore& store = settings::settings_store();
    auto write_live = [&](const std::string& path) {
        return store.update([&](Settings& s) {
            s.wallpaper.livePath = path;
            return true;
        });
    };
    if (!undo.livePath.empty()) {
        if (auto w = write_live(undo.livePath); !w) {
            return w;
        }
        if (auto opened = open_livewall(n); !opened) {
            return opened;
        }
    } else {
        (void)close_livewall(n);
        if (auto w = write_live(""); !w) {
            return w;
        }
        if (auto set = apply_wallpaper_on_thread(n, undo.wallpaper, undo.position); !set) {
            return set;
        }
    }
    // Wallpaper Engine is asked only for a wallpaper that is still there.
    if (!undo.engine.empty() && has_metadata(undo.engine)) {
        if (auto restored = restore_wallpaper_engine(n, undo.engine); !restored) {
            return restored;
        }
    }

    std::lock_guard lock(widgets::looks_lock());
    (void)widgets::save_widgets_to_active_look();
    // The list is read before the store's lock is taken: it reads the look files.
    std::optional<std::string> active = undo.activeLook;
    if (undo.activeLook.empty()) {
        active = find_look_by_name(undo.theme.name);
    }
    Settings old_s;
    Settings new_s;
    base::Status written;
    {
        widgets::InternalSettingsWrite pause;
        written = store.update([&](Settings& s) {
            old_s = s;
            s.theme = undo.theme;
            if (undo.shell) {
                apply_look_shell(*undo.shell, s);
            }
            if (active) {
                s.activeLook = *active;
            }
            new_s = s;
            return true;
        });
    }
    if (!written) {
        return written;
    }
    if (undo.lighting) {
        (void)apply_lighting_if_running(n, undo.lighting->effect, undo.lighting->params);
    }
    if (auto applied = apply_settings(n, old_s, new_s); !applied) {
        return applied;
    }
    (void)emit_settings_changed(n);
    return {};
}

std::optional<std::string> find_look_by_name(std::string_view name) {
    const std::string wanted = base::to_lower(trim_white_space(name));
    if (wanted.empty()) {
        return std::nullopt;
    }
    for (const settings::Look& look : list_looks()) {
        if (base::to_lower(trim_white_space(look.name)) == wanted) {
            return look.id;
        }
    }
    return std::nullopt;
}

}  // namespace shell::looks
