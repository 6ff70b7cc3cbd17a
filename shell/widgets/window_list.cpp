/*
 * Keeps a mutex-guarded list of window handles with their labels, pruned of dead handles on each
 * add, beside an atomic application pointer that is read and set without that lock.
 */
#include "shell/widgets/window_list.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "win/windows.h"

namespace shell::widgets {
namespace {

std::mutex g_list_lock;
std::vector<WidgetWindowEntry> g_list;
std::atomic<fw::App*> g_app{nullptr};

}  // namespace

void add_widget_window(win::Hwnd hwnd, std::string label) {
    std::lock_guard g(g_list_lock);
    std::erase_if(g_list, [](const WidgetWindowEntry& e) { return !win::is_window(e.hwnd); });
    if (std::none_of(g_list.begin(), g_list.end(), [&](const auto& e) { return e.hwnd == hwnd; })) {
        g_list.push_back({hwnd, std::move(label)});
    }
}

void with_widget_window_list(const std::function<void(const std::vector<WidgetWindowEntry>&)>& fn) {
    // The mutex is not recursive, so fn must not call add_widget_window.
    std::lock_guard g(g_list_lock);
    fn(g_list);
}

fw::App* widget_app_handle() {
    return g_app.load();
}

void set_widget_app_handle(fw::App& app) {
    fw::App* none = nullptr;
    // The exchange succeeds only while the pointer is null: the first application stays and later
    // calls change nothing.
    g_app.compare_exchange_strong(none, &app);
}

namespace test_hooks {
void reset_widget_windows() {
    std::lock_guard g(g_list_lock);
    g_list.clear();
    g_app.store(nullptr);
}
}  // namespace test_hooks

}  // namespace shell::widgets
