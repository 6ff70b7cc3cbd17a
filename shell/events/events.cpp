#include "shell/events/events.h"

namespace shell::events {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
}

void Subscription::reset() {
    if (auto cancel = std::exchange(cancel_, {}))
        cancel();
}

Topic<>& installed_apps_changed() {
    static Topic<> topic;
    return topic;
}

Topic<>& window_events() {
    static Topic<> topic;
    return topic;
}

}  // namespace shell::events
