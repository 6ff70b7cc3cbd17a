#pragma once
// Ending the browser, and clearing browsing data now or at the end.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "framework/app.h"
#include "framework/window.h"

namespace browser {

// The stored "window" object updated from the main window's state: "maximized" always; the
// outer position and the inner size only in the normal state (neither maximised nor minimised),
// so they keep the last normal placement. A stored value that is not an object starts afresh.
base::Json saved_geometry(const base::Json& stored, const fw::WindowState& state);

// The main window's events: moving or resizing it closes the popup, a close request quits, its
// first paint has the popup's page loaded.
void on_window_event(fw::App& app, const fw::RunEvent& event);

// Saves the geometry, hides the windows, clears what privacy.clearOnExit asks and ends the
// process with code 0, at the latest 8 seconds later. Only the first call does anything.
void quit_browser(fw::App& app);

// The web-view data of the kind names (cookies, cache, history, downloads, passwords, autofill)
// as one mask; other names count for nothing.
uint32_t browsing_data_kinds(const std::vector<std::string>& kinds);

// The engine's own kinds (framework/webview.h) behind a mask: cookies and site data, the caches,
// and the browsing history as visited links. The engine keeps no download list, passwords or
// form data of its own, so those bits need nothing.
uint32_t engine_kinds(uint32_t mask);

// Clears the mask's data from the profile that the page and the tabs share. The completion runs
// exactly once, when the clearing has ended, with its outcome.
void clear_profile_data(fw::App& app, uint32_t mask, std::function<void(base::Status)> completion);

}  // namespace browser
