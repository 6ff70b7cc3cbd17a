#pragma once
// Child web views of the headless backend: records of what the program asked of each view, and
// ways to act as its pages would.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/webview.h"

namespace fw::headless {

// "navigate https://a/", "set_bounds 0 80 1200 700", "show", "hide", "focus", "set_zoom 1.5",
// "set_muted 1", "set_form_saving 1 0" (passwords, autofill), "suspend", "resume", "reload",
// "stop", "back", "forward", "find", "print", "open_devtools", "close", in order.
std::vector<std::string> view_calls(App& app, const std::string& label);
void clear_view_calls(App& app, const std::string& label);
// Runs fn with the view's handler on the calling (main) thread, as the view's page would raise
// its events; false when no such view is open.
bool raise(App& app, const std::string& label,
           const std::function<void(const WebViewHandler&)>& fn);
// What the view reports next, as its page had changed it (history, title, zoom).
void set_view_state(App& app, const std::string& label, const WebViewState& state);
// Whether the next suspensions take.
void set_suspend_takes(App& app, const std::string& label, bool takes);

// The kinds of every profile clearing asked for, in order.
std::vector<uint32_t> clearings(App& app);
// Whether the next clearings complete at once (the start) or are held until release_clearings,
// as an engine that takes long would.
void hold_clearings(App& app, bool hold);
void release_clearings(App& app);

std::shared_ptr<WebViewBackend> make_headless_webview(const std::shared_ptr<WebView>& view,
                                                      App& app);

}  // namespace fw::headless
