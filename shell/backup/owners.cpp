// The page commands of backups.
#include <array>

#include "shell/backup/backup.h"
#include "shell/commands/commands.h"
#include "shell/core/lifecycle.h"
#include "shell/wallpaper/setter.h"

namespace shell::backup {
namespace {

using commands::Call;
using commands::Reply;

Reply reply(const base::Result<Summary>& r) {
    if (!r) {
        return Reply::error(r.error());
    }
    return Reply(r->to_json());
}

Reply backup_export(const Call& call) {
    return reply(export_backup(call.args.text("path")));
}

Reply backup_import(const Call& call) {
    ImportNeighbours n;
    n.settings = core::settings_neighbours(call.app);
    n.set_wallpaper = [](const std::string& path) { return wallpaper::set_wallpaper(path); };
    return reply(import_backup(n, call.args.text("path")));
}

}  // namespace

base::Status register_owners() {
    static constexpr std::array<commands::OwnerEntry, 2> k_owners = {{
        {"backup_export", backup_export},
        {"backup_import", backup_import},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::backup
