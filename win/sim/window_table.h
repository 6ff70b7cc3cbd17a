#pragma once
// Inside the stand-in: the window table as the window calls read and change it. It is shared by
// every process of the machine; each process keeps the controls of the windows it drew itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "win/types.h"
#include "win/windows.h"

namespace win::sim::detail {

// One window's entry, read in place in the shared state.
class WindowView {
  public:
    WindowView() = default;
    WindowView(std::shared_ptr<const void> keep, const base::Json* entry)
        : keep_(std::move(keep)), entry_(entry) {}
    explicit operator bool() const { return entry_ != nullptr; }
    bool has_value() const { return entry_ != nullptr; }
    const base::Json* operator->() const { return entry_; }
    const base::Json& operator*() const { return *entry_; }

  private:
    std::shared_ptr<const void> keep_;  // the state the entry lives in
    const base::Json* entry_ = nullptr;
};

// A window's or child window's entry; none for 0 or a handle that names no window.
WindowView window(Hwnd hwnd);
// A top-level window's entry; none for a child window's handle.
WindowView top_level_window(Hwnd hwnd);
// The window a reading call asks about; none, with the last error set, when the call is set to
// fail or the handle names no window.
WindowView window_for(const char* call, Hwnd hwnd);

// The windows as they stand, without the own windows of programs that have ended.
std::shared_ptr<const base::Json> windows_state();
// Changes the window state as update_state does, dropping the own windows of ended programs.
bool update_windows(const std::function<bool(base::Json&)>& change);
// The window's entry in a state being changed, the end of its "windows" list when there is none.
base::Json::iterator find_entry(base::Json& state, Hwnd hwnd);
// A top-level or child window's entry in a state being changed; none when there is none.
base::Json* any_entry(base::Json& state, Hwnd hwnd);
// A copy of a window's or child window's entry in a state being changed.
std::optional<base::Json> entry_of(const base::Json& state, Hwnd hwnd);

// SetWindowPos's move, size and show flags on a window's entry, (x, y) its new place on the
// screen. moved gets the new screen rectangle when it changed.
void apply_position_flags(base::Json& entry, int32_t x, int32_t y, int32_t cx, int32_t cy,
                          uint32_t flags, std::optional<Rect>& moved);
// Moves and sizes a child window and places it among its siblings, as SetWindowPos does for
// one; the rectangle comes relative to the parent. False when hwnd is no child window or
// insert_after no sibling. moved gets the new screen rectangle when it changed.
bool place_child(base::Json& state, Hwnd hwnd, Hwnd insert_after, int32_t x, int32_t y, int32_t cx,
                 int32_t cy, uint32_t flags, std::optional<Rect>& moved);
// Gives the seeded desktop (Program Manager) its icon view and, in the newer layout, its worker
// window: layout is "newer" or "classic".
void seed_desktop_layers(base::Json& state, const std::string& layout, uint32_t explorer_pid);
// The folder view's "Show desktop icons" command (WM_COMMAND 0x7402): shows its icon list when
// hidden, hides it when shown. False when hwnd is no folder view.
bool toggle_desktop_icons(Hwnd folder_view);

// How this process changes a window it drew; none for the windows of other processes.
std::optional<OwnWindowControl> own_control(Hwnd hwnd);
// The windows this process drew, by handle.
std::vector<Hwnd> own_windows();
// Drops the subclass chain of a window that is gone.
void forget_subclasses(Hwnd hwnd);

}  // namespace win::sim::detail
