#pragma once
// The shell's own notifications: a short list kept in memory, newest first, that the pages read
// and are told of; and the quiet flags that keep them from popping up.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace fw {
class App;
}

namespace shell::surface {

inline constexpr size_t k_notification_limit = 30;

struct Notification {
    uint64_t id = 0;  // the creation time, as ts
    std::string title;
    std::string body;
    uint64_t ts = 0;  // milliseconds since 1970
    bool operator==(const Notification&) const = default;
};
// The object with its members in this order.
std::string notification_json(const Notification& n);

// Lists the notification and, unless do-not-disturb or game mode is on, sends "notify://add".
void push_notification(fw::App& app, std::string_view title, std::string_view body);
std::vector<Notification> notes_list();
void notes_clear();

// Off at start and never stored.
std::atomic<bool>& do_not_disturb();

}  // namespace shell::surface
