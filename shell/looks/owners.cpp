// The owners of the looks' command rows.
#include <array>

#include "shell/commands/commands.h"
#include "shell/looks/list.h"
#include "shell/looks/looks.h"

namespace shell::looks {
namespace {

using commands::Call;
using commands::Reply;

Reply looks_list(const Call&) {
    return Reply::json_text(looks_json(list_looks()));
}

}  // namespace

base::Status register_owners() {
    static constexpr std::array<commands::OwnerEntry, 1> k_owners = {{
        {"looks_list", looks_list},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::looks
