/*
 * Finds wallpapers whose thumbnails carry the accent colour, asking Wallhaven first and Unsplash
 * only while places are left. wallbrowser_search picks the service colour nearest the accent and
 * runs a Search over the process-wide PhotoSearchState, whose page counters and seen set let a
 * later call go on from there. Candidates pass through consider, which caches the thumbnail,
 * scores it with colour_match and keeps or drops the card. The state is used only under
 * state_lock, which stays held during the requests of a Search, so concurrent searches run one
 * after another. The thumbnail cache is trimmed afterwards, outside the lock.
 */
#include "shell/wallpaper_web/photo_search.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>

#include "base/codec.h"
#include "base/image.h"
#include "base/url_text.h"
#include "shell/commands/commands.h"
#include "shell/looks/palette.h"
#include "shell/platform/platform.h"
#include "shell/platform/services.h"
#include "shell/services/colour.h"
#include "shell/services/protect.h"
#include "shell/services/sample.h"
#include "shell/settings/store.h"
#include "shell/wallpaper_web/service_answers.h"
#include "shell/wallpaper_web/web_client.h"
#include "win/monitors.h"

namespace shell::wallpaper {

namespace fs = std::filesystem;
using settings::Card;

namespace {

// Swaps red and blue, from the 0xRRGGBB of the tables to the packing with red in the low byte that
// the colour functions take: 0x0066cc becomes 0xcc6600.
constexpr uint32_t rgb(uint32_t hex) {
    return ((hex >> 16) & 0xff) | (hex & 0xff00) | ((hex & 0xff) << 16);
}

// Kept as 0xRRGGBB because hex6 writes the chosen entry straight into the search address.
// Comparing needs a copy converted with rgb in the same order, as the index found there is used
// here.
constexpr std::array<uint32_t, 29> k_wallhaven_colours = {
    0x660000, 0x990000, 0xcc0000, 0xcc3333, 0xea4c88, 0x993399, 0x663399, 0x333399,
    0x0066cc, 0x0099cc, 0x66cccc, 0x77cc33, 0x669900, 0x336600, 0x666600, 0x999900,
    0xcccc33, 0xffff00, 0xffcc33, 0xff9900, 0xff6600, 0xcc6633, 0x996633, 0x663300,
    0x000000, 0x999999, 0xcccccc, 0xffffff, 0x424153,
};

struct NamedColour {
    std::string_view name;
    uint32_t hex;
};
// Only the name goes to Unsplash; the hex value serves to find the entry nearest the accent.
constexpr std::array<NamedColour, 10> k_unsplash_colours = {{
    {"black", 0x111111},
    {"white", 0xf2f2f2},
    {"yellow", 0xe6c619},
    {"orange", 0xe67e22},
    {"red", 0xd0302a},
    {"purple", 0x7d3cbe},
    {"magenta", 0xc2378f},
    {"green", 0x3c9d3c},
    {"teal", 0x2a9d8f},
    {"blue", 0x2e6fd6},
}};

constexpr std::string_view k_seed_alphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view k_key_hint = "Add a free Unsplash API key in settings for more results";
constexpr int k_wallhaven_pages_per_call = 4;
constexpr int k_unsplash_requests_per_call = 3;

// Where the current series stands. A real key contains "|", so the empty initial key never matches
// and the first search sets up all the fields.
struct PhotoSearchState {
    std::string key;
    std::string seed;
    std::set<std::string> seen;
    uint32_t page = 0;
    uint32_t lastPage = 0;
    uint32_t unsplashPage = 0;
};

// Lock and state are allocated once and never freed, so they remain usable while other static
// objects are destroyed at exit.
std::mutex& state_lock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
PhotoSearchState& state() {
    static PhotoSearchState* s = new PhotoSearchState;
    return *s;
}

// Turns the parser's exception into an error result, so a malformed answer ends one service's turn
// instead of unwinding through the search.
base::Result<base::Json> read_json(const std::string& body) {
    try {
        return base::Json::parse(body);
    } catch (const base::Json::exception& e) {
        return base::err(e.what());
    }
}

std::string hex6(uint32_t hex) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(6, '0');
    // Fills from the last digit backwards, four bits a step, so leading zeros stay: 0x0066cc gives
    // "0066cc".
    for (int i = 5; i >= 0; --i, hex >>= 4)
        out[i] = digits[hex & 0xf];
    return out;
}

std::string query(std::initializer_list<std::pair<std::string_view, std::string>> pairs) {
    std::string q;
    for (const auto& [k, v] : pairs) {
        // The first pair gets "?" and later ones "&": q=sea and page=2 give "?q=sea&page=2". Only
        // values are encoded, so the keys must already be plain.
        q += q.empty() ? "?" : "&";
        q += std::string(k) + "=" + base::form_encode(v);
    }
    return q;
}

// The work of one call. It holds a reference to the shared state, so state_lock must be held for
// as long as it is in use. wallbrowser_search fills it by position, so the order of the fields
// matters.
struct Search {
    uint32_t accent = 0;
    size_t want = 0;
    uint32_t screen_width = 0;
    std::string size_text;
    std::string keyword;
    WebClient client;
    PhotoSearchState& st;
    std::vector<Card> results;
    std::vector<std::string> errors;

