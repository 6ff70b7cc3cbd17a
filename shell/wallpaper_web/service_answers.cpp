/*
 * Reads the JSON answers of the photo and video services into Card and Video values, without any
 * network or file access. Photo results become cards for the search, and video hits become a
 * VideoHit that pairs the Video with its thumbnail address. Fields are read through text_of and
 * the integer helpers, so a missing or wrongly typed one turns into an empty text or a default
 * instead of an exception. An optional result is empty when a hit lacks what it can't do without,
 * such as an id or a playable file.
 */
#include "shell/wallpaper_web/service_answers.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "base/utf.h"

namespace shell::wallpaper {

using settings::Card;

namespace {

constexpr std::string_view k_referral = "utm_source=vyreshell&utm_medium=referral";

// Only whole, non-negative JSON numbers count: -1, 12.5 and the text "12" all give nullopt.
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

// Makes a title from the last path part: "/video/calm-sea-12/" becomes "calm-sea-12", then
// "calm-sea" and finally "calm sea". A part made of digits alone leaves an empty title.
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

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string text_of(const base::Json& object, std::string_view key) {
    const base::Json& v = base::member_or_null(object, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

uint32_t low_u32(const base::Json& v, uint32_t otherwise) {
    // A value beyond 32 bits keeps its low bits and isn't clamped: 4294967297 gives 1. The default
    // stands in only for what integer_of refuses.
    return static_cast<uint32_t>(integer_of(v).value_or(otherwise));
}

// Missing fields stay empty; the search skips a card without an id. The author isn't filled in
// here but by a separate request once the card is accepted.
Card wallhaven_result_card(const base::Json& result) {
    Card card;
    card.id = text_of(result, "id");
    card.source = "wallhaven";
    card.thumb = text_of(base::member_or_null(result, "thumbs"), "small");
    card.fullUrl = text_of(result, "path");
    card.pageUrl = text_of(result, "url");
    card.resolution = text_of(result, "resolution");
    return card;
}

std::optional<Card> unsplash_result_card(const base::Json& result, uint32_t screen_width) {
    // A missing width counts as 0, so such a photo is dropped like one narrower than the screen.
    if (low_u32(base::member_or_null(result, "width"), 0) < screen_width)
        return std::nullopt;
    const base::Json& urls = base::member_or_null(result, "urls");
    const base::Json& links = base::member_or_null(result, "links");
    const base::Json& user = base::member_or_null(result, "user");
    Card card;
    card.id = text_of(result, "id");
    card.source = "unsplash";
    card.thumb = text_of(urls, "small");
    // Asks for at least 1920 pixels: a screen width of 1366 gives w=1920, one of 2560 gives
    // w=2560. The parameters are joined with "&", which relies on the raw address already having a
    // query.
    card.fullUrl = text_of(urls, "raw") +
                   "&w=" + std::to_string(std::max<uint32_t>(screen_width, 1920)) +
                   "&q=85&fm=jpg&fit=max";
    card.pageUrl = text_of(links, "html") + "?" + std::string(k_referral);
    card.author = text_of(user, "name");
    card.authorUrl =
        text_of(base::member_or_null(user, "links"), "html") + "?" + std::string(k_referral);
    card.resolution = base::member_or_null(result, "width").dump() + "x" +
                      base::member_or_null(result, "height").dump();
    card.downloadLocation = text_of(links, "download_location");
    return card;
}

std::optional<VideoHit> read_pexels_hit(const base::Json& hit) {
    const auto id = integer_of(base::member_or_null(hit, "id"));
    if (!id)
        return std::nullopt;
    const base::Json& files = base::member_or_null(hit, "video_files");
    if (!files.is_array())
        return std::nullopt;
    std::vector<std::pair<uint64_t, const base::Json*>> candidates;
    for (const base::Json& f : files) {
        if (text_of(f, "file_type") != "video/mp4" || !base::member_or_null(f, "link").is_string())
            continue;
        const auto w = integer_of(base::member_or_null(f, "width"));
        // Ranks widths so that the smallest key wins: 1920 gives 0, 1280 gives 640 and 3840 gives
        // 13840. The largest width up to 1920 is thus preferred, and a wider file is used only
        // when there is no other. An unknown width gets 1920, the last place before the wider
        // ones.
        const uint64_t key = !w ? 1920 : *w <= 1920 ? 1920 - *w : *w + 10000;
        candidates.emplace_back(key, &f);
    }
    if (candidates.empty())
        return std::nullopt;
    // The stable sort leaves files of equal rank in the order of the answer. The candidates point
    // into hit, which has to outlive them.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const base::Json& chosen = *candidates.front().second;
    Video v;
    v.id = std::to_string(*id);
    v.source = "pexels";
    v.videoUrl = text_of(chosen, "link");
    v.width = u32_of(base::member_or_null(chosen, "width"));
    v.height = u32_of(base::member_or_null(chosen, "height"));
    v.pageUrl = text_of(hit, "url");
    v.title = pexels_title(v.pageUrl);
    std::string word;
    // The added space ends the last word, which would otherwise never be pushed. The first six
    // words become tags.
    for (char c : v.title + " ") {
        if (is_space(c)) {
            if (!word.empty() && v.tags.size() < 6)
                v.tags.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    v.duration = u32_of(base::member_or_null(hit, "duration"));
    v.author = text_of(base::member_or_null(hit, "user"), "name");
    v.authorUrl = text_of(base::member_or_null(hit, "user"), "url");
    return VideoHit{std::move(v), text_of(hit, "image")};
}

std::optional<VideoHit> read_pixabay_hit(const base::Json& hit, std::string_view pixabay) {
    const auto id = integer_of(base::member_or_null(hit, "id"));
    if (!id)
        return std::nullopt;
    const base::Json& renditions = base::member_or_null(hit, "videos");
    const base::Json* chosen = nullptr;
    // Tried from large to small; the first rendition with an address wins.
    for (std::string_view name : {"large", "medium", "small"}) {
        const base::Json& r = base::member_or_null(renditions, name);
        if (!text_of(r, "url").empty()) {
            chosen = &r;
            break;
        }
    }
    if (!chosen)
        return std::nullopt;
    Video v;
    v.id = std::to_string(*id);
    v.source = "pixabay";
    v.videoUrl = text_of(*chosen, "url");
    v.width = u32_of(base::member_or_null(*chosen, "width"));
    v.height = u32_of(base::member_or_null(*chosen, "height"));
    const std::string tags = text_of(hit, "tags");
    size_t from = 0;
    while (from <= tags.size()) {
        // Without a further comma the piece runs to the end of the text, and from then passes the
        // size, which ends the loop. "sea, , sky" gives the tags "sea" and "sky", as blank pieces
        // are dropped.
        const size_t comma = std::min(tags.find(',', from), tags.size());
        std::string piece(
            base::trim_ascii_space(std::string_view(tags).substr(from, comma - from)));
        if (!piece.empty())
            v.tags.push_back(std::move(piece));
        from = comma + 1;
    }
    // The title is the first three tags joined with commas.
    for (size_t i = 0; i < v.tags.size() && i < 3; ++i)
        v.title += (i ? ", " : "") + v.tags[i];
    std::string image;
    // The chosen rendition's own thumbnail comes first; the medium one's is the fallback and may
    // be empty.
    if (base::member_or_null(*chosen, "thumbnail").is_string())
        image = text_of(*chosen, "thumbnail");
    else
        image = text_of(base::member_or_null(renditions, "medium"), "thumbnail");
    v.author = text_of(hit, "user");
    v.authorUrl = std::string(pixabay) + "/users/" + v.author + "-" +
                  std::to_string(integer_of(base::member_or_null(hit, "user_id")).value_or(0)) +
                  "/";
    v.duration = u32_of(base::member_or_null(hit, "duration"));
    v.pageUrl = text_of(hit, "pageURL");
    return VideoHit{std::move(v), std::move(image)};
}

}  // namespace shell::wallpaper
