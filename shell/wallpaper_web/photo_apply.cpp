/*
 * Turns a photo card into a file on disk and from there into the desktop wallpaper or a stored
 * favourite, and keeps the Unsplash key. Applying and saving both go through download_card_image,
 * which names the file after the card's source and id, fetches it when absent and then sends the
 * Unsplash download notice. The command handlers decode their arguments, call these functions and
 * turn the result or its error into a reply. Favourites, key and wallpaper choice live in the
 * shared settings store and are changed through its update callback.
 */
#include "shell/wallpaper_web/photo_apply.h"

#include <system_error>

#include "base/codec.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/platform/services.h"
#include "shell/services/protect.h"
#include "shell/settings/save.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/setter.h"
#include "shell/wallpaper_web/photo_search.h"
#include "shell/wallpaper_web/web_client.h"

namespace shell::wallpaper {

namespace fs = std::filesystem;
using settings::Card;
using settings::Favourite;
using settings::Settings;

namespace {

// Scheme and authority (host and port) of an address, lower-cased; empty when it has none.
std::string origin_of(std::string_view url) {
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    const size_t end = url.find_first_of("/?#", scheme_end + 3);
    std::string origin(url.substr(0, end));
    for (char& c : origin)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only scheme and authority are left here, so an "@" means user information in front of the
    // host. Such an address gets no origin and so matches none.
    if (origin.find('@') != std::string::npos)
        return {};
    return origin;
}

void send_download_notice(const WebClient& client, const Card& card) {
    // The request carries the stored key in its header, so the address, which comes with the card,
    // must pass is_notice_address first. The notice is best effort: its outcome is dropped and
    // can't fail the download.
    if (card.source != "unsplash" || card.downloadLocation.empty() ||
        !is_notice_address(card.downloadLocation))
        return;
    auto key =
        services::unprotect_api_key(settings::load_settings().wallpaper.unsplashKeyProtected);
    (void)web_get(client, card.downloadLocation,
                  {{"Authorization", "Client-ID " + (key ? *key : std::string())}});
}

std::string favourite_json(const Favourite& f) {
    std::string out;
    base::codec::write_text(out, settings::codec_table(static_cast<const Favourite*>(nullptr)), &f,
                            base::codec::Layout::Compact);
    return out;
}

base::Result<Card> card_arg(const commands::Call& call) {
    return settings::decode_card_value(call.args.value("card"));
}

commands::Reply wb_apply(const commands::Call& call) {
    auto card = card_arg(call);
    if (!card)
        return commands::Reply::error(commands::invalid_args_text(call.name, "card", card.error()));
    auto applied = apply_card_wallpaper(*card);
    if (!applied)
        return commands::Reply::error(applied.error());
    std::string out = "{\"path\":";
    base::codec::append_json_string(out, applied->path);
    out += ",\"palette\":";
    // The palette is null when regeneration is switched off in the settings or when no palette
    // could be computed; the wallpaper has been set in both cases.
    out += applied->palette ? looks::palette_json(*applied->palette) : std::string("null");
    out += "}";
    return commands::Reply::json_text(std::move(out));
}

commands::Reply wb_save(const commands::Call& call) {
    auto card = card_arg(call);
    if (!card)
        return commands::Reply::error(commands::invalid_args_text(call.name, "card", card.error()));
    auto saved = save_card_favourite(*card);
    if (!saved)
        return commands::Reply::error(saved.error());
    return commands::Reply::json_text(favourite_json(*saved));
}

commands::Reply wb_remove_favourite(const commands::Call& call) {
    const std::string id = call.args.text("id");
    auto& store = settings::settings_store();
    uint64_t revision = 0;
    auto written = store.update(
        [&](Settings& s) {
            // An id that isn't in the list erases nothing and still gets the normal reply, the
            // whole stored settings. The image file stays on disk; only the list entry goes.
            std::erase_if(s.wallpaper.favourites, [&](const Favourite& f) { return f.id == id; });
            return true;
        },
        &revision);
    if (!written)
        return commands::Reply::error(written.error());
    return commands::Reply::json_text(settings::stored_settings_json(store.stored()));
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// Decodes one UTF-8 sequence at i (the text came through JSON, so it is valid UTF-8).
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length, and the masks below keep its payload bits. For the
    // bytes C2 A0, len is 2 and c is (0x02 << 6) | 0x20 = 0xA0, the no-break space.
    len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    // A sequence cut off by the end of the text counts as one byte, which avoids reading past the
    // end and still moves the loops of trim_unicode forward.
    if (i + len > s.size()) {
        len = 1;
        return b;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
    for (size_t k = 1; k < len; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    return c;
}

std::string trim_unicode(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t len = 0;
        if (!is_unicode_space(decode_at(s, begin, len)))
            break;
        begin += len;
    }
    // end moves behind each character that isn't a space, so inner spaces stay and trailing ones
    // fall away: "  a b  " gives begin 2, end 5 and "a b". Text of spaces alone leaves end at
    // begin, hence "".
    size_t end = begin;
    for (size_t i = begin; i < s.size();) {
        size_t len = 0;
        const bool space = is_unicode_space(decode_at(s, i, len));
        i += len;
        if (!space)
            end = i;
    }
    return std::string(s.substr(begin, end - begin));
}

commands::Reply set_unsplash_key(const commands::Call& call) {
    const std::string key = trim_unicode(call.args.text("key"));
    // Protection runs before the store is touched, so a failure here leaves the earlier key in
    // place.
    auto stored = services::protect_secret(key);
    if (!stored)
        return commands::Reply::error(stored.error());
    auto written = settings::settings_store().update([&](Settings& s) {
        s.wallpaper.unsplashKeyProtected = *stored;
        return true;
    });
    if (!written)
        return commands::Reply::error(written.error());
    return base::Json(!key.empty());
}

commands::Reply has_unsplash_key(const commands::Call&) {
    return base::Json(!settings::settings_snapshot()->wallpaper.unsplashKeyProtected.empty());
}

}  // namespace

std::string photo_extension(std::string_view full_url) {
    const size_t dot = full_url.rfind('.');
    std::string_view tail = dot == std::string_view::npos ? full_url : full_url.substr(dot + 1);
    // "/a.png?w=5" leaves "png". Text without a listed ending gets "jpg", which suits the Unsplash
    // addresses, since unsplash_result_card asks for fm=jpg.
    tail = tail.substr(0, tail.find('?'));
    for (std::string_view ext : {"jpg", "jpeg", "png", "webp"})
        if (tail == ext)
            return std::string(ext);
    return "jpg";
}

bool is_notice_address(std::string_view url) {
    if (url.substr(0, 8) != "https://")
        return false;
    // Whole origins are compared, so a longer host that merely begins with the service's name
    // doesn't match. The empty check keeps two addresses without an origin from counting as equal.
    const std::string origin = origin_of(url);
    return !origin.empty() &&
           origin == origin_of(platform::service_address(platform::Service::unsplash_api));
}

base::Result<std::string> download_card_image(const Card& card) {
    auto client = photo_http_client();
    if (!client)
        return base::err(client.error());
    const std::string ext = photo_extension(card.fullUrl);
    // Source and id come from the caller's card and become part of the path, so a separator in
    // them could lead out of the wallpapers folder.
    if (!is_plain_name_part(card.source) || !is_plain_name_part(card.id))
        return base::err("This photo can't be saved: its source or id isn't a plain file name.");
    const fs::path target =
        platform::data_subdir("wallpapers") / (card.source + "-" + card.id + "." + ext);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    // A status error counts as missing and leads to a fetch. A file already under this name is
    // reused, so applying and then saving one card downloads it once, though the notice below goes
    // out both times.
    if (ec || !fs::exists(status)) {
        if (auto done = download_to_file(*client, card.fullUrl, target); !done)
            return base::err(done.error());
    }
    send_download_notice(*client, card);
    return target.string();
}

base::Result<ApplyResult> apply_card_wallpaper(const Card& card) {
    auto path = download_card_image(card);
    if (!path)
        return base::err(path.error());
    // The desktop is changed before the settings, so a failure here leaves the stored wallpaper as
    // it was.
    if (auto done = set_wallpaper(*path); !done)
        return base::err(done.error());
    ApplyResult result{*path, std::nullopt};
    if (settings::load_settings().wallpaper.regeneratePalette) {
        if (auto palette = looks::image_palette(*path))
            result.palette = std::move(*palette);
    }
    // The wallpaper is on the desktop already; a failed write only leaves the page to save it.
    (void)settings::settings_store().update([&](Settings& s) {
        s.theme.wallpaper.kind = "image";
        s.theme.wallpaper.path = *path;
        return true;
    });
    return result;
}

base::Result<Favourite> save_card_favourite(const Card& card) {
    auto path = download_card_image(card);
    if (!path)
        return base::err(path.error());
    Favourite f{card.source + "-" + card.id,
                card.source,
                *path,
                card.thumb,
                card.author,
                card.authorUrl,
                card.pageUrl};
    auto written = settings::settings_store().update([&](Settings& s) {
        bool present = false;
        // Favourites are unique by id, "source-id". Saving the same card again leaves the stored
        // entry and its place in the list unchanged.
        for (const Favourite& e : s.wallpaper.favourites)
            present = present || e.id == f.id;
        if (!present)
            s.wallpaper.favourites.push_back(f);
        return true;
    });
    if (!written)
        return base::err(written.error());
    return f;
}

base::Status register_photo_apply_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"wb_apply", wb_apply},
        {"wb_save", wb_save},
        {"wb_remove_favourite", wb_remove_favourite},
        {"set_unsplash_key", set_unsplash_key},
        {"has_unsplash_key", has_unsplash_key},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
