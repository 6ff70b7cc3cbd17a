#pragma once
// The desktop widgets: their windows, the widget sets saved in looks and the statistics thread
// that feeds them.
#include "base/result.h"

namespace fw {
class App;
}

namespace shell::widgets {

// Brings the widget sets saved in looks up to date.
base::Status migrate_widget_sets();

// The statistics thread's body; returns only when it gives up.
base::Status stats_thread();
// Makes the widget windows match the saved widgets (shell/widgets/widget_windows.h).
base::Status sync_widget_windows(fw::App& app);

}  // namespace shell::widgets
