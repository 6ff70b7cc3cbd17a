// The owners of the looks' command rows.
#include <array>

#include "shell/commands/commands.h"
#include "shell/looks/list.h"
#include "shell/looks/looks.h"
#include "shell/looks/store.h"

namespace shell::looks {
namespace {

using commands::Call;
using commands::Reply;

Reply looks_list(const Call&) {
    return Reply::json_text(looks_json(list_looks()));
}

// The look argument, or the wrapper's invalid-argument text.
base::Result<settings::Look> look_arg(const Call& call) {
    auto look = settings::decode_look_value(call.args.value("look"));
    if (!look) {
        return base::err(commands::invalid_args_text(call.name, "look", look.error()));
    }
    return look;
}

Reply look_reply(const base::Result<settings::Look>& look) {
    if (!look) {
        return Reply::error(look.error());
    }
    return Reply::json_text(settings::look_to_json(*look));
}

Reply look_save(const Call& call) {
    auto look = look_arg(call);
    if (!look) {
        return Reply::error(look.error());
    }
    return look_reply(store_look(std::move(*look)));
}

Reply look_save_current_owner(const Call& call) {
    return look_reply(look_save_current(neighbours_for(call.app), call.args.text("name")));
}

Reply look_delete_owner(const Call& call) {
    if (auto r = look_delete(call.args.text("id")); !r) {
        return Reply::error(r.error());
    }
    return {};
}

}  // namespace

base::Status register_owners() {
    static constexpr std::array<commands::OwnerEntry, 4> k_owners = {{
        {"looks_list", looks_list},
        {"look_save", look_save},
        {"look_save_current", look_save_current_owner},
        {"look_delete", look_delete_owner},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::looks
