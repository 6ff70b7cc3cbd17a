#include "shell/events/events.h"

namespace shell::events {

Topic<>& installed_apps_changed() {
    static Topic<> topic;
    return topic;
}

Topic<>& window_events() {
    static Topic<> topic;
    return topic;
}

}  // namespace shell::events
