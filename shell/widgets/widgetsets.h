#pragma once
// The widget sets that looks carry: the lock and counters looks share with them, where a look's
// set is kept, and saving the desktop's widgets into the look that is on.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/events/events.h"
#include "shell/settings/look.h"

namespace fw {
class App;
}
#include "shell/settings/settings.h"

namespace shell::widgets {

// Shared by the widget-set saves and the look operations; a holder may take it again.
std::recursive_mutex& looks_lock();

// Settings writes in progress that are the shell's own, not the user's widget edits: while above
// zero the settings-written hook leaves the widgets alone.
std::atomic<int>& internal_settings_writes();
// Raises internal_settings_writes for its lifetime.
class InternalSettingsWrite {
  public:
    InternalSettingsWrite() { internal_settings_writes().fetch_add(1); }
    ~InternalSettingsWrite() { internal_settings_writes().fetch_sub(1); }
    InternalSettingsWrite(const InternalSettingsWrite&) = delete;
    InternalSettingsWrite& operator=(const InternalSettingsWrite&) = delete;
};

// The look whose widgets wait for the debounced save, under a small lock of its own.
void set_pending_widget_save(std::string id);
std::optional<std::string> take_pending_widget_save();
// Drops the pending save when it is for id; true when it was.
bool discard_pending_widget_save(std::string_view id);

settings::WidgetSet current_widget_set(const settings::Settings& s);
// The set stored for a look: a built-in look's layouts file, an own look's savedWidgets; nothing
// for a bad id, an unreadable file or no set.
std::optional<settings::WidgetSet> load_look_widgets(std::string_view id);
// Stores the set in the look; answers the look's name. "That look doesn't exist any more." for an
// own look whose file can't be read; "bad look id" and write errors pass through.
base::Result<std::string> save_widget_set_to_look(std::string_view id,
                                                  const settings::WidgetSet& set);

// What a finished save tells the windows ("widgets://saved" and the first-save notice), published
// on the thread that saved; the running shell hears it through set_widgets_app.
struct WidgetsSaved {
    std::string id, name;
    bool first = false;
};
events::Topic<WidgetsSaved>& widgets_saved();

// Under looks_lock: saves the pending set into the active look when it differs from the stored
// one. Failures are logged under "widgets" and answered.
base::Status save_widgets_to_active_look();

// How long after the last widget edit the set is saved into the look.
inline constexpr int64_t k_widget_save_delay_ms = 500;

// The settings-written hook: a write that keeps the active look and changes one of its widget
// sections arms the save, k_widget_save_delay_ms after the last such write. Writes the shell makes
// on its own behalf (internal_settings_writes above zero) and look switches arm nothing.
void on_settings_written(const settings::Settings& previous, const settings::Settings& next);
// Subscribes on_settings_written to the process's settings store as it is now, for the life of
// the subscription.
[[nodiscard]] events::Subscription install_widget_save_hook();

// Subscribes the application to the background saves, for the life of the subscription:
// "widgets://saved" to every window, and the notice on a look's first save.
[[nodiscard]] events::Subscription set_widgets_app(fw::App& app);

// note_save: the first 4000 characters of text become the note, changed under the store's write
// lock; the windows then get "settings://changed". A failed write answers its text.
base::Status save_note(fw::App& app, std::string_view text);

}  // namespace shell::widgets
