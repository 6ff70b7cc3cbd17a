// The command owners of the notification list, the quiet mode, the on-screen display and the
// tour.
#include <array>
#include <string>

#include "base/json.h"
#include "shell/commands/commands.h"
#include "shell/core/owners.h"
#include "shell/core/tour.h"
#include "shell/services/busy.h"
#include "shell/surface/notifications.h"
#include "shell/surface/osd.h"

namespace shell::core {
namespace {

using commands::Call;
using commands::Reply;

// Joins the notifications' ready-made JSON texts into an array by hand. A length above 1 means an
// item already follows the bracket, so a comma is due; an empty list gives [].
Reply notes_list_owner(const Call&) {
    std::string out = "[";
    for (const auto& n : surface::notes_list()) {
        if (out.size() > 1) {
            out += ',';
        }
        out += surface::notification_json(n);
    }
    out += ']';
    return Reply::json_text(std::move(out));
}

Reply notes_clear_owner(const Call&) {
    surface::notes_clear();
    return {};
}

Reply set_dnd(const Call& call) {
    surface::do_not_disturb().store(call.args.boolean("on"));
    return {};
}

// Quiet mode answers true at once, without asking whether the user is busy. Only when it is off
// can a failed busy check reach the caller as an error.
Reply sound_quiet(const Call&) {
    if (surface::do_not_disturb().load()) {
        return base::Json(true);
    }
    auto busy = services::user_busy();
    if (!busy.ok()) {
        return Reply::error(busy.error());
    }
    return base::Json(busy.value());
}

// With nothing to report the reply is an empty one, not an error.
Reply osd_last_owner(const Call&) {
    auto last = surface::osd_last();
    return last ? Reply::json_text(std::move(*last)) : Reply();
}

// Height and glow are optional: a missing height keeps the card's size, and a missing glow clears
// the stored key.
Reply tutorial_point_owner(const Call& call) {
    tutorial_point(call.app, call.args.text("spot"), call.args.opt_number("height"),
                   call.args.opt_text("glow"));
    return {};
}

// The label comes from the call itself, not its arguments, so the rectangle is converted with the
// calling window's position and scale.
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

// Each name here is the command that reaches the function beside it. The array's size is written
// out, so adding an entry means raising the count too.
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
