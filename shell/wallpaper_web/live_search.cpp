/*
 * Searches Pexels and Pixabay for videos with the user's stored keys and returns one mixed list.
 * For each service with a key, search_live_videos builds the address and add_service_answer
 * fetches and parses the reply, appending to shared lists of videos and errors. Reading a hit also
 * stores its thumbnail in the cache, so a search can make one more request per result. Errors
 * reach the caller only when no service gave a video. The key commands write and report the same
 * protected settings that each search reads afresh.
 */
#include "shell/wallpaper_web/live_search.h"
#include "base/utf.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/file.h"
#include "base/image.h"
#include "base/url_text.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/platform/services.h"
#include "shell/services/protect.h"
#include "shell/settings/store.h"
#include "shell/wallpaper_web/photo_search.h"
#include "shell/wallpaper_web/service_answers.h"

namespace shell::wallpaper {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t k_thumb_width = 480;
constexpr uint32_t k_thumb_height = 300;
constexpr int k_live_thumb_quality = 82;
constexpr std::string_view k_no_keys = "Add a free Pexels or Pixabay API key to browse videos.";

// Lets callers test the type of a member without first checking that it exists: a missing key or a
// non-object gives a shared null. Otherwise the reference points into the object passed in, which
// must outlive it.
const base::Json& live_member(const base::Json& object, std::string_view key) {
    static const base::Json null;
    if (!object.is_object())
        return null;
    auto it = object.find(key);
    return it != object.end() ? *it : null;
}

// Scheme and host of an absolute address, both lower-cased; nothing when it has no host.
std::optional<std::pair<std::string, std::string>> scheme_and_host(std::string_view url) {
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0)
        return std::nullopt;
    std::string scheme(url.substr(0, sep));
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    std::string_view authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority;
    // A bracketed IPv6 host contains colons of its own, so it ends at the bracket and not at a
    // colon: "[::1]:80" gives "[::1]".
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = host.substr(0, close + 1);
    } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty())
        return std::nullopt;
    std::string lower(host);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::pair{scheme, lower};
}

// Problems are added to errors under the service's name instead of being returned, so the caller
// can go on to the other service. The statuses that mean a rejected key differ between the two and
// are passed in as refused.
void add_service_answer(const WebClient& client, std::string_view name, const std::string& url,
                        const Headers& headers, std::initializer_list<long> refused,
                        std::string_view list_key, bool pexels, std::vector<Video>& videos,
                        std::vector<std::string>& errors) {
    const std::string prefix = std::string(name) + ": ";
    auto reply = web_get(client, url, headers);
    if (!reply) {
        errors.push_back(prefix + reply.error());
        return;
    }
    if (std::find(refused.begin(), refused.end(), reply->status) != refused.end()) {
        errors.push_back(std::string(name) + " didn't accept the API key.");
        return;
    }
    if (!reply->ok()) {
        errors.push_back(prefix + "HTTP " + status_text(reply->status));
        return;
    }
    base::Json json;
    // Json::parse throws on malformed text; catching it here turns a broken body into one more
    // error entry and keeps videos found earlier.
    try {
        json = base::Json::parse(reply->body);
    } catch (const base::Json::exception& e) {
        errors.push_back(prefix + e.what());
        return;
    }
    const base::Json& list = live_member(json, list_key);
    // Valid JSON without the expected list adds neither a video nor an error, so it looks like a
    // search with no results.
    if (!list.is_array())
        return;
    for (const base::Json& hit : list) {
        // A hit that can't be read is skipped and the rest are still used. The parsers may fetch a
        // thumbnail, so hits are handled one after another with a request in between.
        auto video = pexels ? parse_pexels_video(client, hit) : parse_pixabay_video(client, hit);
        if (video)
            videos.push_back(std::move(*video));
    }
}

commands::Reply live_search(const commands::Call& call) {
    auto videos = search_live_videos(call.args.text("q"),
                                     static_cast<uint32_t>(call.args.unsigned_integer("page")));
    if (!videos)
        return commands::Reply::error(videos.error());
    return commands::Reply::json_text(videos_json(*videos));
}

// Reports whether each key can be used, Pexels first, and never the key itself.
commands::Reply live_keys(const commands::Call&) {
    const auto [pexels, pixabay] = live_key_status();
    return base::Json::array({pexels, pixabay});
}

