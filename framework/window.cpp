/*
 * Connects a program window to its toolkit backend on one side and to a table of the program's own
 * windows, addressed by handle, on the other. Setters post closures to the main thread, where the
 * backend carries them out; requests arriving through the table's control callbacks are turned
 * into the same setters. The backend reports results through publish(), which stores the snapshot,
 * emits geometry events and refreshes the table entry. Dragging is the exception: its loop sends
 * the Windows size and move messages and calls the backend directly. lock_ covers the snapshot and
 * the listener records, not hwnd_, written_ or size_move_.
 */
#include "framework/window.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <utility>

#include "base/threads.h"
#include "win/input.h"

namespace fw {

namespace {

// The table wants edges where the state has a position and a size: x 100 with width 800 becomes
// left 100, right 900.
win::OwnWindowFacts facts_of(const WindowState& s) {
    const Rect& o = s.outer_physical;
    return {k_window_class, s.title,     {o.x, o.y, o.x + o.width, o.y + o.height},
            s.visible,      s.minimized, s.maximized,
            s.always_on_top};
}

}  // namespace

std::shared_ptr<Window> Window::make(std::string label, std::shared_ptr<WindowBackend> backend) {
    // The last reference may go on any thread; the backend's window dies on the main one.
    std::shared_ptr<Window> w =
        base::main_thread_owned(new Window(Made{}, std::move(label), std::move(backend)));
    // The callbacks are stored with the table entry. A strong reference there would keep the
    // window alive, and the destructor that removes the entry would not run; with a weak one,
    // requests to a window that has gone do nothing.
    std::weak_ptr<Window> weak = w;
    win::OwnWindowControl control{
        [weak](int cmd) {
            if (auto window = weak.lock()) {
                window->apply_show_command(cmd);
            }
        },
        [weak](std::optional<win::Rect> outer, std::optional<bool> topmost) {
            if (auto window = weak.lock()) {
                window->apply_placement(outer, topmost);
            }
        },
        [weak](bool child) {
            if (auto window = weak.lock()) {
                window->apply_child(child);
            }
        },
        // A posted message reaches the window's subclasses on the main thread, as Windows runs
        // them on the thread that made the window.
        [weak](uint32_t message, uint64_t wparam, int64_t lparam) {
            base::post_to_main([weak, message, wparam, lparam] {
                // Checked when the task runs, not when it is posted, because publish() may have
                // cleared hwnd_ in between.
                if (auto window = weak.lock(); window && window->hwnd_ != 0) {
                    win::send_message(window->hwnd_, message, wparam, lparam);
                }
            });
        }};
    // Nothing is published yet, so the entry starts from a default state. written_ keeps a copy of
    // what the entry holds, which lets publish() tell whether it needs an update.
    const WindowState none;
    w->written_ = facts_of(none);
    w->hwnd_ = win::add_own_window(*w->written_, std::move(control));
    return w;
}

Window::Window(Made, std::string label, std::shared_ptr<WindowBackend> backend)
    : label_(std::move(label)), backend_(std::move(backend)) {}

Window::~Window() {
    // publish() clears hwnd_ when it reports the window destroyed, so the entry is not removed a
    // second time here.
    if (hwnd_ != 0) {
        win::remove_own_window(hwnd_);
    }
}

void Window::apply_show_command(int cmd) {
    // The calls below only post their work, so this snapshot describes the window before the
    // command throughout the switch.
    const WindowState s = state();
    switch (cmd) {
        case win::k_sw_hide:
            hide();
            break;
        case win::k_sw_minimize:
        case win::k_sw_showminimized:
        case win::k_sw_showminnoactive:
            minimize();
            break;
        case win::k_sw_showmaximized:
            // toggle_maximize() flips the state, so calling it on a maximised window would bring
            // it back to normal size.
            if (!s.maximized) {
                toggle_maximize();
            }
            break;
        case win::k_sw_shownormal:
        case win::k_sw_restore:
            // Restoring a minimised window gives back its state before, maximised too; restoring
            // a maximised one gives it its normal size.
            show();
            if (s.maximized && !s.minimized) {
                toggle_maximize();
            }
            break;
        default:
            // Showing a window that is already on screen leaves its size as it is.
            if (!s.visible || s.minimized) {
                show();
            }
            break;
    }
    rewrite_table_later();
}

// An empty argument leaves that property alone. The position and size setters are called only when
// the request differs from the published outer rectangle.
void Window::apply_placement(std::optional<win::Rect> outer, std::optional<bool> topmost) {
    if (outer) {
        const WindowState s = state();
        if (outer->left != s.outer_physical.x || outer->top != s.outer_physical.y) {
            set_position_physical(outer->left, outer->top);
        }
        // The backends size the inside of a window; the frame around it keeps its size.
        const int32_t frame_w =
            s.outer_physical.width - static_cast<int32_t>(s.inner_physical.width);
        const int32_t frame_h =
            s.outer_physical.height - static_cast<int32_t>(s.inner_physical.height);
        const int32_t width = outer->right - outer->left;
        const int32_t height = outer->bottom - outer->top;
        if (width != s.outer_physical.width || height != s.outer_physical.height) {
            set_size_physical(width - frame_w, height - frame_h);
        }
    }
    if (topmost) {
        set_always_on_top(*topmost);
    }
    rewrite_table_later();
}

void Window::apply_child(bool child) {
    // Inside another window (the desktop's wallpaper layer) the window is part of that window:
    // no frame or shadow, no taskbar button, below every top-level window.
    if (child) {
        set_decorations(false);
        set_shadow(false);
        set_skip_taskbar(true);
        set_always_on_top(false);
    }
    // Runs for both values: leaving the parent clears only this flag, and the four settings
    // changed above stay as they are.
    set_always_on_bottom(child);
    rewrite_table_later();
}

// Posted after the changes that precede it, and reads the state only when it runs. Unlike
// publish(), it writes even when the facts equal written_, so the entry ends up with the published
// facts even if the request changed nothing.
void Window::rewrite_table_later() {
    std::weak_ptr<Window> weak = weak_from_this();
    base::post_to_main([weak] {
        auto w = weak.lock();
        if (!w) {
            return;
        }
        const WindowState s = w->state();
        if (s.destroyed || w->hwnd_ == 0) {
            return;
        }
        w->written_ = facts_of(s);
        win::update_own_window(w->hwnd_, *w->written_);
    });
}

void Window::post(std::function<void(WindowBackend&)> fn) {
    // The task keeps the backend alive; a backend whose window is gone ignores the change.
    base::post_to_main([backend = backend_, fn = std::move(fn)]() { fn(*backend); });
}

void Window::show() {
    post([](WindowBackend& b) { b.show(); });
}
void Window::hide() {
    post([](WindowBackend& b) { b.hide(); });
}
void Window::minimize() {
    post([](WindowBackend& b) { b.minimize(); });
}
void Window::toggle_maximize() {
    post([](WindowBackend& b) { b.toggle_maximize(); });
}
void Window::start_dragging() {
    std::weak_ptr<Window> weak = weak_from_this();
    base::post_to_main([weak] {
        if (auto w = weak.lock()) {
            // Edge 0 stands for moving the whole window; other values name the edge or corner
            // being dragged.
            w->begin_size_move(0);
        }
    });
}
void Window::start_resize_dragging() {
    std::weak_ptr<Window> weak = weak_from_this();
    base::post_to_main([weak] {
        if (auto w = weak.lock()) {
            w->begin_size_move(win::k_wmsz_bottomright);
        }
    });
}

// Starts the drag loop that pointer_moved() continues and pointer_released() ends. It does nothing
// if a drag is already running, the window is gone or the backend cannot grab the pointer.
void Window::begin_size_move(uint64_t edge) {
    const WindowState s = state();
    if (size_move_ || hwnd_ == 0 || s.destroyed) {
        return;
    }
    const std::optional<Point> pointer = backend_->grab_pointer();
    if (!pointer) {
        return;
    }
    const Rect& o = s.outer_physical;
    const win::Rect start{o.x, o.y, o.x + o.width, o.y + o.height};
    // Keeps the rectangle and pointer position at the start, plus the rectangle applied last. It
    // is set before the enter message goes out, so a handler that reacts to that message finds the
    // loop running.
    size_move_ = SizeMove{edge, start, start, static_cast<int32_t>(std::lround(pointer->x)),
                          static_cast<int32_t>(std::lround(pointer->y))};
    win::pointer_moved_to({size_move_->pointer_x, size_move_->pointer_y});
    win::send_message(hwnd_, win::k_wm_entersizemove, 0, 0);
}

// Works out each step from the start of the drag, so rounding and handlers' corrections do not add
// up. With a start rectangle of 100, 100, 500, 400 and the pointer going from (500, 400) to (530,
// 390), dx is 30 and dy is -10: a bottom-right resize gives 100, 100, 530, 390, a move gives 130,
// 90, 530, 390.
void Window::pointer_moved(int32_t x, int32_t y) {
    if (!size_move_) {
        return;
    }
    // A copy, because the message sent below runs handlers that may end the drag and reset
    // size_move_.
    const SizeMove m = *size_move_;
    // The subclasses may ask where the pointer is while they handle the move.
    win::pointer_moved_to({x, y});
    const int32_t dx = x - m.pointer_x;
    const int32_t dy = y - m.pointer_y;
    win::Rect r = m.start;
    const bool moves_left = m.edge == 0 || m.edge == win::k_wmsz_left ||
                            m.edge == win::k_wmsz_topleft || m.edge == win::k_wmsz_bottomleft;
    const bool moves_right = m.edge == 0 || m.edge == win::k_wmsz_right ||
                             m.edge == win::k_wmsz_topright || m.edge == win::k_wmsz_bottomright;
    const bool moves_top = m.edge == 0 || m.edge == win::k_wmsz_top ||
                           m.edge == win::k_wmsz_topleft || m.edge == win::k_wmsz_topright;
    const bool moves_bottom = m.edge == 0 || m.edge == win::k_wmsz_bottom ||
                              m.edge == win::k_wmsz_bottomleft || m.edge == win::k_wmsz_bottomright;
    r.left += moves_left ? dx : 0;
    r.right += moves_right ? dx : 0;
    r.top += moves_top ? dy : 0;
    r.bottom += moves_bottom ? dy : 0;
    // A dragged edge stops one pixel short of the opposite one.
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
    // Handlers get the address of r and may rewrite it, to snap or limit the window for example;
    // whatever they leave there is applied. The address is valid only during this call.
    win::send_message(hwnd_, m.edge == 0 ? win::k_wm_moving : win::k_wm_sizing, m.edge,
                      reinterpret_cast<int64_t>(&r));
    // Read again because handlers have just run: the drag may be over, the window destroyed, or
    // the rectangle left empty or inverted, and then nothing is applied.
    const WindowState s = state();
    if (!size_move_ || s.destroyed || r.right <= r.left || r.bottom <= r.top) {
        return;
    }
    // Applied at once, not posted, and compared with what the loop applied last: a toolkit may
    // publish the new geometry only later.
    const win::Rect last = size_move_->applied;
    // Stored before the backend is called, since that call may lead back into publish() and reset
    // size_move_; nothing below touches it again.
    size_move_->applied = r;
    if (r.left != last.left || r.top != last.top) {
        backend_->set_position_physical(r.left, r.top);
    }
    const int32_t frame_w = s.outer_physical.width - static_cast<int32_t>(s.inner_physical.width);
    const int32_t frame_h = s.outer_physical.height - static_cast<int32_t>(s.inner_physical.height);
    // A plain move keeps the width and height, so the size call is skipped. For a resize the frame
    // is taken off: 430 wide outside with a 16 pixel frame sets 414 inside.
    if (r.right - r.left != last.right - last.left || r.bottom - r.top != last.bottom - last.top) {
        backend_->set_size_physical(r.right - r.left - frame_w, r.bottom - r.top - frame_h);
    }
}

void Window::pointer_released() {
    if (!size_move_) {
        return;
    }
    // Cleared first, so that if releasing the pointer or the exit message leads back here, the
    // second call finds no drag and returns.
    size_move_.reset();
    backend_->release_pointer();
    if (hwnd_ != 0) {
        win::send_message(hwnd_, win::k_wm_exitsizemove, 0, 0);
    }
}

void Window::set_ignore_mouse(bool on) {
    post([=](WindowBackend& b) { b.set_ignore_mouse(on); });
}
void Window::set_focus() {
    post([](WindowBackend& b) { b.set_focus(); });
}
void Window::set_webview_focus() {
    post([](WindowBackend& b) { b.set_webview_focus(); });
}
void Window::center() {
    post([](WindowBackend& b) { b.center(); });
}
void Window::destroy() {
    post([](WindowBackend& b) { b.destroy(); });
}
void Window::destroy_and_wait(std::chrono::milliseconds limit) {
    // On the main thread the backend is called directly; waiting there would block the very thread
    // that has to run the posted task.
    if (base::on_main_thread()) {
        backend_->destroy();
        return;
    }
    // Shared with the task, so the promise still exists if the wait times out and the task runs
    // later. A timeout is not reported: returning does not prove that the window is gone.
    auto gone = std::make_shared<std::promise<void>>();
    auto done = gone->get_future();
    base::post_to_main([backend = backend_, gone] {
        backend->destroy();
        gone->set_value();
    });
    (void)done.wait_for(limit);
}
void Window::set_title(std::string title) {
    post([title = std::move(title)](WindowBackend& b) { b.set_title(title); });
}
void Window::set_position_physical(int32_t x, int32_t y) {
    post([=](WindowBackend& b) { b.set_position_physical(x, y); });
}
void Window::set_size_physical(int32_t width, int32_t height) {
    post([=](WindowBackend& b) { b.set_size_physical(width, height); });
}
void Window::set_position_logical(double x, double y) {
    post([=](WindowBackend& b) { b.set_position_logical(x, y); });
}
void Window::set_size_logical(double width, double height) {
    post([=](WindowBackend& b) { b.set_size_logical(width, height); });
}
void Window::set_min_size_logical(std::optional<Size> size) {
    post([=](WindowBackend& b) { b.set_min_size_logical(size); });
}
void Window::set_resizable(bool on) {
    post([=](WindowBackend& b) { b.set_resizable(on); });
}
void Window::set_decorations(bool on) {
    post([=](WindowBackend& b) { b.set_decorations(on); });
}
void Window::set_always_on_top(bool on) {
    post([=](WindowBackend& b) { b.set_always_on_top(on); });
}
void Window::set_always_on_bottom(bool on) {
    post([=](WindowBackend& b) { b.set_always_on_bottom(on); });
}
void Window::set_skip_taskbar(bool on) {
    post([=](WindowBackend& b) { b.set_skip_taskbar(on); });
}
void Window::set_shadow(bool on) {
    post([=](WindowBackend& b) { b.set_shadow(on); });
}
void Window::set_effect(Effect effect) {
    post([=](WindowBackend& b) { b.set_effect(effect); });
}
void Window::set_background(Rgba colour) {
    post([=](WindowBackend& b) { b.set_background(colour); });
}
void Window::set_fullscreen(bool on) {
    post([=](WindowBackend& b) { b.set_fullscreen(on); });
}
void Window::set_memory_target_low(bool low) {
    post([=](WindowBackend& b) { b.set_memory_target_low(low); });
}
void Window::load_page() {
    post([](WindowBackend& b) { b.load_page(); });
}
void Window::emit(std::string name, const base::Json& payload) {
    // The payload becomes text on the caller's thread, so it need not outlive this call.
    emit_json_text(std::move(name), base::dump_compact(payload));
}
void Window::emit_json_text(std::string name, std::string payload_json) {
    post([name = std::move(name), payload = std::move(payload_json)](WindowBackend& b) {
        b.emit(name, payload);
    });
}

// Records the name and runs, once each and in the order they were queued, the callbacks
// when_listening() stored for it.
void Window::listen(const std::string& name) {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard g(lock_);
        listeners_.insert(name);
        if (auto it = waiting_.find(name); it != waiting_.end()) {
            // Moved out under the lock but run after it is released, so a callback may call
            // state(), listens() or another method that takes lock_.
            ready = std::move(it->second);
            waiting_.erase(it);
        }
    }
    for (auto& fn : ready) {
        fn();
    }
}
// Runs fn at once on this thread if the name is already listened to; otherwise fn runs later, on
// the thread that calls listen().
void Window::when_listening(const std::string& name, std::function<void()> fn) {
    {
        std::lock_guard g(lock_);
        // The check and the queueing share one lock. Otherwise listen() could slip in between them
        // and fn would wait for a later listen().
        if (!listeners_.count(name)) {
            waiting_[name].push_back(std::move(fn));
            return;
        }
    }
    fn();
}
void Window::unlisten(const std::string& name) {
    std::lock_guard g(lock_);
    // One call removes the name, however often listen() was called with it.
    listeners_.erase(name);
}
bool Window::listens(const std::string& name) const {
    std::lock_guard g(lock_);
    return listeners_.count(name) > 0;
}
void Window::clear_listeners() {
    std::lock_guard g(lock_);
    // Callbacks still in waiting_ are kept and run at the next listen() for their name.
    listeners_.clear();
}

