#pragma once
// A labelled web-view window. Every change may be made from any thread: it is posted to the main
// thread and never runs synchronously across threads. Queries answer from the last state the
// main thread published. Every window is in the platform's window table under its handle, so
// code that works through win/ finds and changes it like any other window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "win/windows.h"

namespace fw {

// The window class of every framework window in the platform's window table.
inline constexpr const char* k_window_class = "VyreWebWindow";

struct Size {
    double width = 0;
    double height = 0;
};
struct Point {
    double x = 0;
    double y = 0;
};
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

enum class Effect { None, Mica, Blur, Acrylic };

struct WindowOptions {
    std::string label;
    std::string page = "index.html";  // path under the program's own origin
    // The label of the window's page view when it differs from the window's own.
    std::string webview_label;
    std::string title;
    Size inner_size{800, 600};      // logical pixels
    std::optional<Size> min_size;   // logical pixels
    std::optional<Point> position;  // logical pixels; centred when absent and center set
    bool center = false;
    bool resizable = true;
    bool visible = true;
    bool transparent = false;  // window and web view see-through
    bool decorations = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool focused = true;
    bool skip_taskbar = false;
    bool shadow = true;
    // Click-through: the pointer acts on whatever lies below the window.
    bool ignore_mouse = false;
    // A click on the window takes the keyboard focus from the window that has it. Off for a strip
    // of buttons beside other windows: a pop-up it opened keeps the focus, and with it the click
    // that should close it, instead of closing itself first on losing the focus.
    bool focus_on_click = true;
    std::string owner;  // label of the owner window, empty for none
    // A close from the user or the system is reported as WindowCloseRequested instead.
    bool prevent_close = false;
    // The page loads at the window's load_page(), not as the window is built: a hidden window
    // whose page nobody needs yet takes nothing of the program's start.
    bool page_on_demand = false;
};

// What the main thread last published about a window.
struct WindowState {
    bool visible = false;
    bool focused = false;
    bool destroyed = false;
    double scale_factor = 1.0;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    Rect outer_physical;
    Point inner_position_physical;
    Size inner_physical;
    int64_t native_handle = 0;  // the window table's handle; 0 when the window is gone
    std::string title;
    Effect effect = Effect::None;
    Rgba background;
    bool memory_low = false;
};

class WindowBackend;

class Window : public std::enable_shared_from_this<Window> {
    struct Made {};

  public:
    // A backend's new window, entered in the platform's window table.
    static std::shared_ptr<Window> make(std::string label, std::shared_ptr<WindowBackend> backend);
    Window(Made, std::string label, std::shared_ptr<WindowBackend> backend);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }

    void show();
    void hide();
    void minimize();
    void toggle_maximize();
    // Covers the whole monitor, with no frame; off gives back the state before.
    void set_fullscreen(bool on);
    // Moves the window, or resizes it from its lower-right corner, with the mouse button that is
    // down (from a page's press), in the framework's own move and size loop: as in Windows' modal
    // loop, the window's subclasses hear WM_ENTERSIZEMOVE, then for each pointer move WM_MOVING
    // or WM_SIZING with the proposed outer rectangle, whose rectangle as they leave it the window
    // takes, and WM_EXITSIZEMOVE when the button is let go. Nothing starts when no button is down.
    void start_dragging();
    void start_resize_dragging();
    // What the backend reports while the loop holds the pointer: its position on the screen in
    // physical pixels, and the release of the button. Main thread only.
    void pointer_moved(int32_t x, int32_t y);
    void pointer_released();
    // Click-through on or off.
    void set_ignore_mouse(bool on);
    void set_focus();
    void set_webview_focus();
    void center();
    void destroy();
    // Destroys the window and returns once it is gone: at once on the main thread, else after the
    // main thread has done it, or after `limit` when its event loop may have ended already. The
    // next window of the same label can be built from then on.
    void destroy_and_wait(std::chrono::milliseconds limit);
    void set_title(std::string title);
    void set_position_physical(int32_t x, int32_t y);
    void set_size_physical(int32_t width, int32_t height);
    void set_position_logical(double x, double y);
    void set_size_logical(double width, double height);
    void set_min_size_logical(std::optional<Size> size);
    void set_resizable(bool on);
    void set_decorations(bool on);
    void set_always_on_top(bool on);
    void set_always_on_bottom(bool on);
    void set_skip_taskbar(bool on);
    void set_shadow(bool on);
    void set_effect(Effect effect);
    // Window and web-view background.
    void set_background(Rgba colour);
    void set_memory_target_low(bool low);
    // Loads the page of a window built with page_on_demand; nothing once it has begun to load.
    void load_page();
    // Event to this window only.
    void emit(std::string name, const base::Json& payload);
    // The same with the payload as JSON text our own writer made, sent as it stands (a record
    // keeps its member order that way).
    void emit_json_text(std::string name, std::string payload_json);

