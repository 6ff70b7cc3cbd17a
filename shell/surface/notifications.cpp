/*
 * Keeps recent notifications in one mutex-guarded list and tells the pages of a new one through an
 * app event. A push stores the entry first and then looks at the quiet flag and the game mode, so
 * a silenced entry can still be read from the list. Readers get a copy taken under the lock, which
 * later pushes and clears don't touch.
 */
#include "shell/surface/notifications.h"

#include <deque>
#include <mutex>

#include "base/json.h"
#include "base/time.h"
#include "framework/app.h"
#include "shell/surface/foreground.h"

namespace shell::surface {
namespace {

std::mutex g_list_lock;
std::deque<Notification> g_list;  // newest first

}  // namespace

std::string notification_json(const Notification& n) {
    return "{\"id\":" + std::to_string(n.id) +
           ",\"title\":" + base::dump_compact(base::Json(n.title)) +
           ",\"body\":" + base::dump_compact(base::Json(n.body)) +
           ",\"ts\":" + std::to_string(n.ts) + "}";
}

void push_notification(fw::App& app, std::string_view title, std::string_view body) {
    const int64_t now = base::now_ms();
    // A clock set before 1970 gives a negative time, which the cast alone would turn into a huge
    // number.
    const uint64_t ms = now < 0 ? 0 : static_cast<uint64_t>(now);
    Notification n{ms, std::string(title), std::string(body), ms};
    {
        std::lock_guard g(g_list_lock);
        g_list.push_front(n);
        // The 31st push drops the oldest entry from the back.
        while (g_list.size() > k_notification_limit) {
            g_list.pop_back();
        }
    }
    // Nothing pops up while the user asked for quiet or a game is in front; the list keeps it.
    if (do_not_disturb().load() || game_mode_active()) {
        return;
    }
    app.emit_json_text("notify://add", notification_json(n));
}

std::vector<Notification> notes_list() {
    std::lock_guard g(g_list_lock);
    return {g_list.begin(), g_list.end()};
}

void notes_clear() {
    std::lock_guard g(g_list_lock);
    g_list.clear();
}

std::atomic<bool>& do_not_disturb() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace shell::surface
