// The page commands of backups.
#include <array>

#include "shell/backup/backup.h"
#include "shell/commands/commands.h"
#include "shell/settings/apply.h"
#include "shell/wallpaper/setter.h"

namespace shell::backup {
namespace {

using commands::Call;
using commands::Reply;

// The slot is created on first use and never destroyed, so code that still runs while the process
// exits can't meet a dead object. register_owners fills it and backup_import reads it.
settings::NeighboursSlot& settings_neighbours_slot() {
    static settings::NeighboursSlot& slot = *new settings::NeighboursSlot();
    return slot;
}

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
    // The neighbours are made anew for each call, from the app that sent the command.
    n.settings = settings_neighbours_slot()(call.app);
    n.set_wallpaper = [](const std::string& path) { return wallpaper::set_wallpaper(path); };
    return reply(import_backup(n, call.args.text("path")));
}

}  // namespace

// The slot is filled before the commands are registered, so an import can't arrive and find it
// empty.
base::Status register_owners(settings::NeighboursFor settings_neighbours) {
    // Kept with the registered owners: emptying the rows takes it back.
    commands::keep_with_owners(settings_neighbours_slot().give(std::move(settings_neighbours)));
    static constexpr std::array<commands::OwnerEntry, 2> k_owners = {{
        {"backup_export", backup_export},
        {"backup_import", backup_import},
    }};
    return commands::register_owners(k_owners);
}

}  // namespace shell::backup
