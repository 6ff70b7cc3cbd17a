#pragma once
// One window per enabled desktop widget, labelled "widget-<kind>": kept in line with the
// settings, placed from the saved monitor-relative place, moved with a short glide, re-synced
// after display changes, and hooked into the native move and size loop for the snapping grid.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/threads.h"
#include "win/types.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace shell::widgets {

inline constexpr std::string_view k_widget_label_prefix = "widget-";
// The subclass identifier of the widget windows' procedure.
inline constexpr uintptr_t k_widget_subclass_id = 0x56574457;  // "VWDW"
// A burst of display changes ends in one sync this long after the last one.
inline constexpr int64_t k_display_debounce_ms = 1200;

// Creates, moves, resizes and closes the widget windows to match the settings; a widget stored
// without a place gets the one worked out for it, written once.
base::Status sync_widget_windows(fw::App& app);

// Runs on the main thread: the widget window procedure goes into the window's subclass chain.
void install_widget_subclass(win::Hwnd hwnd);
int64_t widget_window_proc(win::Hwnd hwnd, uint32_t message, uint64_t wparam, int64_t lparam,
                           uintptr_t id, uintptr_t ref_data);

// Moves a widget window to (x, y), physical pixels, gliding unless motion is reduced; a newer
// move of the same window ends an older glide.
void move_widget_window(const std::shared_ptr<fw::Window>& window, const std::string& label,
                        int32_t x, int32_t y);

// The commands: stores a widget window's place and size; the widget sync.
base::Status widget_place(fw::App& app, std::string_view kind);
base::Status register_widget_window_owners();

namespace test_hooks {
// Where the background syncs (after a display change) run; empty: the blocking pool.
void set_widget_job_runner(std::function<void(base::Task)> runner);
}  // namespace test_hooks

}  // namespace shell::widgets
