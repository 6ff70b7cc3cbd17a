#pragma once
// Acting on one photo card: downloading it into the wallpapers folder (with the photo service's
// download notice), making it the wallpaper, keeping it as a favourite, and the stored key of
// the keyed photo service.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/looks/palette.h"
#include "shell/settings/look.h"
#include "shell/settings/settings.h"

namespace shell::wallpaper {

// "jpg", "jpeg", "png" or "webp" from the text after the address's last dot (cut at "?"), else
// "jpg".
std::string photo_extension(std::string_view full_url);
// Whether a download notice may go to url: https on the keyed photo service's own host.
bool is_notice_address(std::string_view url);

base::Result<std::string> download_card_image(const settings::Card& card);

struct ApplyResult {
    std::string path;
    std::optional<looks::Palette> palette;
};
base::Result<ApplyResult> apply_card_wallpaper(const settings::Card& card);
base::Result<settings::Favourite> save_card_favourite(const settings::Card& card);

// `wb_apply`, `wb_save`, `wb_remove_favourite`, `set_unsplash_key`, `has_unsplash_key`.
base::Status register_photo_apply_owners();

}  // namespace shell::wallpaper
