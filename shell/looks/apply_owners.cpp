// The page commands of applying and undoing looks, the fade window's source and the automatic
// day and night look.
#include <array>

#include "shell/commands/commands.h"
#include "shell/looks/apply.h"
#include "shell/looks/autolook.h"
#include "shell/looks/looks.h"

namespace shell::looks {
namespace {

using commands::Call;
using commands::Reply;

Reply look_apply(const Call& call) {
    auto look = settings::decode_look_value(call.args.value("look"));
    if (!look) {
        return Reply::error(commands::invalid_args_text(call.name, "look", look.error()));
    }
    auto undo = apply_look(neighbours_for(call.app), *look);
    if (!undo) {
        return Reply::error(undo.error());
    }
    // The record is not kept here: the caller receives it as JSON and hands it in again as the
    // "undo" argument of look_undo.
    return Reply::json_text(undo_info_json(*undo));
}

Reply look_undo(const Call& call) {
    auto undo = read_undo_info(call.args.value("undo"));
    if (!undo) {
        return Reply::error(undo.error());
    }
    if (auto done = undo_look(neighbours_for(call.app), *undo); !done) {
        return Reply::error(done.error());
    }
    return {};
}

Reply fade_source_owner(const Call&) {
    return base::Json(fade_source());
}

Reply auto_look_check(const Call& call) {
    // With the marker gone, the step applies the wanted look even if it was applied before. The
    // step returns nothing, so a failed apply still gives an empty reply here.
    clear_autolook_state();
    auto_look_tick(neighbours_for(call.app));
    return {};
}

Reply auto_look_sun_owner(const Call& call) {
    auto times = auto_look_sun(neighbours_for(call.app));
    if (!times) {
        // No stored place or no clock reading is an empty reply, not an error.
        return {};
    }
    return Reply::json_text(sun_times_json(*times));
}

Reply auto_look_city_owner(const Call& call) {
    // More than a lookup: it stores the city, turns the sun times on and runs a step, which may
    // apply a look before the reply goes out.
    auto times = auto_look_city(neighbours_for(call.app), call.args.text("city"));
    if (!times) {
        return Reply::error(times.error());
    }
    return Reply::json_text(sun_times_json(*times));
}

}  // namespace

base::Status register_apply_owners() {
    // A further entry needs the size raised with it, or the table does not compile.
    static constexpr std::array<commands::OwnerEntry, 6> k_owners = {{
        {"look_apply", look_apply},
        {"look_undo", look_undo},
        {"fade_source", fade_source_owner},
        {"auto_look_check", auto_look_check},
        {"auto_look_sun", auto_look_sun_owner},
        {"auto_look_city", auto_look_city_owner},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::looks
