/*
 * Registers the wallpaper commands group by group, in one fixed order, and gives the caller a
 * single status for the lot.
 */
#include "shell/wallpaper_art/owners.h"

#include "shell/wallpaper/lockscreen.h"
#include "shell/wallpaper/wallpaper.h"
#include "shell/wallpaper_art/backdrops.h"
#include "shell/wallpaper_art/generate.h"
#include "shell/wallpaper_web/live_library.h"
#include "shell/wallpaper_web/live_search.h"
#include "shell/wallpaper_web/photo_apply.h"
#include "shell/wallpaper_web/photo_search.h"
#include "shell/wallpaper_web/thumbs.h"
#include "shell/wallpaper_web/we_projects.h"

namespace shell::wallpaper {

// The first failure ends the run and is returned as it is; the groups before it are not
// unregistered, and the ones after it are not tried. With no earlier failure, the status is that
// of the last call, for the live wallpaper.
base::Status register_wallpaper(const settings::NeighboursFor& settings_neighbours) {
    if (auto r = register_backdrop_owners(); !r)
        return r;
    if (auto r = register_photo_search_owners(); !r)
        return r;
    if (auto r = register_photo_apply_owners(); !r)
        return r;
    if (auto r = register_thumb_owners(); !r)
        return r;
    if (auto r = register_live_search_owners(); !r)
        return r;
    if (auto r = register_live_library_owners(settings_neighbours); !r)
        return r;
    if (auto r = register_setter_owners(); !r)
        return r;
    if (auto r = register_lockscreen_owners(); !r)
        return r;
    if (auto r = register_we_project_owners(); !r)
        return r;
    return register_livewall_owners();
}

}  // namespace shell::wallpaper