    // The acceptance steps; false once enough results are held.
    bool consider(Card card) {
        if (results.size() >= want)
            return false;
        if (!is_plain_name_part(card.id))
            return true;
        // The photo is marked as seen before its thumbnail is fetched and scored, so one that
        // fails or doesn't match isn't tried again in this series. The source in front keeps equal
        // ids of the two services apart.
        if (!st.seen.insert(card.source + "-" + card.id).second)
            return true;
        const fs::path thumb = search_thumb_path(card.source, card.id);
        std::error_code ec;
        // card.thumb is still the remote address here; a thumbnail already in the cache saves the
        // download. Once the card is accepted, the field holds the local path instead.
        if (!fs::exists(thumb, ec) && !download_to_file(client, card.thumb, thumb))
            return true;
        auto match = colour_match(thumb, accent);
        // Written as a negated ">=" so that a NaN score is refused too. With the limit at 0.12,
        // matching clusters weighing 0.08 and 0.05 pass with 0.13, while 0.11 doesn't.
        if (!match || !(match->score >= k_accept_score))
            return true;
        card.score = match->score;
        card.colors = std::move(match->colors);
        card.thumb = thumb.string();
        // Looking up the uploader costs one more request, so it is left until the card has been
        // accepted.
        if (card.source == "wallhaven")
            add_uploader(card);
        results.push_back(std::move(card));
        // False as soon as this card fills the last place, so the caller leaves its loop without
        // offering another.
        return results.size() < want;
    }

    void add_uploader(Card& card) {
        auto reply = web_get(client, platform::service_address(platform::Service::wallhaven_api) +
                                         "/api/v1/w/" + base::percent_encode_unreserved(card.id));
        // Failures here leave the author fields empty; the card is kept either way.
        if (!reply)
            return;
        auto json = read_json(reply->body);
        if (!json)
            return;
        const std::string name = text_of(
            base::member_or_null(base::member_or_null(*json, "data"), "uploader"), "username");
        if (name.empty())
            return;
        card.author = name;
        card.authorUrl = platform::service_address(platform::Service::wallhaven_site) + "/user/" +
                         base::percent_encode_unreserved(name);
    }