    // The events the window's page listens to; a page load starts with none.
    void listen(const std::string& name);
    void unlisten(const std::string& name);
    bool listens(const std::string& name) const;
    void clear_listeners();
    // Runs fn once the page listens to the event: at once when it does, else when it first asks
    // for it (on that request's thread). A page still loading hears what was held for it so.
    void when_listening(const std::string& name, std::function<void()> fn);

    WindowState state() const;
    double scale_factor() const { return state().scale_factor; }
    int64_t native_handle() const { return state().native_handle; }
    bool is_destroyed() const { return state().destroyed; }

    // Used by backends on the main thread; the native handle is the window table's.
    void publish(const WindowState& s);
    WindowBackend& backend() { return *backend_; }

  private:
    void post(std::function<void(WindowBackend&)> fn);
    // What ShowWindow and SetWindowPos through win/ ask of this window.
    void apply_show_command(int cmd);
    void apply_placement(std::optional<win::Rect> outer, std::optional<bool> topmost);
    void apply_child(bool child);
    void begin_size_move(uint64_t edge);
    // Sends "window://moved" and "window://resized" to a page that listens for them.
    void notify_geometry(const WindowState& before, const WindowState& after);
    // Writes the last published state into the table once the changes posted so far have run,
    // also when they changed nothing (a refused size), so the table never keeps what was asked.
    void rewrite_table_later();

    std::string label_;
    std::shared_ptr<WindowBackend> backend_;
    mutable std::mutex lock_;
    WindowState state_;
    std::set<std::string> listeners_;
    std::map<std::string, std::vector<std::function<void()>>> waiting_;
    win::Hwnd hwnd_ = 0;
    // What the table last got from this window; main thread only.
    std::optional<win::OwnWindowFacts> written_;
    // The move and size loop while it runs; main thread only.
    struct SizeMove {
        uint64_t edge = 0;  // 0 for a move, else the k_wmsz_* edge being dragged
        win::Rect start;    // outer, physical
        win::Rect applied;  // the rectangle the loop gave the window last
        int32_t pointer_x = 0;
        int32_t pointer_y = 0;
    };
    std::optional<SizeMove> size_move_;
};

// The primitives a backend provides; called on the main thread only.
class WindowBackend {
  public:
    virtual ~WindowBackend() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
    virtual void set_fullscreen(bool on) = 0;
    // Takes the pointer for the move and size loop: from now on the backend reports each move
    // of it and the release of the button to the window. Answers the pointer's position (screen,
    // physical pixels), or none when no button is held, so there is nothing to drag.
    virtual std::optional<Point> grab_pointer() = 0;
    virtual void release_pointer() = 0;
    virtual void set_ignore_mouse(bool on) = 0;
    virtual void set_focus() = 0;
    virtual void set_webview_focus() = 0;
    virtual void center() = 0;
    virtual void destroy() = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_position_physical(int32_t x, int32_t y) = 0;
    virtual void set_size_physical(int32_t width, int32_t height) = 0;
    virtual void set_position_logical(double x, double y) = 0;
    virtual void set_size_logical(double width, double height) = 0;
    virtual void set_min_size_logical(std::optional<Size> size) = 0;
    virtual void set_resizable(bool on) = 0;
    virtual void set_decorations(bool on) = 0;
    virtual void set_always_on_top(bool on) = 0;
    virtual void set_always_on_bottom(bool on) = 0;
    virtual void set_skip_taskbar(bool on) = 0;
    virtual void set_shadow(bool on) = 0;
    virtual void set_effect(Effect effect) = 0;
    virtual void set_background(Rgba colour) = 0;
    virtual void set_memory_target_low(bool low) = 0;
    virtual void load_page() = 0;
    // payload_json is JSON text, sent to the page as it stands.
    virtual void emit(const std::string& name, const std::string& payload_json) = 0;
};

}  // namespace fw
