/*
 * Searches Pexels and Pixabay for videos and keeps the user's API keys for them. A search asks
 * each service whose key can be read, turns the JSON hits into Video entries, fetches their
 * thumbnails into a disk cache on the way and interleaves the two lists. Failures of a service are
 * collected as text and reach the caller only when no video was found at all. Keys are protected
 * before they go into the settings and unprotected again when they are loaded. The commands
 * registered at the end expose the search, the key status and the storing of a key.
 */
#include "shell/wallpaper/live_search.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/file.h"
#include "base/image.h"
#include "shell/account/account_session.h"
#include "shell/commands/commands.h"
#include "shell/platform/platform.h"
#include "shell/platform/services.h"
#include "shell/settings/store.h"
#include "shell/wallpaper/photo_search.h"
#include "shell/wallpaper/protect.h"

namespace shell::wallpaper {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t k_thumb_width = 480;
constexpr uint32_t k_thumb_height = 300;
constexpr int k_live_thumb_quality = 82;
constexpr std::string_view k_no_keys = "Add a free Pexels or Pixabay API key to browse videos.";

// Answers a shared null for a missing key or a value that is no object, so lookups can be chained
// without checks in between. The reference otherwise points into the object passed in, which must
// outlive it.
const base::Json& live_member(const base::Json& object, std::string_view key) {
    static const base::Json null;
    if (!object.is_object())
        return null;
    auto it = object.find(key);
    return it != object.end() ? *it : null;
}
std::string live_text(const base::Json& object, std::string_view key) {
    const base::Json& v = live_member(object, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}
// Takes whole numbers from zero up, whether the JSON value is held as signed or unsigned. Negative
// numbers, fractions and numbers written as text give nothing.
std::optional<uint64_t> integer_of(const base::Json& v) {
    if (v.is_number_unsigned())
        return v.get<uint64_t>();
    if (v.is_number_integer() && v.get<int64_t>() >= 0)
        return static_cast<uint64_t>(v.get<int64_t>());
    return std::nullopt;
}
uint32_t u32_of(const base::Json& v) {
    return static_cast<uint32_t>(integer_of(v).value_or(0));
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// Text of nothing but white space comes out empty: the first loop runs to the end and leaves the
// second nothing to do.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b]))
        ++b;
    while (e > b && is_space(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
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
    // The authority ends at the first slash, question mark or hash. Cutting there first keeps an @
    // or a colon in the path from being taken for part of the host.
    std::string_view authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority;
    // An IPv6 host is full of colons, so it is taken up to its closing bracket, and only other
    // hosts are cut at the port's colon.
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

// Makes a title from the last part of the page address: a path ending in /waves-on-shore-123/
// loses its slash, then the number, then the hyphen left behind, and becomes "waves on shore". A
// last part made of digits alone gives an empty title.
std::string pexels_title(std::string url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    if (const size_t cut = url.rfind('/'); cut != std::string::npos)
        url = url.substr(cut + 1);
    while (!url.empty() && std::isdigit(static_cast<unsigned char>(url.back())))
        url.pop_back();
    while (!url.empty() && url.back() == '-')
        url.pop_back();
    std::replace(url.begin(), url.end(), '-', ' ');
    return url;
}

// Asks one service and appends its videos or one error text. Errors are collected instead of
// returned so that the other service's videos can still be shown. The statuses in refused are
// those this service is taken to give for a bad key, and they must be tested before the general
// HTTP check to get their own message.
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
    try {
        json = base::Json::parse(reply->body);
    } catch (const base::Json::exception& e) {
        errors.push_back(prefix + e.what());
        return;
    }
    const base::Json& list = live_member(json, list_key);
    // An answer without the expected list counts as no hits, not as an error.
    if (!list.is_array())
        return;
    for (const base::Json& hit : list) {
        auto video = pexels ? parse_pexels_video(client, hit) : parse_pixabay_video(client, hit);
        // A hit that lacks an id or a usable video file is left out without spoiling the rest of
        // the answer.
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

commands::Reply live_keys(const commands::Call&) {
    const auto [pexels, pixabay] = live_key_status();
    return base::Json::array({pexels, pixabay});
}

commands::Reply live_set_key(const commands::Call& call) {
    const std::string provider = call.args.text("provider");
    if (provider != "pexels" && provider != "pixabay")
        return commands::Reply::error("unknown provider");
    // A key of only white space is trimmed to nothing and skips the protection; the empty text is
    // then stored, which removes the key, as load_live_key takes empty for none.
    const std::string key = trim(call.args.text("key"));
    std::string stored;
    if (!key.empty()) {
        auto protected_key = account::protect_secret(key);
        // Returns before the settings are touched, so a key that can't be protected leaves the
        // stored one as it was.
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

// Builds on the photo search's client and replaces only its user agent and timeout.
base::Result<WebClient> live_http_client() {
    auto client = photo_http_client();
    if (!client)
        return client;
    client->user_agent = k_live_user_agent;
    client->timeout_ms = k_live_timeout_ms;
    return client;
}

bool is_provider_url(std::string_view url, std::string_view provider) {
    const auto parts = scheme_and_host(url);
    if (!parts || parts->first != "https")
        return false;
    const auto domain = scheme_and_host(core::service_address(
        provider == "pexels" ? core::Service::pexels_domain : core::Service::pixabay_domain));
    if (!domain)
        return false;
    const std::string& host = parts->second;
    const std::string& d = domain->second;
    // Accepts the domain itself or a name below it. For example.com, images.example.com passes,
    // while badexample.com fails because the character before the matching end is no dot.
    return host == d || (host.size() > d.size() + 1 && host.ends_with(d) &&
                         host[host.size() - d.size() - 1] == '.');
}

// Encodes a value for a query string, where a space may be written as a plus sign: "a b&c" becomes
// a+b%26c. Other characters are encoded byte by byte, so a UTF-8 é becomes %C3%A9. The loop
// variable has to be unsigned, as a negative char would index outside the digits.
std::string url_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xf];
        }
    }
    return out;
}

std::optional<std::string> load_live_key(std::string_view provider) {
    const settings::Settings s = settings::load_settings();
    // Refers into the local copy of the settings, which therefore has to stay alive until the key
    // is unprotected.
    const std::string& stored =
        provider == "pexels" ? s.liveBrowser.pexelsKeyProtected : s.liveBrowser.pixabayKeyProtected;
    if (stored.empty())
        return std::nullopt;
    auto key = unprotect_api_key(stored);
    // A stored key that can't be unprotected is treated like a missing one, so live_key_status
    // reports keys that can be used, not merely ones that are stored.
    if (!key || key->empty())
        return std::nullopt;
    return *key;
}

std::pair<bool, bool> live_key_status() {
    const bool pexels = load_live_key("pexels").has_value();
    return {pexels, load_live_key("pixabay").has_value()};
}

// Gives the path of a video's cached thumbnail, fetching it on first use. Every failure gives an
// empty path, and the callers keep the video without a picture.
std::string cache_live_thumb(const WebClient& client, std::string_view source, std::string_view id,
                             const std::string& image_url) {
    // Both parts go into the file name, so they are checked before a path is built from them.
    if (!is_plain_name_part(source) || !is_plain_name_part(id))
        return {};
    const fs::path file = core::data_subdir("cache\\thumbs") /
                          ("live-" + std::string(source) + "-" + std::string(id) + ".jpg");
    std::error_code ec;
    // Looks at the entry itself without following a link. Anything already standing under this
    // name is answered at once, with no request and no look at its content.
    const fs::file_status status = fs::symlink_status(file, ec);
    if (!ec && fs::exists(status))
        return file.string();
    // The address comes from the service's answer, so it is fetched only over https and from the
    // provider's own domain.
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
    // The decoded picture may still differ from the thumbnail's bounds, so the final size is
    // worked out from its real width and height.
    const auto size =
        base::image::fit_size(decoded->width, decoded->height, k_thumb_width, k_thumb_height);
    auto jpeg = base::image::encode_jpeg(
        base::image::resize_area(*decoded, size.width, size.height), k_live_thumb_quality);
    // Since the check above accepts any existing file, a partly written one would be shown from
    // then on; hence the atomic write.
    if (!jpeg || !base::write_file_atomic(file, *jpeg))
        return {};
    return file.string();
}

std::optional<Video> parse_pexels_video(const WebClient& client, const base::Json& hit) {
    const auto id = integer_of(live_member(hit, "id"));
    if (!id)
        return std::nullopt;
    const base::Json& files = live_member(hit, "video_files");
    if (!files.is_array())
        return std::nullopt;
    std::vector<std::pair<uint64_t, const base::Json*>> candidates;
    for (const base::Json& f : files) {
        if (live_text(f, "file_type") != "video/mp4" || !live_member(f, "link").is_string())
            continue;
        const auto w = integer_of(live_member(f, "width"));
        // The lowest key wins, which prefers 1920 pixels, then the nearest smaller width, then the
        // nearest larger one: 1920 gives 0, 1280 gives 640 and 3840 gives 13840. An unknown width
        // gets 1920, behind every known width from 1 to 1920 but ahead of the larger ones.
        const uint64_t key = !w ? 1920 : *w <= 1920 ? 1920 - *w : *w + 10000;
        candidates.emplace_back(key, &f);
    }
    if (candidates.empty())
        return std::nullopt;
    // The stable sort keeps the service's own order among files with equal keys.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const base::Json& chosen = *candidates.front().second;
    Video v;
    v.id = std::to_string(*id);
    v.source = "pexels";
    v.videoUrl = live_text(chosen, "link");
    v.width = u32_of(live_member(chosen, "width"));
    v.height = u32_of(live_member(chosen, "height"));
    v.pageUrl = live_text(hit, "url");
    v.title = pexels_title(v.pageUrl);
    std::string word;
    // The added space ends the last word, which would otherwise never be pushed. The first six
    // words of the title serve as tags.
    for (char c : v.title + " ") {
        if (is_space(c)) {
            if (!word.empty() && v.tags.size() < 6)
                v.tags.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    v.thumb = cache_live_thumb(client, "pexels", v.id, live_text(hit, "image"));
    v.duration = u32_of(live_member(hit, "duration"));
    v.author = live_text(live_member(hit, "user"), "name");
    v.authorUrl = live_text(live_member(hit, "user"), "url");
    return v;
}

std::optional<Video> parse_pixabay_video(const WebClient& client, const base::Json& hit) {
    const auto id = integer_of(live_member(hit, "id"));
    if (!id)
        return std::nullopt;
    const base::Json& renditions = live_member(hit, "videos");
    const base::Json* chosen = nullptr;
    // Takes the largest rendition that has an address. A missing rendition reads as null and its
    // address as empty text, so it is passed over without a check of its own.
    for (std::string_view name : {"large", "medium", "small"}) {
        const base::Json& r = live_member(renditions, name);
        if (!live_text(r, "url").empty()) {
            chosen = &r;
            break;
        }
    }
    if (!chosen)
        return std::nullopt;
    Video v;
    v.id = std::to_string(*id);
    v.source = "pixabay";
    v.videoUrl = live_text(*chosen, "url");
    v.width = u32_of(live_member(*chosen, "width"));
    v.height = u32_of(live_member(*chosen, "height"));
    const std::string tags = live_text(hit, "tags");
    size_t from = 0;
    while (from <= tags.size()) {
        // Without a further comma the piece runs to the end of the text. For "sea, sky" the pieces
        // end at 3 and 8; the start then moves to 9, past the length, and the loop stops.
        const size_t comma = std::min(tags.find(',', from), tags.size());
        std::string piece = trim(std::string_view(tags).substr(from, comma - from));
        if (!piece.empty())
            v.tags.push_back(std::move(piece));
        from = comma + 1;
    }
    // Pixabay hits get their title from up to three tags, joined as in "sea, sky, sun".
    for (size_t i = 0; i < v.tags.size() && i < 3; ++i)
        v.title += (i ? ", " : "") + v.tags[i];
    std::string image;
    if (live_member(*chosen, "thumbnail").is_string())
        image = live_text(*chosen, "thumbnail");
    else
        image = live_text(live_member(renditions, "medium"), "thumbnail");
    v.thumb = cache_live_thumb(client, "pixabay", v.id, image);
    v.author = live_text(hit, "user");
    v.authorUrl = core::service_address(core::Service::pixabay) + "/users/" + v.author + "-" +
                  std::to_string(integer_of(live_member(hit, "user_id")).value_or(0)) + "/";
    v.duration = u32_of(live_member(hit, "duration"));
    v.pageUrl = live_text(hit, "pageURL");
    return v;
}

base::Result<std::vector<Video>> search_live_videos(std::string_view query, uint32_t page) {
    // Pages count from 1, so a page of 0 asks for the first one.
    const std::string p = std::to_string(page == 0 ? 1 : page);
    auto client = live_http_client();
    if (!client)
        return base::err(client.error());
    std::vector<Video> videos;
    std::vector<std::string> errors;
    if (auto key = load_live_key("pexels")) {
        const std::string base = core::service_address(core::Service::pexels_api);
        // A blank query asks for the popular videos instead of a search. The key travels in a
        // header here, while Pixabay's goes into the address and has to be encoded.
        const std::string url = trim(query).empty()
                                    ? base + "/videos/popular?per_page=15&page=" + p
                                    : base + "/videos/search?query=" + url_encode(query) +
                                          "&per_page=15&page=" + p + "&orientation=landscape";
        add_service_answer(*client, "Pexels", url, {{"Authorization", *key}}, {401, 403}, "videos",
                           true, videos, errors);
    }
    if (auto key = load_live_key("pixabay")) {
        const std::string url = core::service_address(core::Service::pixabay) +
                                "/api/videos/?key=" + url_encode(*key) + "&q=" + url_encode(query) +
                                "&per_page=20&page=" + p + "&safesearch=true";
        add_service_answer(*client, "Pixabay", url, {}, {400, 401}, "hits", false, videos, errors);
    }
    // Three cases end here: errors are joined into one message, missing keys give the hint to add
    // one, and a search that simply found nothing succeeds with an empty list.
    if (videos.empty()) {
        if (!errors.empty()) {
            std::string joined;
            for (const auto& e : errors)
                joined += (joined.empty() ? "" : " ") + e;
            return base::err(joined);
        }
        const auto [pexels, pixabay] = live_key_status();
        if (!pexels && !pixabay)
            return base::err(std::string(k_no_keys));
        prune_thumb_cache();
        return videos;
    }
    std::vector<Video> first, others, merged;
    for (Video& v : videos)
        (v.source == "pexels" ? first : others).push_back(std::move(v));
    // Takes one video from each list in turn and, once one list runs out, the rest of the other:
    // three from Pexels and one from Pixabay come out as Pexels, Pixabay, Pexels, Pexels.
    for (size_t i = 0; i < first.size() || i < others.size(); ++i) {
        if (i < first.size())
            merged.push_back(std::move(first[i]));
        if (i < others.size())
            merged.push_back(std::move(others[i]));
    }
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