    void wallhaven(uint32_t colour) {
        int fetched = 0;
        // Three things end the loop: enough results, four pages in this call, or the end of the
        // listing. With lastPage at 3, a page of 4 sends no further request until the series is
        // reset. The max lets page 1 be asked for even when the service reports 0 pages.
        while (results.size() < want && fetched < k_wallhaven_pages_per_call &&
               st.page <= std::max<uint32_t>(st.lastPage, 1)) {
            const uint32_t p = st.page == 0 ? 1 : st.page;
            const std::string url = platform::service_address(platform::Service::wallhaven_api) +
                                    "/api/v1/search" +
                                    query({{"q", keyword},
                                           {"categories", "111"},
                                           {"purity", "100"},
                                           {"colors", hex6(colour)},
                                           {"atleast", size_text},
                                           {"sorting", "random"},
                                           {"seed", st.seed},
                                           {"page", std::to_string(p)}});
            auto reply = web_get(client, url);
            if (!reply) {
                errors.push_back("Wallhaven: " + reply.error());
                return;
            }
            if (reply->status == 429) {
                errors.push_back("Wallhaven: Wallhaven rate limit reached - try again in a minute");
                return;
            }
            auto json = read_json(reply->body);
            if (!json) {
                errors.push_back("Wallhaven: " + json.error());
                return;
            }
            // Taken anew from each answer; a missing or unusable value counts as a single page.
            st.lastPage =
                low_u32(base::member_or_null(base::member_or_null(*json, "meta"), "last_page"), 1);
            // Moves on only after the answer has been parsed. The error returns above leave the
            // page alone, so the next call asks for it again.
            st.page = p + 1;
            ++fetched;
            const base::Json& data = base::member_or_null(*json, "data");
            if (!data.is_array())
                continue;
            for (const base::Json& item : data) {
                Card card = wallhaven_result_card(item);
                if (card.id.empty())
                    continue;
                if (!consider(std::move(card)))
                    break;
            }
        }
    }

    void unsplash() {
        const settings::Settings s = settings::load_settings();
        auto key = services::unprotect_api_key(s.wallpaper.unsplashKeyProtected);
        // A missing key isn't a service failure. The hint reaches the user only if the search ends
        // without any result, because wallbrowser_search drops the errors otherwise.
        if (!key || key->empty()) {
            if (results.size() < want)
                errors.emplace_back(k_key_hint);
            return;
        }
        std::array<uint32_t, k_unsplash_colours.size()> palette{};
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = rgb(k_unsplash_colours[i].hex);
        // palette has the order of k_unsplash_colours, so the index of the nearest colour also
        // finds its name.
        const std::string_view colour_name =
            k_unsplash_colours[nearest_palette_colour(accent, palette)].name;
        const std::string text = keyword.empty() ? std::string("wallpaper") : keyword;
        for (int i = 0; i < k_unsplash_requests_per_call && results.size() < want; ++i) {
            // The counter is 0 at the start of a series, so the first request asks for page 1.
            ++st.unsplashPage;
            const std::string url = platform::service_address(platform::Service::unsplash_api) +
                                    "/search/photos" +
                                    query({{"query", text},
                                           {"color", std::string(colour_name)},
                                           {"orientation", "landscape"},
                                           {"content_filter", "high"},
                                           {"per_page", "30"},
                                           {"page", std::to_string(st.unsplashPage)}});
            auto reply = web_get(
                client, url, {{"Authorization", "Client-ID " + *key}, {"Accept-Version", "v1"}});
            if (!reply) {
                errors.push_back("Unsplash: " + reply.error());
                return;
            }
            if (reply->status == 401) {
                errors.push_back("Unsplash: Unsplash rejected the API key");
                return;
            }
            auto json = read_json(reply->body);
            if (!json) {
                errors.push_back("Unsplash: " + json.error());
                return;
            }
            std::vector<Card> cards;
            const base::Json& list = base::member_or_null(*json, "results");
            if (list.is_array())
                for (const base::Json& item : list)
                    if (auto card = unsplash_result_card(item, screen_width))
                        cards.push_back(std::move(*card));
            // A page without a usable photo, whether empty or with pictures narrower than the
            // screen, ends the Unsplash turn for this call.
            if (cards.empty())
                return;
            for (Card& card : cards)
                if (!consider(std::move(card)))
                    break;
        }
    }
};

commands::Reply wb_search(const commands::Call& call) {
    const std::string accent = settings::load_settings().theme.accent;
    std::string keyword = call.args.text("keyword");
    // Trimmed here because the keyword is part of the series key: " sea " and "sea" then continue
    // the same series. Text of blanks alone becomes the empty keyword.
    const auto first = keyword.find_first_not_of(" \t\r\n\f\v");
    const auto last = keyword.find_last_not_of(" \t\r\n\f\v");
    keyword = first == std::string::npos ? std::string() : keyword.substr(first, last - first + 1);
    auto cards = wallbrowser_search(accent, keyword, 5, call.args.boolean("fresh"));
    if (!cards)
        return commands::Reply::error(cards.error());
    std::string out = "[";
    for (size_t i = 0; i < cards->size(); ++i) {
        if (i)
            out += ",";
        base::codec::write_text(out, settings::codec_table(static_cast<const Card*>(nullptr)),
                                &(*cards)[i], base::codec::Layout::Compact);
    }
    out += "]";
    return commands::Reply::json_text(std::move(out));
}

}  // namespace

