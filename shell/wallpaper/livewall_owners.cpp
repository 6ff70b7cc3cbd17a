// The live wallpaper's command: the file its view plays.
#include "shell/commands/commands.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/wallpaper.h"

namespace shell::wallpaper {
namespace {

commands::Reply livewall_source(const commands::Call&) {
    return base::Json(settings::load_settings().wallpaper.livePath);
}

}  // namespace

base::Status register_livewall_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {{"livewall_source", livewall_source}};
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
