#pragma once
// The desktop widgets: their windows, the widget sets saved in looks and the statistics thread
// that feeds them.
//
// Threads: migrate_widget_sets runs on a thread of the deferred start, off the main thread;
// connect_widgets and sync_widget_windows may be called from any thread (window changes go
// through the framework, which posts them to the main thread); register_widgets runs once at the
// shell's assembly.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/needed.h"
#include "base/result.h"
#include "shell/events/events.h"
#include "shell/settings/look.h"

namespace fw {
class App;
}

namespace fw {
class App;
}

namespace shell::widgets {

// What the start-up migration asks of the looks list, which sits above the widgets.
template <template <class> class Entry = base::Plain>
struct LookQueriesOf {
    Entry<std::function<std::vector<settings::Look>()>> list_looks;
    Entry<std::function<std::optional<settings::Look>(std::string_view id)>> find_look;
    // The id of the first look whose trimmed, lower-cased name is the text's.
    Entry<std::function<std::optional<std::string>(std::string_view name)>> find_look_by_name;
};
using LookQueries = LookQueriesOf<>;

// The edition of the built-in looks' widget layouts; saved sets of an older one are moved aside.
inline constexpr uint32_t k_builtin_layouts_edition = 1;

// What the widgets hear while the shell runs, for as long as this lives: the settings store's
// writes (which arm the widget save) and their own saves (told to the application's windows).
struct WidgetsConnection {
    events::Subscription settings_writes;
    events::Subscription saves;
};
// The shell's start subscribes them before the migration.
[[nodiscard]] WidgetsConnection connect_widgets(fw::App& app);

// Start-up: moves the saved sets of an older layouts edition aside (once per data folder) and,
// while no look is active, picks one. Never fails the shell: what can't be done is logged under
// "widgets".
base::Status migrate_widget_sets(const LookQueries& looks);

// Makes the widget windows match the saved widgets (shell/widgets/widget_windows.h).
base::Status sync_widget_windows(fw::App& app);

// The widgets' one registration: the rows of their windows, their data and dragging them.
base::Status register_widgets();

}  // namespace shell::widgets
