#pragma once
// The widget windows this process made, and the application they belong to: what the drag and
// the background work of the widgets find windows and send events through.
#include <functional>
#include <string>
#include <vector>

#include "win/types.h"

namespace fw {
class App;
}

namespace shell::widgets {

struct WidgetWindowEntry {
    win::Hwnd hwnd = 0;
    std::string label;
};

// Drops the entries that are no longer windows, then lists the window unless it is listed.
void add_widget_window(win::Hwnd hwnd, std::string label);
// Runs fn with the list under its lock; fn must not take the drag's lock or wait on a thread.
void with_widget_window_list(const std::function<void(const std::vector<WidgetWindowEntry>&)>& fn);

// Set once, by the first widget window made or the first touch drag; null until then.
fw::App* widget_app_handle();
void set_widget_app_handle(fw::App& app);

namespace test_hooks {
// Forgets the application and the listed windows, for a test's fresh app.
void reset_widget_windows();
}  // namespace test_hooks

}  // namespace shell::widgets
