// The owners of the cursor and sound scheme rows.
#include <array>

#include "shell/commands/commands.h"
#include "shell/looks/cursors.h"
#include "shell/looks/schemes.h"
#include "shell/looks/sounds.h"
#include "shell/services/journal.h"

namespace shell::looks {
namespace {

using commands::Call;
using commands::Reply;

// Success is an empty reply; a failure passes on the status's own text.
Reply status_reply(const base::Status& s) {
    return s ? Reply() : Reply::error(s.error());
}

Reply cursors_apply_owner(const Call&) {
    return status_reply(apply_cursor_scheme());
}

Reply cursors_off_owner(const Call&) {
    return status_reply(cursors_off());
}

Reply cursors_state_owner(const Call&) {
    // The journal decides, not the registry, so cursors changed elsewhere in Windows still count
    // as on while the entry is open.
    return base::Json(services::has_open_change("cursors"));
}

Reply cursor_previews_owner(const Call&) {
    auto previews = cursor_previews_json();
    if (!previews) {
        return Reply::error(previews.error());
    }
    // Moved out, as the previews hold seventeen encoded pictures that would be costly to copy.
    return std::move(*previews);
}

Reply sound_scheme_plan_owner(const Call&) {
    return sound_scheme_plan();
}

Reply sound_scheme_apply_owner(const Call&) {
    return status_reply(apply_sound_scheme());
}

}  // namespace

base::Status register_scheme_owners() {
    // Static, so the table remains valid after this function returns. The names are what callers
    // use, so renaming one breaks its command.
    static constexpr std::array<commands::OwnerEntry, 6> k_owners = {{
        {"cursors_apply", cursors_apply_owner},
        {"cursors_off", cursors_off_owner},
        {"cursors_state", cursors_state_owner},
        {"cursor_previews", cursor_previews_owner},
        {"sound_scheme_plan", sound_scheme_plan_owner},
        {"sound_scheme_apply", sound_scheme_apply_owner},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::looks
