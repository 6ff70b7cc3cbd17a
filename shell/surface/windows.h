#pragma once
// Building the shell's windows: the builder options its pop-up-like windows and surfaces share,
// the check that the page holds a window's view before it is built, the native handle and memory
// target of a built window, the pixel rounding their placement uses, and the settings' events
// sent to them.
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "framework/window.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace shell::settings {
struct Neighbours;
}

namespace shell::surface {

int64_t window_hwnd(const fw::Window& window);
void set_webview_memory_target(fw::Window& window, bool low);

// A physical pixel value: rounded half away from zero, saturated to the i32 range.
int32_t round_px(double value);

// The builder settings every undecorated, hidden pop-up-like window shares.
fw::WindowOptions floating_window_options(std::string label, std::string title, double width,
                                          double height);
// The same for the shell's surfaces (bar, dock, on-screen display, tour card): no shadow, and
// never the focus when shown.
fw::WindowOptions surface_window_options(std::string label, std::string title, double width,
                                         double height);

// Builds a window of the shell after asking whether the page holds its view: every opener builds
// through here, so none opens an empty window ("The <View> view is not available yet.").
base::Result<std::shared_ptr<fw::Window>> build_view_window(fw::App& app,
                                                            const fw::WindowOptions& options);

// The settings' neighbours that reach the application's windows: its events to every window and
// to one, sent as the settings' writers made them. Nothing else is set; enough to tell the pages
// that the stored settings changed.
settings::Neighbours settings_events(fw::App& app);

}  // namespace shell::surface