// A key that is empty after trimming clears the stored one, because stored then remains an empty
// string.
commands::Reply live_set_key(const commands::Call& call) {
    const std::string provider = call.args.text("provider");
    if (provider != "pexels" && provider != "pixabay")
        return commands::Reply::error("unknown provider");
    const std::string key(base::trim_ascii_space(call.args.text("key")));
    std::string stored;
    if (!key.empty()) {
        // Done before the settings are opened for writing, so a failure here leaves the earlier
        // key as it was. Only the protected form is written.
        auto protected_key = services::protect_secret(key);
        if (!protected_key)
            return commands::Reply::error(protected_key.error());
        stored = std::move(*protected_key);
    }
    auto written = settings::settings_store().update([&](settings::Settings& s) {
        (provider == "pexels" ? s.liveBrowser.pexelsKeyProtected
                              : s.liveBrowser.pixabayKeyProtected) = stored;
        return true;
    });
    if (!written)
        return commands::Reply::error(written.error());
    return base::Json();
}

}  // namespace

// Starts from the photo search's client and replaces its user agent and timeout.
// download_live_video uses this client too, so a change here affects downloads as well as
// searches.
base::Result<WebClient> live_http_client() {
    auto client = photo_http_client();
    if (!client)
        return client;
    client->user_agent = k_live_user_agent;
    client->timeout_ms = k_live_timeout_ms;
    return client;
}

// Used for thumbnails here and for the video address in download_live_video. A provider name other
// than "pexels" is compared with the Pixabay domain, so callers must settle the name first.
bool is_provider_url(std::string_view url, std::string_view provider) {
    const auto parts = scheme_and_host(url);
    if (!parts || parts->first != "https")
        return false;
    const auto domain = scheme_and_host(
        platform::service_address(provider == "pexels" ? platform::Service::pexels_domain
                                                       : platform::Service::pixabay_domain));
    if (!domain)
        return false;
    const std::string& host = parts->second;
    const std::string& d = domain->second;
    // Accepts the domain itself or a subdomain. The dot test is what stops a plain suffix match:
    // for the domain a.net, "v.a.net" passes, while "xa.net" and "a.net.b" fail. The size test
    // also refuses a host with nothing before the dot.
    return host == d || (host.size() > d.size() + 1 && host.ends_with(d) &&
                         host[host.size() - d.size() - 1] == '.');
}

// Loads the settings on each call, so a newly set key works from the next search. A stored key
// that can't be unprotected is treated like no key.
std::optional<std::string> load_live_key(std::string_view provider) {
    const settings::Settings s = settings::load_settings();
    const std::string& stored =
        provider == "pexels" ? s.liveBrowser.pexelsKeyProtected : s.liveBrowser.pixabayKeyProtected;
    if (stored.empty())
        return std::nullopt;
    auto key = services::unprotect_api_key(stored);
    if (!key || key->empty())
        return std::nullopt;
    return *key;
}

std::pair<bool, bool> live_key_status() {
    const bool pexels = load_live_key("pexels").has_value();
    return {pexels, load_live_key("pixabay").has_value()};
}

// Returns the cached file's path, or an empty string on any failure. A missing picture therefore
// never removes a video from the results.
std::string cache_live_thumb(const WebClient& client, std::string_view source, std::string_view id,
                             const std::string& image_url) {
    // Both values go into the file name, so they are checked before the path is built.
    if (!is_plain_name_part(source) || !is_plain_name_part(id))
        return {};
    const fs::path file = platform::data_subdir("cache\\thumbs") /
                          ("live-" + std::string(source) + "-" + std::string(id) + ".jpg");
    std::error_code ec;
    // A file already there ends the work before the image address is checked or requested.
    // symlink_status looks at the entry itself, so a link counts as present even if its target is
    // gone.
    const fs::file_status status = fs::symlink_status(file, ec);
    if (!ec && fs::exists(status))
        return file.string();
    if (!is_provider_url(image_url, source))
        return {};
    auto reply = web_get(client, image_url);
    if (!reply || !reply->ok())
        return {};
    const auto type = reply->header("content-type");
    if (!type || type->size() < 6 || !type->starts_with("image/"))
        return {};
    for (unsigned char c : *type)
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return {};
    base::image::DecodeOptions options;
    options.fit_width = k_thumb_width;
    options.fit_height = k_thumb_height;
    auto decoded = base::image::decode(reply->body, options);
    if (!decoded)
        return {};
    // The final size is worked out from the dimensions the decoder actually returned, against the
    // same 480 by 300 box.
    const auto size =
        base::image::fit_size(decoded->width, decoded->height, k_thumb_width, k_thumb_height);
    auto jpeg = base::image::encode_jpeg(
        base::image::resize_area(*decoded, size.width, size.height), k_live_thumb_quality);
    // The existence test above takes whatever has this name as finished, so the picture must
    // appear there whole or not at all.
    if (!jpeg || !base::write_file_atomic(file, *jpeg))
        return {};
    return file.string();
}

