#pragma once
// The photos behind the settings window: one per built-in look, the one nearest the theme's
// colours unless the user chose one, downloaded once into the data folder's backdrops folder.
#include <string>

#include "base/result.h"
#include "shell/looks/builtin.h"
#include "shell/settings/look.h"

namespace shell::wallpaper {

// The chosen photo when backdrop names one exactly, else the row whose look's accent and
// background are nearest (redmean) to the theme's; never fails.
const looks::LookBackdrop& pick_backdrop(const settings::BackdropLook& theme);

struct Backdrop {
    std::string path;
    std::string author;
    std::string page_url;
};
// The picked photo's local file, downloaded first when it is not there yet.
base::Result<Backdrop> settings_backdrop(const settings::BackdropLook& theme);

// `settings_backdrop` and `backdrop_list`.
base::Status register_backdrop_owners();

}  // namespace shell::wallpaper
