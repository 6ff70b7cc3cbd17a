#pragma once
// A look's desktop picture: made from its wallpaper's source (generated, a file, a photo card, a
// search by keywords, a Wallpaper Engine project), and the photos found for built-in looks kept
// in state\looks.json.
#include <map>
#include <string>

#include "base/result.h"
#include "shell/settings/look.h"
#include "shell/settings/settings.h"

namespace shell::wallpaper {

// Sets the look's wallpaper and records what it set in theme.wallpaper (kind and path); on an
// error the theme keeps its wallpaper fields.
base::Status apply_look_wallpaper(const settings::Look& look, const settings::LookWallpaper& wall,
                                  settings::Theme& theme);
// The look's photo: its kept card while that card's thumbnail is on disk (unless refresh), else
// a search by its keywords and accent, then by the accent alone; the card found is kept with the
// look.
base::Result<settings::Card> resolve_look_photo(const settings::Look& look, bool refresh);
// Writes the card of one built-in look into looks.json, one whole file at a time under a lock.
base::Status store_look_card(const std::string& look_id, const settings::Card& card);
// The text looks.json holds for these cards.
std::string look_cards_json(const std::map<std::string, settings::Card>& cards);

}  // namespace shell::wallpaper
