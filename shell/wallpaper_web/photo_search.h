#pragma once
// The online photo search: pictures of Wallhaven and, with a stored key, of Unsplash whose
// thumbnails hold enough of the accent colour. One series per accent colour and keyword, kept
// process-wide, so a follow-up call never examines a photo twice.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/settings/look.h"
#include "shell/wallpaper_web/service_answers.h"

namespace shell::wallpaper {

inline constexpr float k_accept_score = 0.12f;
inline constexpr uint64_t k_thumb_cache_limit = 209'715'200;

base::Result<std::vector<settings::Card>> wallbrowser_search(std::string_view accent,
                                                             std::string_view keyword, size_t want,
                                                             bool fresh);

// Deletes the oldest files of the thumbnail cache until it holds at most k_thumb_cache_limit.
void prune_thumb_cache();

struct ColourMatch {
    float score = 0;
    std::vector<std::string> colors;  // "#rrggbb", heaviest first
};
base::Result<ColourMatch> colour_match(const std::filesystem::path& image, uint32_t accent);

// Colours are packed red in the low byte; the earliest of equally near entries, 0 for none.
size_t nearest_palette_colour(uint32_t colour, std::span<const uint32_t> palette);

// Whether text can be one part of a file name: not empty, not "." or "..", without "\", "/",
// ":" or control characters.
bool is_plain_name_part(std::string_view text);
std::filesystem::path search_thumb_path(std::string_view prefix, std::string_view id);

// Six characters of the seed alphabet from a time in nanoseconds.
std::string series_seed(unsigned __int128 nanoseconds);

// `wb_search`.
base::Status register_photo_search_owners();

}  // namespace shell::wallpaper
