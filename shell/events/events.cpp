/*
 * Makes each shell-wide topic on its first call; no destructor runs at exit.
 */
#include "shell/events/events.h"

namespace shell::events {

Topic<>& installed_apps_changed() {
    static Topic<>& topic = *new Topic<>();
    return topic;
}

Topic<>& window_events() {
    static Topic<>& topic = *new Topic<>();
    return topic;
}

}  // namespace shell::events