bool is_plain_name_part(std::string_view text) {
    if (text.empty() || text == "." || text == "..")
        return false;
    // Backslash and slash would add path levels, and on Windows a colon marks a drive or a named
    // stream. Bytes from 0x80 up pass, so UTF-8 names are accepted.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f || c == '\\' || c == '/' || c == ':')
            return false;
    return true;
}

// Joins the parts unchecked, so callers must have put them through is_plain_name_part, as consider
// does with the id.
fs::path search_thumb_path(std::string_view prefix, std::string_view id) {
    return platform::data_subdir("cache\\thumbs") /
           (std::string(prefix) + "-" + std::string(id) + ".jpg");
}

std::string series_seed(unsigned __int128 nanoseconds) {
    std::string seed;
    // Each character takes the time shifted by five more bits, modulo the 62 letters and digits. 0
    // gives "aaaaaa"; 100 gives indexes 38, 3, 0, 0, 0, 0, hence "Mdaaaa".
    for (int i = 0; i < 6; ++i)
        seed += k_seed_alphabet[static_cast<size_t>((nanoseconds >> (5 * i)) % 62)];
    return seed;
}

size_t nearest_palette_colour(uint32_t colour, std::span<const uint32_t> palette) {
    const looks::Lab lab = looks::srgb_to_lab(colour);
    size_t best = 0;
    float best_distance = 0;
    for (size_t i = 0; i < palette.size(); ++i) {
        const float d = looks::delta_e_2000(lab, looks::srgb_to_lab(palette[i]));
        // The strict "<" keeps the earlier of two equally near entries. The first entry is taken
        // whatever its distance, so best_distance needs no large starting value.
        if (i == 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

base::Result<ColourMatch> colour_match(const fs::path& image, uint32_t accent) {
    auto decoded = base::image::decode_file(image);
    if (!decoded)
        return base::err(decoded.error());
    const auto pixels = services::sample_image_pixels(*decoded, 64);
    const auto clusters = looks::kmeans_palette(pixels, 5, 10);
    const looks::Lab target = looks::srgb_to_lab(accent);
    ColourMatch match;
    // The score adds up the weights of the clusters within a CIEDE2000 distance of 20 from the
    // accent. The colours of all clusters are listed, matching or not, because they describe the
    // whole picture.
    for (const auto& c : clusters) {
        if (looks::delta_e_2000(target, looks::Lab{c.l, c.a, c.b}) <= 20.0f)
            match.score += c.weight;
        match.colors.push_back(c.hex);
    }
    return match;
}

base::Result<std::vector<Card>> wallbrowser_search(std::string_view accent_text,
                                                   std::string_view keyword, size_t want,
                                                   bool fresh) {
    const auto parsed = services::parse_hex_color(accent_text);
    if (!parsed)
        return base::err("bad accent colour");
    // Red goes into the low byte, the packing that rgb gives the palettes, so both sides of the
    // comparison agree.
    const uint32_t accent = parsed->r | (parsed->g << 8) | (parsed->b << 16);

    // The lower bounds also cover a metric of 0, which Windows returns on failure. The size
    // becomes Wallhaven's minimum resolution, and the width Unsplash's.
    const uint32_t w = std::max(win::get_system_metric(win::k_sm_cxscreen), 800);
    const uint32_t h = std::max(win::get_system_metric(win::k_sm_cyscreen), 600);

    std::array<uint32_t, k_wallhaven_colours.size()> palette{};
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = rgb(k_wallhaven_colours[i]);
    const uint32_t colour = k_wallhaven_colours[nearest_palette_colour(accent, palette)];
    // The key holds the nearest Wallhaven colour, not the accent itself, so two accents with the
    // same nearest colour share a series.
    const std::string key = hex6(colour) + "|" + std::string(keyword);

    auto client = photo_http_client();
    if (!client)
        return base::err(client.error());

    std::vector<Card> results;
    std::vector<std::string> errors;
    {
        std::lock_guard lock(state_lock());
        PhotoSearchState& st = state();
        // A new key or an explicit fresh request starts over: a new seed gives another shuffle,
        // and clearing seen lets earlier photos come up again. Otherwise paging goes on from the
        // stored counters.
        if (fresh || key != st.key) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
            st.key = key;
            st.seed = series_seed(ns > 0 ? static_cast<unsigned __int128>(ns) : 0);
            st.seen.clear();
            st.page = 1;
            st.lastPage = 1;
            st.unsplashPage = 0;
        }
        Search search{accent,
                      want,
                      w,
                      std::to_string(w) + "x" + std::to_string(h),
                      std::string(keyword),
                      *client,
                      st,
                      {},
                      {}};
        search.wallhaven(colour);
        if (search.results.size() < want)
            search.unsplash();
        results = std::move(search.results);
        errors = std::move(search.errors);
    }
    prune_thumb_cache();
    // Errors count only when nothing was found. If one service fails and the other delivers, the
    // caller gets the photos and no message.
    if (results.empty() && !errors.empty()) {
        std::string joined;
        for (const auto& e : errors)
            joined += (joined.empty() ? "" : "; ") + e;
        return base::err(joined);
    }
    return results;
}

void prune_thumb_cache() {
    struct Entry {
        fs::path path;
        uint64_t size;
        fs::file_time_type time;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(platform::data_subdir("cache\\thumbs"), ec);
    if (ec)
        return;
    uint64_t total = 0;
    for (const fs::directory_entry& e : it) {
        std::error_code size_ec, time_ec;
        // An entry that isn't a regular file, or whose size can't be read, counts as 0 bytes.
        const uint64_t size = e.is_regular_file(size_ec) ? e.file_size(size_ec) : 0;
        const auto time = e.last_write_time(time_ec);
        entries.push_back({e.path(), size_ec ? 0 : size, time});
        total += size_ec ? 0 : size;
    }
    if (total <= k_thumb_cache_limit)
        return;
    // Oldest first by write time, so the thumbnails just fetched are the last to go.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const Entry& e : entries) {
        if (total <= k_thumb_cache_limit)
            break;
        std::error_code rm;
        // The total shrinks only by what was really deleted. A file that can't be removed is
        // passed over, and the next oldest makes up for it.
        if (fs::remove(e.path, rm) && !rm)
            total -= e.size;
    }
}

base::Status register_photo_search_owners() {
    static constexpr commands::OwnerEntry k_owners[] = {{"wb_search", wb_search}};
    return commands::register_owners(k_owners);
}

}  // namespace shell::wallpaper
