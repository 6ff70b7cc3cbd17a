#pragma once
// The live-wallpaper browser's online search: one page of videos from each video service whose
// key is stored, merged, each with its thumbnail in the thumbnail cache; and the two keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/wallpaper/video.h"
#include "shell/wallpaper_web/service_answers.h"
#include "shell/wallpaper_web/web_client.h"

namespace shell::wallpaper {

inline constexpr std::string_view k_live_user_agent = "Vyreshell/0.1 (desktop wallpaper browser)";
inline constexpr int64_t k_live_timeout_ms = 30'000;

base::Result<WebClient> live_http_client();
// https on the provider's registered domain or below it; "pexels" names one provider, any other
// text the other.
bool is_provider_url(std::string_view url, std::string_view provider);
std::optional<std::string> load_live_key(std::string_view provider);
std::pair<bool, bool> live_key_status();

base::Result<std::vector<Video>> search_live_videos(std::string_view query, uint32_t page);
std::optional<Video> parse_pexels_video(const WebClient& client, const base::Json& hit);
std::optional<Video> parse_pixabay_video(const WebClient& client, const base::Json& hit);
// The cached thumbnail's path, fetched first when missing; "" when there is none to be had.
std::string cache_live_thumb(const WebClient& client, std::string_view source, std::string_view id,
                             const std::string& image_url);

// `live_search`, `live_keys`, `live_set_key`.
base::Status register_live_search_owners();

}  // namespace shell::wallpaper