WindowState Window::state() const {
    std::lock_guard g(lock_);
    return state_;
}

// Position comes from the outer rectangle and size from the inner one, both physical, so a move
// without a resize emits only the moved event. Must be called without lock_ held, as listens()
// takes it.
void Window::notify_geometry(const WindowState& before, const WindowState& after) {
    const Rect& a = before.outer_physical;
    const Rect& b = after.outer_physical;
    if ((a.x != b.x || a.y != b.y) && listens("window://moved")) {
        emit("window://moved", base::Json{{"x", b.x}, {"y", b.y}});
    }
    if ((before.inner_physical.width != after.inner_physical.width ||
         before.inner_physical.height != after.inner_physical.height) &&
        listens("window://resized")) {
        emit("window://resized", base::Json{{"width", after.inner_physical.width},
                                            {"height", after.inner_physical.height}});
    }
}

// Stores the snapshot first, so events and table updates that follow already see the new state
// through state().
void Window::publish(const WindowState& s) {
    WindowState published = s;
    // Whatever handle the backend filled in is replaced by the table's, or by 0 once the window is
    // destroyed.
    published.native_handle = s.destroyed ? 0 : hwnd_;
    WindowState before;
    {
        std::lock_guard g(lock_);
        before = state_;
        state_ = published;
    }
    // True again for any publish after the destroyed one: the snapshot is still stored, but no
    // event or table update follows.
    if (hwnd_ == 0) {
        return;
    }
    if (s.destroyed) {
        // A window closed in the middle of a drag ends the loop without a last message.
        size_move_.reset();
        // hwnd_ is zeroed before the entry is removed, so neither a nested publish() nor the
        // destructor removes it again.
        win::remove_own_window(std::exchange(hwnd_, 0));
        return;
    }
    notify_geometry(before, published);
    auto facts = facts_of(published);
    // Skips the table when only other fields changed, such as the inner size.
    if (facts != written_) {
        written_ = facts;
        win::update_own_window(hwnd_, facts);
    }
}

}  // namespace fw
