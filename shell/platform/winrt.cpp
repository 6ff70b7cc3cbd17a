/*
 * Joins the multithreaded apartment, blocks on asynchronous Windows Runtime operations and sets
 * the lock-screen picture in two steps, each started and then waited for.
 */
#include "shell/platform/winrt.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "win/hello.h"
#include "win/wallpaper.h"

namespace shell::platform {

void winrt_init() {
    win::ro_initialize_multithreaded();
}

int32_t wait_for(const win::AsyncOperation& operation) {
    win::AsyncOperation op = operation;
    if (!op.completed()) {
        struct Event {
            std::mutex lock;
            std::condition_variable cv;
            bool set = false;
        };
        // Shared with the handler, which may still be inside notify_all when the waiter has woken
        // and returned; an event on this stack would be gone by then.
        auto event = std::make_shared<Event>();
        op.on_completed([event] {
            std::lock_guard guard(event->lock);
            event->set = true;
            event->cv.notify_all();
        });
        std::unique_lock guard(event->lock);
        // The flag covers a completion that arrives before the wait begins, whose notification
        // would otherwise be lost.
        event->cv.wait(guard, [&] { return event->set; });
    }
    return op.results();
}

base::Status winrt_set_lockscreen_file(const std::string& path) {
    std::optional<win::AsyncOperation> get;
    // The opened file itself isn't used further; this step makes an unreadable path fail with its
    // own message, before the lock screen is involved.
    int32_t hr = win::storage_file_from_path(path, get);
    if (hr == win::k_s_ok) {
        hr = wait_for(*get);
    }
    if (hr != win::k_s_ok) {
        return base::Err{"couldn't open " + path + ": " + win::hresult_text(hr)};
    }
    std::optional<win::AsyncOperation> set;
    hr = win::lock_screen_set_image_file(path, set);
    if (hr == win::k_s_ok) {
        hr = wait_for(*set);
    }
    if (hr != win::k_s_ok) {
        return base::Err{"Windows didn't accept the lock-screen picture (" + win::hresult_text(hr) +
                         "). If your lock screen uses \"Windows spotlight\", switch it to "
                         "\"Picture\" in Settings → Personalisation → Lock screen."};
    }
    return {};
}

}  // namespace shell::platform
