// The owners of the rows whose whole work lies in the command interface itself: the program's
// version and the release of the "what's new" notes.
#include <array>

#include "shell/commands/commands.h"

namespace shell::commands {
namespace {

Reply app_version(const Call&) {
    return base::Json(std::string(k_app_version));
}

Reply whats_new_release(const Call&) {
    return base::Json(std::string(k_whats_new_release));
}

}  // namespace

base::Status register_own_owners() {
    static constexpr std::array<OwnerEntry, 2> k_owners = {{
        {"app_version", app_version},
        {"whats_new_release", whats_new_release},
    }};
    return register_owners(k_owners);
}

}  // namespace shell::commands