std::optional<Video> parse_pexels_video(const WebClient& client, const base::Json& hit) {
    auto read = read_pexels_hit(hit);
    if (!read)
        return std::nullopt;
    // Filled in after the hit is read, because the cache name needs its id. If it comes back
    // empty, the video is still returned.
    read->video.thumb = cache_live_thumb(client, "pexels", read->video.id, read->image);
    return std::move(read->video);
}

std::optional<Video> parse_pixabay_video(const WebClient& client, const base::Json& hit) {
    auto read = read_pixabay_hit(hit, platform::service_address(platform::Service::pixabay));
    if (!read)
        return std::nullopt;
    read->video.thumb = cache_live_thumb(client, "pixabay", read->video.id, read->image);
    return std::move(read->video);
}

base::Result<std::vector<Video>> search_live_videos(std::string_view query, uint32_t page) {
    // Page 0 is treated as the first page, since live_search passes the caller's number on
    // unchanged.
    const std::string p = std::to_string(page == 0 ? 1 : page);
    auto client = live_http_client();
    if (!client)
        return base::err(client.error());
    std::vector<Video> videos;
    std::vector<std::string> errors;
    if (auto key = load_live_key("pexels")) {
        const std::string base = platform::service_address(platform::Service::pexels_api);
        // A blank query, spaces included, asks for the popular list, because there is nothing to
        // search for. Only this service's address switches; Pixabay gets the same query as its q
        // value even when blank.
        const std::string url =
            base::trim_ascii_space(query).empty()
                ? base + "/videos/popular?per_page=15&page=" + p
                : base + "/videos/search?query=" + base::percent_encode(query, "-._~", true) +
                      "&per_page=15&page=" + p + "&orientation=landscape";
        add_service_answer(*client, "Pexels", url, {{"Authorization", *key}}, {401, 403}, "videos",
                           true, videos, errors);
    }
    if (auto key = load_live_key("pixabay")) {
        // This service takes its key inside the address, so it is percent-encoded like the query;
        // Pexels gets its key in a header instead.
        const std::string url = platform::service_address(platform::Service::pixabay) +
                                "/api/videos/?key=" + base::percent_encode(*key, "-._~", true) +
                                "&q=" + base::percent_encode(query, "-._~", true) +
                                "&per_page=20&page=" + p + "&safesearch=true";
        add_service_answer(*client, "Pixabay", url, {}, {400, 401}, "hits", false, videos, errors);
    }
    // A failure of one service goes unmentioned when the other delivered videos. With none at all,
    // the collected errors are joined by spaces into one message.
    if (videos.empty()) {
        if (!errors.empty()) {
            std::string joined;
            for (const auto& e : errors)
                joined += (joined.empty() ? "" : " ") + e;
            return base::err(joined);
        }
        const auto [pexels, pixabay] = live_key_status();
        // No videos and no errors can mean that nothing was asked. Without a usable key the user
        // is told to add one; with a key it is a genuine empty result.
        if (!pexels && !pixabay)
            return base::err(std::string(k_no_keys));
        prune_thumb_cache();
        return videos;
    }
    std::vector<Video> first, others, merged;
    for (Video& v : videos)
        (v.source == "pexels" ? first : others).push_back(std::move(v));
    // Takes turns between the services, Pexels first, so neither fills the top of the list. Pexels
    // [a, b, c] and Pixabay [x] give a, x, b, c; each service's own order is kept.
    for (size_t i = 0; i < first.size() || i < others.size(); ++i) {
        if (i < first.size())
            merged.push_back(std::move(first[i]));
        if (i < others.size())
            merged.push_back(std::move(others[i]));
    }
    // Comes after the parsers have written this search's thumbnails, so the pruning sees them too.
    prune_thumb_cache();
    return merged;
}

base::Status register_live_search_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {
        {"live_search", live_search},
        {"live_keys", live_keys},
        {"live_set_key", live_set_key},
    };
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
