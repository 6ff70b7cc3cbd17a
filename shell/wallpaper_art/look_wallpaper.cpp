/*
 * Puts a look's picture on the desktop by choosing a route from the text in the wallpaper's
 * source, and finds and keeps photos for looks that search for one. Pictures made from theme
 * colours go to the generator, while files and photos pass through the filter before being set.
 * The theme is written after those steps succeed, so an early return leaves its kind and path
 * alone. A search hands its result or error to the same step as a fixed card, which turns a
 * failure into the theme's gradient. The photo found is stored for the next call.
 */
#include "shell/wallpaper_art/look_wallpaper.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/codec.h"
#include "base/file.h"
#include "shell/looks/look_state.h"
#include "shell/settings/look_files.h"
#include "shell/wallpaper/engine.h"
#include "shell/wallpaper/setter.h"
#include "shell/wallpaper_art/generate.h"
#include "shell/wallpaper_web/photo_apply.h"
#include "shell/wallpaper_web/photo_search.h"
#include "shell/widgets/widgetsets.h"

namespace shell::wallpaper {

namespace {

// Every read-change-write of looks.json in this process takes turns here.
std::mutex g_look_cards_lock;

// Text of nothing but whitespace gives "", which resolve_look_photo reads as having no keywords.
// For " rain " first is 1 and last is 4, so four characters are kept.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // The error_code overload answers false when the lookup fails, instead of throwing.
    return !path.empty() && std::filesystem::exists(std::filesystem::u8path(path), ec);
}

// Filters the picture for the look and shows it; the theme records it only when both worked.
base::Status show_image(const settings::LookWallpaper& wall, const std::string& source,
                        settings::Theme& theme) {
    auto shown = filter_wallpaper_image(wall, source, theme);
    if (!shown) {
        return base::err(shown.error());
    }
    if (auto set = set_wallpaper(*shown); !set) {
        return set;
    }
    theme.wallpaper.kind = "image";
    // The path recorded is the one shown: the filtered copy when a filter applied, not the source.
    theme.wallpaper.path = *shown;
    return {};
}

base::Status show_generated(const std::string& from, const std::optional<std::string>& to,
                            float angle, const char* kind, settings::Theme& theme) {
    // generate_wallpaper_png also sets the desktop, so no set_wallpaper call follows here.
    auto png = generate_wallpaper_png(from, to, angle);
    if (!png) {
        return base::err(png.error());
    }
    theme.wallpaper.kind = kind;
    theme.wallpaper.path = *png;
    return {};
}

// A photo that cannot be had (offline, nothing found) gives the theme's own gradient instead.
base::Status show_card(const settings::LookWallpaper& wall,
                       const base::Result<settings::Card>& card, settings::Theme& theme) {
    if (card) {
        if (auto file = download_card_image(*card)) {
            // Once the file is downloaded, an error from filtering or setting it is returned; the
            // gradient covers a missing card or a failed download.
            return show_image(wall, *file, theme);
        }
    }
    return generate_art_wallpaper(theme);
}

}  // namespace

base::Status apply_look_wallpaper(const settings::Look& look, const settings::LookWallpaper& wall,
                                  settings::Theme& theme) {
    const std::string& source = wall.source;
    if (source == "solid") {
        return show_generated(theme.wallpaper.color, std::nullopt, 0.0f, "solid", theme);
    }
    if (source == "gradient") {
        return show_generated(theme.wallpaper.gradientFrom, theme.wallpaper.gradientTo,
                              theme.wallpaper.gradientAngle, "gradient", theme);
    }
    if (source == "art") {
        return generate_art_wallpaper(theme);
    }
    if (source == "image") {
        return show_image(wall, wall.path, theme);
    }
    if (source == "photo") {
        if (!wall.card) {
            return base::err("this look has no photo");
        }
        return show_card(wall, *wall.card, theme);
    }
    if (source == "browser") {
        return show_card(wall, resolve_look_photo(look, false), theme);
    }
    if (source == "engine") {
        return apply_look_engine_wallpaper(wall.engineId);
    }
    return base::err("unknown wallpaper source " + source);
}

std::string look_cards_json(const std::map<std::string, settings::Card>& cards) {
    if (cards.empty()) {
        return "{}";
    }
    const auto& table = settings::codec_table(static_cast<const settings::Card*>(nullptr));
    std::string out = "{";
    bool first = true;
    for (const auto& [id, card] : cards) {
        // The separator goes before an entry, so the last one has no trailing comma.
        out += first ? "\n  " : ",\n  ";
        first = false;
        base::codec::append_json_string(out, id);
        out += ": ";
        base::codec::write_text(out, table, &card, base::codec::Layout::Pretty, 1);
    }
    out += "\n}";
    return out;
}

// The lock spans load, change and write; otherwise two callers could start from the same cards and
// the later write would drop the other's entry.
base::Status store_look_card(const std::string& look_id, const settings::Card& card) {
    std::lock_guard lock(g_look_cards_lock);
    auto cards = looks::load_look_cards();
    cards[look_id] = card;
    return base::write_file_atomic(looks::look_cards_path(), look_cards_json(cards));
}

base::Result<settings::Card> resolve_look_photo(const settings::Look& look, bool refresh) {
    if (!refresh && look.wallpaper.card && file_exists(look.wallpaper.card->thumb)) {
        return *look.wallpaper.card;
    }
    const std::string keyword = trim(look.wallpaper.keywords);
    auto found = wallbrowser_search(look.theme.accent, keyword, 1, refresh);
    // A failed first search counts as no results, so a look with keywords still gets its second
    // search.
    std::vector<settings::Card> cards = found ? std::move(*found) : std::vector<settings::Card>{};
    // Without keywords the first search already went by accent alone, so it is not repeated.
    if (cards.empty() && !keyword.empty()) {
        auto by_colour = wallbrowser_search(look.theme.accent, "", 1, true);
        if (!by_colour) {
            return base::err(by_colour.error());
        }
        cards = std::move(*by_colour);
    }
    if (cards.empty()) {
        return base::err("No matching wallpaper found right now.");
    }
    const settings::Card card = cards.front();
    // A failure to store is ignored in both branches, so the photo found is still returned.
    if (look.builtin) {
        (void)store_look_card(look.id, card);
    } else {
        // The look's file is also rewritten by the widget-set save: one at a time.
        std::lock_guard lock(widgets::looks_lock());
        if (auto path = settings::look_file_path(look.id)) {
            // The file is read again under the lock and just its card replaced, which keeps other
            // changes saved since look was loaded.
            if (auto stored = settings::read_look_file(*path)) {
                stored->wallpaper.card = card;
                (void)settings::save_look_file(*stored);
            }
        }
    }
    return card;
}

}  // namespace shell::wallpaper
