#include "framework/window.h"

#include "base/threads.h"

namespace fw {

Window::Window(std::string label, std::shared_ptr<WindowBackend> backend)
    : label_(std::move(label)), backend_(std::move(backend)) {}

Window::~Window() = default;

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
    post([](WindowBackend& b) { b.start_dragging(); });
}
void Window::start_resize_dragging() {
    post([](WindowBackend& b) { b.start_resize_dragging(); });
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
void Window::set_memory_target_low(bool low) {
    post([=](WindowBackend& b) { b.set_memory_target_low(low); });
}
void Window::emit(std::string name, const base::Json& payload) {
    emit_json_text(std::move(name), base::dump_compact(payload));
}
void Window::emit_json_text(std::string name, std::string payload_json) {
    post([name = std::move(name), payload = std::move(payload_json)](WindowBackend& b) {
        b.emit_json_text(name, payload);
    });
}

void Window::listen(const std::string& name) {
    std::lock_guard g(lock_);
    listeners_.insert(name);
}
void Window::unlisten(const std::string& name) {
    std::lock_guard g(lock_);
    listeners_.erase(name);
}
bool Window::listens(const std::string& name) const {
    std::lock_guard g(lock_);
    return listeners_.count(name) > 0;
}
void Window::clear_listeners() {
    std::lock_guard g(lock_);
    listeners_.clear();
}

WindowState Window::state() const {
    std::lock_guard g(lock_);
    return state_;
}

void Window::publish(const WindowState& s) {
    std::lock_guard g(lock_);
    state_ = s;
}

}  // namespace fw
