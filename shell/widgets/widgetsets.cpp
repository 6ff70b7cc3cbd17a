/*
 * Saves edits of the desktop's widgets into the active look. A settings write that changes a
 * widget section notes the look's id and arms a delayed save; the save takes that id, compares the
 * current set with the stored one and writes if they differ. It then publishes the result, which
 * becomes an event for the windows and, for a look's first set, a notice on screen. Built-in looks
 * keep their set in a layout file, the user's looks inside the look file. The save holds
 * looks_lock from taking the id to publishing, while the id itself has its own short lock.
 */
#include "shell/widgets/widgetsets.h"

#include "base/file.h"
#include "base/threads.h"
#include "base/utf.h"
#include "framework/app.h"
#include "shell/settings/look_files.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "shell/surface/osd.h"

namespace shell::widgets {
namespace {

std::mutex g_pending_lock;
// A single slot: a later edit overwrites the id, and empty means there is nothing to save.
std::optional<std::string> g_pending;

// Qualifying widget edits: only the save armed by the latest one still acts.
base::Generation g_save_generation;

constexpr size_t k_note_max_chars = 4000;

// Field by field on the records themselves: the hook runs inside every settings write and must
// cost nothing when the widgets did not change.
bool same_widget_sections(const settings::Settings& a, const settings::Settings& b) {
    // These are the same sections that current_widget_set copies. A section added to one place
    // must go into the other, or its edits wouldn't arm a save or wouldn't be stored.
    return a.widgets == b.widgets && a.widgetLayout == b.widgetLayout && a.note == b.note &&
           a.countdown == b.countdown && a.weather == b.weather && a.buddy == b.buddy;
}

// The save runs on the blocking pool: it waits for looks_lock, which a look change holds while it
// sets a wallpaper, and the timer service must not wait with it.
void arm_widget_save() {
    const uint64_t armed = g_save_generation.bump();
    base::run_after(k_widget_save_delay_ms, g_save_generation, [armed] {
        base::spawn_blocking([armed] {
            // Asked again on the pool thread, since another edit may have come in after the timer
            // fired; that edit has armed its own save.
            if (g_save_generation.is(armed)) {
                (void)save_widgets_to_active_look();
            }
        });
    });
}

}  // namespace

// Recursive because save_widgets_to_active_look holds it while save_widget_set_to_look locks it
// again for one of the user's looks.
std::recursive_mutex& looks_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// While this isn't zero, on_settings_written ignores writes. A count, unlike a flag, still holds
// when internal writes nest or overlap.
std::atomic<int>& internal_settings_writes() {
    static std::atomic<int> count{0};
    return count;
}

void set_pending_widget_save(std::string id) {
    std::lock_guard g(g_pending_lock);
    g_pending = std::move(id);
}

// Reads and empties the slot in one step, so two saves can't act on the same id.
std::optional<std::string> take_pending_widget_save() {
    std::lock_guard g(g_pending_lock);
    return std::exchange(g_pending, std::nullopt);
}

// Drops the id only if it belongs to this look. The armed timer isn't cancelled; its save finds
// the slot empty and ends without an error.
bool discard_pending_widget_save(std::string_view id) {
    std::lock_guard g(g_pending_lock);
    if (g_pending && *g_pending == id) {
        g_pending.reset();
        return true;
    }
    return false;
}

settings::WidgetSet current_widget_set(const settings::Settings& s) {
    return settings::WidgetSet{s.widgets, s.widgetLayout, s.note, s.countdown, s.weather, s.buddy};
}

// For one of the user's looks, an empty answer means either that the look couldn't be read or that
// it has no saved set.
std::optional<settings::WidgetSet> load_look_widgets(std::string_view id) {
    if (settings::is_builtin_look(id)) {
        return settings::load_look_layout(id);
    }
    auto look = settings::read_own_look(id);
    if (!look) {
        return std::nullopt;
    }
    return std::move(look->savedWidgets);
}

// Answers the look's display name, which the saved notice shows.
base::Result<std::string> save_widget_set_to_look(std::string_view id,
                                                  const settings::WidgetSet& set) {
    if (settings::is_builtin_look(id)) {
        auto path = settings::look_layout_path(id);
        if (!path) {
            return base::err(path.error());
        }
        if (auto w = settings::write_file_atomic(*path, settings::write_widget_set_json(set)); !w) {
            return base::err(w.error());
        }
        return std::string(*settings::builtin_look_name(id));
    }
    // The look file holds more than the widgets, so it is read, changed and written back under the
    // lock; a change made by another holder in between would be lost otherwise.
    std::lock_guard g(looks_lock());
    auto look = settings::read_own_look(id);
    if (!look) {
        return base::err(look.error());
    }
    look->savedWidgets = set;
    if (auto w = settings::save_look_file(*look); !w) {
        return base::err(w.error());
    }
    return look->name;
}

events::Topic<WidgetsSaved>& widgets_saved() {
    // Allocated once and not destroyed, so code that still publishes or unsubscribes while the
    // process exits finds a live topic.
    static events::Topic<WidgetsSaved>& topic = *new events::Topic<WidgetsSaved>();
    return topic;
}

base::Status save_widgets_to_active_look() {
    std::lock_guard g(looks_lock());
    // Taken only once the lock is held, so whoever holds it for a look change can still discard
    // the id first.
    auto pending = take_pending_widget_save();
    if (!pending) {
        return {};
    }
    settings::Settings s = settings::load_settings();
    // The look was changed after the edit. Saving now would put the new look's widgets into the
    // old one.
    if (*pending != s.activeLook) {
        return {};
    }
    settings::WidgetSet set = current_widget_set(s);
    std::optional<settings::WidgetSet> stored = load_look_widgets(*pending);
    // An edit undone before the delay ran out leaves the sets equal, and neither a write nor an
    // event follows.
    if (stored && *stored == set) {
        return {};
    }
    auto saved = save_widget_set_to_look(*pending, set);
    if (!saved) {
        settings::settings_log(
            "widgets", "couldn't save the widgets to look " + *pending + ": " + saved.error());
        return base::err(saved.error());
    }
    widgets_saved().publish(WidgetsSaved{*pending, *saved, !stored.has_value()});
    return {};
}

void on_settings_written(const settings::Settings& previous, const settings::Settings& next) {
    if (internal_settings_writes().load() != 0) {
        return;
    }
    // When the look itself changes, the widgets change with it; that isn't an edit to save.
    if (next.activeLook.empty() || next.activeLook != previous.activeLook) {
        return;
    }
    if (same_widget_sections(previous, next)) {
        return;
    }
    set_pending_widget_save(next.activeLook);
    arm_widget_save();
}

events::Subscription install_widget_save_hook() {
    return settings::settings_store().written().subscribe(&on_settings_written);
}

// The handler keeps the app's address, so the subscription must end before the app does.
events::Subscription set_widgets_app(fw::App& app) {
    return widgets_saved().subscribe([a = &app](const WidgetsSaved& saved) {
        a->emit("widgets://saved",
                base::Json{{"id", saved.id}, {"name", saved.name}, {"first", saved.first}});
        if (saved.first) {
            surface::OsdPayload notice;
            notice.kind = "saved";
            notice.text = "Widgets saved to " + saved.name;
            surface::show_osd(*a, notice);
        }
    });
}

// An ordinary settings write, not an internal one: the note is among the compared sections, so a
// changed note also arms the save into the active look.
base::Status save_note(fw::App& app, std::string_view text) {
    std::string note = base::utf8_prefix(text, k_note_max_chars);
    auto& store = settings::settings_store();
    auto written = store.update([&](settings::Settings& s) {
        s.note = std::move(note);
        return true;
    });
    if (!written) {
        return written;
    }
    app.emit_json_text("settings://changed", settings::stored_settings_json(store.stored()));
    return {};
}

}  // namespace shell::widgets
