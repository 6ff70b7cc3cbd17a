/*
 * Keeps the recent notifications in memory and answers the pages' commands about them, about quiet
 * mode, the on-screen display and the tutorial. A pushed notification always enters the list, and
 * is announced to the pages only when neither quiet mode nor game mode is on. The list is guarded
 * by one lock, while quiet mode is a separate atomic flag. The command handlers are thin wrappers
 * that become reachable once the owner table is registered.
 */
#include "shell/core/notifications.h"

#include <array>
#include <deque>
#include <mutex>

#include "base/json.h"
#include "base/time.h"
#include "framework/app.h"
#include "shell/commands/commands.h"
#include "shell/core/foreground.h"
#include "shell/core/osd.h"
#include "shell/core/tour.h"
#include "shell/services/busy.h"

namespace shell::core {
namespace {

using commands::Call;
using commands::Reply;

std::mutex g_list_lock;
std::deque<Notification> g_list;  // newest first

Reply notes_list_owner(const Call&) {
    std::string out = "[";
    for (const auto& n : notes_list()) {
        // A length above 1 means something follows the opening bracket, so the comma falls between
        // items only; an empty list gives "[]".
        if (out.size() > 1) {
            out += ',';
        }
        out += notification_json(n);
    }
    out += ']';
    return Reply::json_text(std::move(out));
}

Reply notes_clear_owner(const Call&) {
    notes_clear();
    return {};
}

Reply set_dnd(const Call& call) {
    do_not_disturb().store(call.args.boolean("on"));
    return {};
}

Reply sound_quiet(const Call&) {
    // Quiet mode answers true without asking the system. Otherwise a failed query is returned as
    // an error, so the page can tell it from "not busy".
    if (do_not_disturb().load()) {
        return base::Json(true);
    }
    auto busy = services::user_busy();
    if (!busy.ok()) {
        return Reply::error(busy.error());
    }
    return base::Json(busy.value());
}

Reply osd_last_owner(const Call&) {
    auto last = osd_last();
    // An empty reply stands for nothing having been shown yet; otherwise the stored JSON text is
    // passed on as it is.
    return last ? Reply::json_text(std::move(*last)) : Reply();
}

Reply tutorial_point_owner(const Call& call) {
    tutorial_point(call.app, call.args.text("spot"), call.args.opt_number("height"),
                   call.args.opt_text("glow"));
    return {};
}

Reply tutorial_anchor_owner(const Call& call) {
    tutorial_anchor(call.app, call.label, call.args.number("x"), call.args.number("y"),
                    call.args.number("w"), call.args.number("h"));
    return {};
}

Reply tutorial_finish_owner(const Call& call) {
    auto done = tutorial_finish(call.app);
    if (!done.ok()) {
        return Reply::error(done.error());
    }
    return {};
}

Reply tutorial_replay_owner(const Call& call) {
    tutorial_replay(call.app, tour_ops(call.app));
    return {};
}

}  // namespace

std::string notification_json(const Notification& n) {
    // Title and body go through the JSON writer, which adds the quotes and escapes; the two
    // numbers need neither.
    return "{\"id\":" + std::to_string(n.id) +
           ",\"title\":" + base::dump_compact(base::Json(n.title)) +
           ",\"body\":" + base::dump_compact(base::Json(n.body)) +
           ",\"ts\":" + std::to_string(n.ts) + "}";
}

void push_notification(fw::App& app, std::string_view title, std::string_view body) {
    const int64_t now = base::now_ms();
    // A clock before 1970 gives a negative time, which the cast would turn into a huge number, so
    // it becomes 0. The result serves as both id and timestamp.
    const uint64_t ms = now < 0 ? 0 : static_cast<uint64_t>(now);
    Notification n{ms, std::string(title), std::string(body), ms};
    {
        std::lock_guard g(g_list_lock);
        // New entries go in front, so trimming at the back drops the oldest. The list gets a copy
        // because the event below still needs the notification.
        g_list.push_front(n);
        while (g_list.size() > k_notification_limit) {
            g_list.pop_back();
        }
    }
    // Nothing pops up while the user asked for quiet or a game is in front; the list keeps it.
    if (do_not_disturb().load() || game_mode_active()) {
        return;
    }
    // Sent after the lock is released, so a listener that asks for the list in response does not
    // wait on this thread.
    app.emit_json_text("notify://add", notification_json(n));
}

// Returns a copy taken under the lock, which lets callers build their JSON without holding up a
// push.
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

base::Status register_watcher_owners() {
    static constexpr std::array<commands::OwnerEntry, 9> k_owners = {{
        {"notes_list", notes_list_owner},
        {"notes_clear", notes_clear_owner},
        {"set_dnd", set_dnd},
        {"sound_quiet", sound_quiet},
        {"osd_last", osd_last_owner},
        {"tutorial_point", tutorial_point_owner},
        {"tutorial_anchor", tutorial_anchor_owner},
        {"tutorial_finish", tutorial_finish_owner},
        {"tutorial_replay", tutorial_replay_owner},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::core
